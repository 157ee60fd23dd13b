#!/usr/bin/env bash
# The package in the throwaway root install_in_overlay.sh made (it is "/"
# here): installed with apt (the dependencies are this machine's, so nothing
# is downloaded), the program started twice as the user nobody on a virtual
# X server, then the package removed.
#
# usage: installed_run.sh DEB PACKAGE_NAME DESKTOP_ID
set -euo pipefail
deb=$1
name=$2
desktopId=$3
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else fail "$what"; fi
}
asNobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=/tmp/home DISPLAY=:7 "$@"; }

apt-get install -y --no-install-recommends -o Dpkg::Use-Pty=0 "$deb" >/tmp/apt-install.log 2>&1 || {
  cat /tmp/apt-install.log
  fail "apt-get install"
}
check "apt installed the package alone, its dependencies being there" \
  grep -q '^0 upgraded, 1 newly installed, 0 to remove' /tmp/apt-install.log
check "installed" test "$(dpkg-query -W -f='${Status}' "$name")" = "install ok installed"
check "program in /opt/$desktopId" test -x "/opt/$desktopId/tarnel"
check "menu entry installed" test -f "/usr/share/applications/$desktopId.desktop"
check "icon installed" test -f "/usr/share/icons/hicolor/64x64/apps/$desktopId.png"
configBefore=$(cat "/opt/$desktopId/config.ini")

# A virtual screen, and a home for nobody with no configuration folder yet.
Xvfb :7 -nolisten tcp -screen 0 1280x800x24 >/tmp/xvfb.log 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e /tmp/.X11-unix/X7 ] && break || sleep 0.1; done
[ -e /tmp/.X11-unix/X7 ] || fail "Xvfb did not start"
mkdir -p /tmp/home
chown nobody:nogroup /tmp/home
asNobody test -w "/opt/$desktopId" && fail "/opt/$desktopId is writable by nobody"
identity=/tmp/home/.config/tarnel/${desktopId#tarnel-}/identity.ini

# One run: nobody starts what the menu entry's Exec line names; after 6 s it
# still runs (without the service's page its window stays out of sight). The
# windows on the screen are listed meanwhile.
runOnce() {
  local log=/tmp/$1 status=0 exec
  exec=$(sed -n 's/^Exec=//p' "/usr/share/applications/$desktopId.desktop")
  (sleep 4 && DISPLAY=:7 xwininfo -root -tree >"$log.windows" 2>&1) &
  asNobody timeout -s TERM 6 "$exec" >"$log" 2>&1 || status=$?
  wait $!
  sed "s/^/  $1: /" "$log"
  check "still running after 6 s (ended by timeout, status $status)" test "$status" -eq 124
  grep -i 'tarnel' "$log.windows" | sed "s/^ */  window: /" | sort -u || true
  check "the program made its window" grep -qi '("tarnel"' "$log.windows"
}

runOnce run1.log
check "says where the identifier is kept" grep -q "identifier is kept in $identity" /tmp/run1.log
check "identity file made" test -f "$identity"
check "identity file 0600, nobody's" test "$(stat -c '%a %U' "$identity")" = "600 nobody"
check "its folder 0700" test "$(stat -c '%a' "$(dirname "$identity")")" = 700
first=$(sed -n 's/^uuid=//p' "$identity")
echo "identifier: $first"
check "a 32-character identifier" test "${#first}" -eq 32
check "config.ini unchanged" test "$(cat "/opt/$desktopId/config.ini")" = "$configBefore"

runOnce run2.log
check "second run keeps the identifier" test "$(sed -n 's/^uuid=//p' "$identity")" = "$first"
check "second run read it from the identity file" grep -q "identifier is kept in $identity" /tmp/run2.log

apt-get remove -y -o Dpkg::Use-Pty=0 "$name" >/tmp/apt-remove.log 2>&1 || {
  cat /tmp/apt-remove.log
  fail "apt-get remove"
}
check "removed" bash -c "! dpkg-query -W -f='\${Status}' '$name' 2>/dev/null | grep -q installed"
check "/opt/$desktopId gone" test ! -e "/opt/$desktopId"
check "menu entry gone" test ! -e "/usr/share/applications/$desktopId.desktop"
check "icons gone" bash -c "! ls /usr/share/icons/hicolor/*/apps/'$desktopId'.png 2>/dev/null"
echo "the user's identity file stays in their home: $(test -f "$identity" && echo yes || echo no)"

#!/usr/bin/env bash
# The Debian package, end to end: built from the given tarnel by
# scripts/build-linux-package.sh (or taken from $TARNEL_PACKAGE_DEB), its
# contents and the plain archive checked, lintian run on it, then installed,
# started as an ordinary user and removed in a throwaway copy of this
# machine's root (install_in_overlay.sh, in private mount and network
# namespaces). Nothing reaches the real root or the network.
#
# usage: package_test.sh TARNEL_EXECUTABLE WORK_FOLDER
# Exits 77 (skipped) when not root or when a tool it needs is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
executable=$1
work=$2
id=4242
desktopId=tarnel-$id

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else fail "$what"; fi
}

[ "$(id -u)" -eq 0 ] || skip "needs root (private namespaces, an overlay over /, installing)"
for tool in dpkg-deb dpkg-shlibdeps lintian unshare apt-get setpriv Xvfb xwininfo ip convert; do
  command -v "$tool" >/dev/null || skip "$tool is missing (bash scripts/install-deps.sh installs it)"
done
grep -qw overlay /proc/filesystems || modprobe overlay 2>/dev/null || skip "no overlay file system"

rm -rf "$work" && mkdir -p "$work"
started=$SECONDS

# 1. The packages.
if [ -n "${TARNEL_PACKAGE_DEB:-}" ]; then
  deb=$TARNEL_PACKAGE_DEB
  id=$(dpkg-deb -f "$deb" Package | sed -n 's/^tarnel-\([0-9]*\)$/\1/p')
  [ -n "$id" ] || fail "$deb is not a tarnel-<downloader_id> package"
  desktopId=tarnel-$id
  tarball=
else
  bash "$source/scripts/build-linux-package.sh" --executable "$executable" --downloader-id "$id" \
    --app-name "Tarnel Test" --out "$work/out" >"$work/build.log"
  deb=$(grep '\.deb$' "$work/build.log")
  tarball=$(grep '\.tar\.gz$' "$work/build.log")
fi
name=$(dpkg-deb -f "$deb" Package)
echo "package: $deb ($(stat -c %s "$deb") bytes), installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
check "depends on WebKitGTK 4.1 and GTK 3" grep -q 'libwebkit2gtk-4.1-0.*libgtk-3-0\|libgtk-3-0.*libwebkit2gtk-4.1-0' <<<"$depends"
check "dependencies carry the versions dpkg-shlibdeps found" grep -q 'libc6 (>= [0-9]' <<<"$depends"

contents=$work/contents
mkdir -p "$contents" && dpkg-deb -x "$deb" "$contents"
check "program under /opt/$desktopId" test -x "$contents/opt/$desktopId/tarnel"
check "config.ini names downloader $id" grep -qx "downloader_id=$id" "$contents/opt/$desktopId/config.ini"
check "config.ini has no identifier" bash -c "! grep -q uuid '$contents/opt/$desktopId/config.ini'"
desktop=$contents/usr/share/applications/$desktopId.desktop
check "menu entry $desktopId.desktop" test -f "$desktop"
check "menu entry starts the program" grep -qx "Exec=/opt/$desktopId/tarnel" "$desktop"
check "menu entry names the icon" grep -qx "Icon=$desktopId" "$desktop"
check "menu entry without a terminal" grep -qx "Terminal=false" "$desktop"
check "menu entry has categories" grep -q "^Categories=.\+;" "$desktop"
if command -v desktop-file-validate >/dev/null; then
  check "desktop-file-validate accepts the entry" desktop-file-validate "$desktop"
fi
for size in 16 24 32 48 64; do
  icon=$contents/usr/share/icons/hicolor/${size}x$size/apps/$desktopId.png
  check "icon ${size}x$size" test "$(identify -format '%wx%h' "$icon")" = "${size}x$size"
done
if [ -n "$tarball" ]; then
  check "plain archive holds the program and config.ini" \
    test "$(tar -tzf "$tarball" | sort | tr '\n' ' ')" = "$desktopId/ $desktopId/config.ini $desktopId/tarnel "
  echo "archive: $tarball ($(stat -c %s "$tarball") bytes)"
fi

# 2. lintian: everything it says is shown; errors and warnings fail the test.
lintian -EviIL +pedantic --show-overrides "$deb" >"$work/lintian.txt" 2>&1 || true
grep -v '^N:' "$work/lintian.txt" | grep -v 'running with root privileges' | sed 's/^/lintian: /' || true
check "lintian: no errors or warnings" bash -c "! grep -q '^[EW]: ' '$work/lintian.txt'"

# 3. Installed, run and removed in a throwaway root.
for path in "/opt/$desktopId" "/usr/share/applications/$desktopId.desktop"; do
  [ ! -e "$path" ] || fail "$path is on this machine already; the test would not see a leak"
done
dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'install ok installed' &&
  fail "$name is installed on this machine already"
world=$work/world
mkdir -p "$world"
unshare --mount --net --propagation private \
  bash "$here/install_in_overlay.sh" "$world" "$deb" "$name" "$desktopId" 2>&1 | tee "$work/overlay.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || fail "installed run (log in $work/overlay.log)"

# 4. Nothing of it is left on the real root.
check "the overlay is gone with its namespace" bash -c "! findmnt -rn '$world/merged' >/dev/null"
check "no /opt/$desktopId on this machine" test ! -e "/opt/$desktopId"
check "no menu entry on this machine" test ! -e "/usr/share/applications/$desktopId.desktop"
check "no icon on this machine" test ! -e "/usr/share/icons/hicolor/64x64/apps/$desktopId.png"
check "$name unknown to this machine's dpkg" \
  bash -c "! dpkg-query -W -f='\${Status}' '$name' 2>/dev/null | grep -q installed"
rmdir "$world" 2>/dev/null || true
echo "package test passed in $((SECONDS - started)) s"

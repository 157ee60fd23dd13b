#!/usr/bin/env bash
# Cross-builds Tarnel's Windows test executables into build-windows-test and
# runs them under Wine through ctest. A persistent wineserver with a private
# prefix serves every test, so each one pays no Wine start-up; it is stopped
# again on any exit. Needs neither standard input nor a display.
#
# Usage: scripts/windows/test.sh [extra ctest arguments]
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$ROOT/build-windows-test"
PREFIX="$ROOT/build-windows/deps/prefix"
JOBS="${JOBS:-2}"

"$ROOT/scripts/windows/deps.sh" "$PREFIX" </dev/null

# The test build is branded (names with quotes and letters outside ASCII, a
# four-part version, a PNG icon converted at build time), and its tests read
# tarnel.exe's resources back.
mkdir -p "$BUILD"
[ -f "$BUILD/brand-icon.png" ] || convert -size 300x200 xc:'#c03030' "$BUILD/brand-icon.png"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DTARNEL_DEPS_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNEL_WERROR=ON \
  -DTARNEL_BRAND_ICON="$BUILD/brand-icon.png" -DTARNEL_BRAND_PRODUCT='Acme Güter "Setup"' \
  -DTARNEL_BRAND_DESCRIPTION='Acme download helper' -DTARNEL_BRAND_COMPANY='Acme Ltd. 株式会社' \
  -DTARNEL_BRAND_VERSION=2.5.17.3 </dev/null >/dev/null
cmake --build "$BUILD" -j"$JOBS" </dev/null

export WINEPREFIX="$BUILD/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono/Gecko install prompts
export DISPLAY=
export WAYLAND_DISPLAY=
# Wine maps file names to Unix through the caller's locale: without a UTF-8
# one (LANG and LC_ALL unset, as in a minimal container) names outside ASCII
# cannot be made, and the tests that use them fail.
export LC_ALL=C.UTF-8
unset LANGUAGE
mkdir -p "$WINEPREFIX"

stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i </dev/null >/dev/null 2>&1 || true
fi
# Windows made by the tests need no X server: Wine's null display driver,
# set before any Wine program of the test session has looked for a display.
timeout 120 wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1 || true
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
wineserver -p
# The first program of a session starts Wine's own services, which live on
# with the standard output they inherited: started here on /dev/null, they
# never hold a test's output pipe open (ctest would wait for them for ever).
timeout 120 wine cmd /c exit </dev/null >/dev/null 2>&1 || true

ctest --test-dir "$BUILD" --output-on-failure --no-tests=error "$@" </dev/null

# The Windows build's download job against the Linux interoperability suite's
# real servers and proxy, under Wine inside that suite's private namespace
# (root only: exit 77 is a skip). Needs the Linux build in build/.
interop="$ROOT/build/tests/interop/tarnel_interop_tests"
if [ -x "$interop" ]; then
  wineserver -k >/dev/null 2>&1 || true
  status=0
  TARNEL_WINDOWS_PROBE="$BUILD/tests/interop/win/tarnel_interop_probe.exe" \
    "$interop" --gtest_filter='WindowsBuild.*' --gtest_color=no </dev/null || status=$?
  # The probes' wineserver lives in that namespace: the rest runs outside it.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  if [ "$status" -eq 77 ]; then
    echo "interop: the Windows build's run against real servers was skipped (needs root)"
  elif [ "$status" -ne 0 ]; then
    exit "$status"
  fi
else
  echo "interop: $interop is not built; the Windows build's run against real servers is left out"
fi

# The real tarnel.exe under Wine against the stand-in service, as a user
# without the WebView2 runtime meets it.
bash "$ROOT/scripts/windows/e2e.sh" </dev/null

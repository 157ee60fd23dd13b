#!/usr/bin/env bash
# Builds the Windows program: out/windows/tarnel.exe (Release, static, stripped)
# and out/windows/tarnel-windows-x64.zip holding it and a sample config.ini.
# Installs what is missing and cross-builds the dependencies once (kept under
# build-windows/deps). TARNEL_API_BASE, when set, is the build's service address;
# TARNEL_MINISIGN_PUBKEY, when set, the signing key its downloads must carry;
# TARNEL_WINDOWS_PUBLISHER, when set (empty included), the signer installers
# must carry (empty: none). With a certificate in the environment (see
# scripts/windows/sign.sh) tarnel.exe is signed before it is zipped.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
prefix="$root/build-windows/deps/prefix"

bash scripts/windows/deps.sh "$prefix" </dev/null

api=()
if [ -n "${TARNEL_API_BASE:-}" ]; then api=(-DTARNEL_API_BASE="$TARNEL_API_BASE"); fi
api+=(-DTARNEL_MINISIGN_PUBKEY="${TARNEL_MINISIGN_PUBKEY:-}")
if [ -n "${TARNEL_WINDOWS_PUBLISHER+set}" ]; then api+=(-DTARNEL_WINDOWS_PUBLISHER="$TARNEL_WINDOWS_PUBLISHER"); fi
# The branding options (cmake/Branding.cmake), when set.
for option in ICON PRODUCT DESCRIPTION COMPANY VERSION; do
  variable=TARNEL_BRAND_$option
  if [ -n "${!variable+set}" ]; then api+=(-D"$variable=${!variable}"); fi
done
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DTARNEL_DEPS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DTARNEL_BUILD_TESTS=OFF -DTARNEL_WERROR=ON \
  "${api[@]}" </dev/null >/dev/null
cmake --build build-windows --target tarnel -j2 </dev/null

out="$root/out/windows"
rm -rf "$out" && mkdir -p "$out/package"
x86_64-w64-mingw32-strip -o "$out/tarnel.exe" build-windows/src/app/tarnel.exe
# Authenticode, when the vendor's certificate is in the environment (see
# scripts/windows/sign.sh); SmartScreen warns about an unsigned program.
signing=0
bash scripts/windows/sign.sh "$out/tarnel.exe" || signing=$?
if [ "$signing" -ne 0 ] && [ "$signing" -ne 3 ]; then
  echo "build-windows.sh: signing failed" >&2
  exit 1
fi
cp "$out/tarnel.exe" scripts/windows/config.ini "$out/package/"
(cd "$out/package" && zip -q -X "$out/tarnel-windows-x64.zip" tarnel.exe config.ini)
rm -rf "$out/package"
echo "$out/tarnel.exe"
echo "$out/tarnel-windows-x64.zip"
if [ "$signing" -eq 3 ]; then
  echo "UNSIGNED: tarnel.exe carries no Authenticode signature (set TARNEL_SIGN_PKCS12 or TARNEL_SIGN_PKCS11_MODULE;"
  echo "see scripts/windows/sign.sh); Windows SmartScreen will warn the users who run it."
fi

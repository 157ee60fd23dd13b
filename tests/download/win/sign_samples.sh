#!/usr/bin/env bash
# Signs copies of a small Windows program for the publisher tests, with a
# test authority made on the spot (openssl) and Authenticode signatures made
# by osslsigncode (SHA-256, no timestamp). Writes into OUTPUT:
#   root.der      the test authority, which the tests trust in their Wine prefix
#   good.exe      signed by "Tarnel Test Publisher" (organisation "Tarnel Org")
#   other.exe     signed by "Someone Else Ltd"
#   unicode.exe   signed by "Tarnel Prüfverlag 测试"
#   stranger.exe  signed by "Tarnel Test Publisher" from an authority nobody trusts
#   tampered.exe  good.exe with one byte of its DOS stub changed after signing
#   unsigned.exe  the program as built
#
# Usage: sign_samples.sh PROGRAM OUTPUT
set -euo pipefail
program="$1"
out="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

source "$(dirname "${BASH_SOURCE[0]}")/../../support/code_signing_certs.sh"
# Signs the program with signer $1 into $2.
sign() {
  rm -f "$out/$2"
  osslsigncode sign -h sha256 -certs "$work/$1.pem" -key "$work/$1.key" -n "Tarnel test" \
    -in "$program" -out "$out/$2" >/dev/null
}

authority root "/CN=Tarnel Test Root"
authority stranger-root "/CN=Tarnel Stranger Root"
signer publisher "/O=Tarnel Org/CN=Tarnel Test Publisher" root
signer other "/O=Tarnel Org/CN=Someone Else Ltd" root
signer unicode "/CN=Tarnel Prüfverlag 测试" root
signer stranger "/CN=Tarnel Test Publisher" stranger-root

openssl x509 -in "$work/root.pem" -outform DER -out "$out/root.der"
sign publisher good.exe
sign other other.exe
sign unicode unicode.exe
sign stranger stranger.exe
cp "$program" "$out/unsigned.exe"

# One byte inside what the signature covers, changed after signing.
cp "$out/good.exe" "$out/tampered.exe"
offset="$(grep -obUa "This program cannot" "$out/tampered.exe" | head -n1 | cut -d: -f1)"
[ -n "$offset" ] || { echo "sign_samples.sh: no DOS stub text in the program" >&2; exit 1; }
printf 't' | dd of="$out/tampered.exe" bs=1 seek="$offset" conv=notrunc status=none

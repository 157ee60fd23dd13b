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

# An authority: key and self-signed certificate $1.key/$1.pem, subject $2.
authority() {
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -utf8 -subj "$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$work/$1.key" -out "$work/$1.pem" 2>/dev/null
}
# A code-signing certificate $1.pem with key $1.key, subject $2, from authority $3.
signer() {
  openssl req -new -newkey rsa:2048 -nodes -sha256 -utf8 -subj "$2" \
    -keyout "$work/$1.key" -out "$work/$1.csr" 2>/dev/null
  printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" \
    "extendedKeyUsage=codeSigning" "subjectKeyIdentifier=hash" "authorityKeyIdentifier=keyid" > "$work/$1.ext"
  openssl x509 -req -sha256 -days 825 -in "$work/$1.csr" -CA "$work/$3.pem" -CAkey "$work/$3.key" \
    -set_serial "0x$(openssl rand -hex 8)" -extfile "$work/$1.ext" -out "$work/$1.pem" 2>/dev/null
}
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

#!/usr/bin/env bash
# scripts/windows/sign.sh on a real tarnel.exe with a test certificate made
# on the spot: nothing to sign with leaves the program as it is (status 3); a
# PKCS#12 file and its password give a SHA-256 Authenticode signature that
# osslsigncode verifies against the test authority and no other, and that a
# changed byte breaks; a wrong password fails and changes nothing; a key on a
# PKCS#11 token (SoftHSM's, made here) signs the same way.
#
# Usage: windows_signing_test.sh <tarnel.exe>
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
program="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$root/tests/support/code_signing_certs.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
unset TARNEL_SIGN_PKCS12 TARNEL_SIGN_PKCS11_MODULE TARNEL_SIGN_PKCS11_KEY TARNEL_SIGN_CERTS TARNEL_SIGN_PASSWORD TARNEL_SIGN_TIMESTAMP
sign() { bash "$root/scripts/windows/sign.sh" "$1"; }

authority root "/CN=Tarnel Signing Test Root"
authority other-root "/CN=Somebody Else's Root"
signer vendor "/O=Tarnel Vendor/CN=Tarnel Vendor Ltd" root
openssl pkcs12 -export -inkey "$work/vendor.key" -in "$work/vendor.pem" -certfile "$work/root.pem" \
  -passout pass:'s3cret pass' -out "$work/vendor.p12"

cp "$program" "$work/unsigned.exe"
status=0
sign "$work/unsigned.exe" 2>/dev/null || status=$?
[ "$status" -eq 3 ] || fail "without a certificate: status $status, not 3"
cmp -s "$program" "$work/unsigned.exe" || fail "without a certificate the program changed"

cp "$program" "$work/wrong.exe"
status=0
TARNEL_SIGN_PKCS12="$work/vendor.p12" TARNEL_SIGN_PASSWORD=wrong sign "$work/wrong.exe" 2>/dev/null || status=$?
[ "$status" -ne 0 ] && [ "$status" -ne 3 ] || fail "a wrong password: status $status"
cmp -s "$program" "$work/wrong.exe" || fail "a failed signing changed the program"

cp "$program" "$work/signed.exe"
TARNEL_SIGN_PKCS12="$work/vendor.p12" TARNEL_SIGN_PASSWORD='s3cret pass' sign "$work/signed.exe" 2>"$work/sign.err" ||
  fail "signing: $(cat "$work/sign.err")"
grep -q "not timestamped" "$work/sign.err" || fail "no word about the missing timestamp"
osslsigncode verify -CAfile "$work/root.pem" -in "$work/signed.exe" > "$work/verify.txt" 2>&1 ||
  fail "verification: $(cat "$work/verify.txt")"
grep -q "Signature verification: ok" "$work/verify.txt" || fail "not verified: $(cat "$work/verify.txt")"
grep -qi "Message digest algorithm *: *SHA256" "$work/verify.txt" || fail "not SHA-256: $(cat "$work/verify.txt")"
grep -q "Tarnel Vendor Ltd" "$work/verify.txt" || fail "signer not named"
if osslsigncode verify -CAfile "$work/other-root.pem" -in "$work/signed.exe" > /dev/null 2>&1; then
  fail "verified against another authority"
fi

# One byte of the DOS stub, which the signature covers.
cp "$work/signed.exe" "$work/tampered.exe"
offset="$(grep -obUa "This program cannot" "$work/tampered.exe" | head -n1 | cut -d: -f1)"
printf 'X' | dd of="$work/tampered.exe" bs=1 seek="$offset" conv=notrunc status=none
if osslsigncode verify -CAfile "$work/root.pem" -in "$work/tampered.exe" > /dev/null 2>&1; then
  fail "a changed program still verifies"
fi
# A hardware token: SoftHSM's PKCS#11 module with the vendor's key imported.
mkdir -p "$work/tokens"
printf 'directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n' "$work/tokens" > "$work/softhsm2.conf"
export SOFTHSM2_CONF="$work/softhsm2.conf"
softhsm2-util --init-token --free --label signing --pin 2468 --so-pin 97531 > /dev/null
openssl pkcs8 -topk8 -nocrypt -in "$work/vendor.key" -out "$work/vendor.p8"
softhsm2-util --import "$work/vendor.p8" --token signing --label vendor-key --id 01 --pin 2468 > /dev/null
cp "$program" "$work/token.exe"
TARNEL_SIGN_PKCS11_MODULE=/usr/lib/softhsm/libsofthsm2.so TARNEL_SIGN_CERTS="$work/vendor.pem" \
  TARNEL_SIGN_PKCS11_KEY="pkcs11:token=signing;object=vendor-key;type=private" TARNEL_SIGN_PASSWORD=2468 \
  sign "$work/token.exe" 2> "$work/token.err" || fail "signing with the token: $(cat "$work/token.err")"
osslsigncode verify -CAfile "$work/root.pem" -in "$work/token.exe" 2>&1 | grep -q "Signature verification: ok" ||
  fail "the token's signature does not verify"
echo "windows_signing_test: all cases passed"

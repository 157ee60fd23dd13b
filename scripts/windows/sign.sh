#!/usr/bin/env bash
# Signs a Windows program with Authenticode (SHA-256) through Debian's
# osslsigncode, and timestamps it when a timestamp server is given.
#
# Usage: scripts/windows/sign.sh <program.exe>      (signed in place)
#
# The certificate comes from the environment, never the command line:
#   TARNEL_SIGN_PKCS12            a PKCS#12 file with the key and its chain, or
#   TARNEL_SIGN_PKCS11_MODULE     a PKCS#11 module (hardware token) with
#   TARNEL_SIGN_PKCS11_KEY        the key's PKCS#11 URI and
#   TARNEL_SIGN_CERTS             the certificate chain file (PEM or DER)
#   TARNEL_SIGN_PASSWORD          the PKCS#12 password or the token's PIN
#                                 (handed to osslsigncode on its standard input)
#   TARNEL_SIGN_TIMESTAMP         an RFC 3161 timestamp server address; without
#                                 one the signature is valid only as long as the
#                                 certificate
#   TARNEL_SIGN_DESCRIPTION       the program's description (default "Tarnel")
# Exit status: 0 signed, 3 no certificate given (the program is left
# unsigned), anything else a failure (the program is left as it was).
set -euo pipefail
program=${1:?usage: sign.sh <program.exe>}

key=()
if [ -n "${TARNEL_SIGN_PKCS12:-}" ]; then
  key=(-pkcs12 "$TARNEL_SIGN_PKCS12")
elif [ -n "${TARNEL_SIGN_PKCS11_MODULE:-}" ]; then
  : "${TARNEL_SIGN_PKCS11_KEY:?TARNEL_SIGN_PKCS11_KEY names the key on the token}"
  : "${TARNEL_SIGN_CERTS:?TARNEL_SIGN_CERTS names the certificate chain of the key on the token}"
  key=(-pkcs11module "$TARNEL_SIGN_PKCS11_MODULE" -login -certs "$TARNEL_SIGN_CERTS" -key "$TARNEL_SIGN_PKCS11_KEY")
else
  exit 3
fi

stamp=()
if [ -n "${TARNEL_SIGN_TIMESTAMP:-}" ]; then stamp=(-ts "$TARNEL_SIGN_TIMESTAMP"); fi

# osslsigncode writes a new file only; it replaces the program when complete.
scratch=$(mktemp -d "$(dirname "$program")/.signing.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
printf '%s' "${TARNEL_SIGN_PASSWORD:-}" |
  osslsigncode sign "${key[@]}" -readpass - -h sha256 -n "${TARNEL_SIGN_DESCRIPTION:-Tarnel}" "${stamp[@]}" \
    -in "$program" -out "$scratch/signed.exe" > "$scratch/log" 2>&1 ||
  { cat "$scratch/log" >&2; exit 1; }
mv -f "$scratch/signed.exe" "$program"
if [ "${#stamp[@]}" -eq 0 ]; then
  echo "sign.sh: $program signed, not timestamped (no TARNEL_SIGN_TIMESTAMP)" >&2
fi

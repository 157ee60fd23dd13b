# Test certificates for Authenticode signing, made on the spot with openssl.
# Sourced by the tests' shell scripts; files go to the folder in $work.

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

#!/usr/bin/env bash
# Makes the signature tests' keys, files and signatures with the real
# minisign tool, on the build machine, for the tests of both systems.
# Usage: make_signatures.sh <minisign> <output folder>
set -euo pipefail
minisign=$1
out=$2
rm -rf "$out"
mkdir -p "$out"
cd "$out"
"$minisign" -G -W -p key.pub -s key.key </dev/null >/dev/null
"$minisign" -G -W -p other.pub -s other.key </dev/null >/dev/null
# More than two of the download's 1 MiB write blocks, and a small other file.
head -c 3000000 /dev/urandom > setup.exe
head -c 1000 /dev/urandom > another.exe
sign() { "$minisign" -S "$@" </dev/null >/dev/null; }
sign -s key.key -m setup.exe                                   # prehashed, file:setup.exe
sign -l -s key.key -m setup.exe -x setup.exe.legacy.minisig    # legacy form
sign -s other.key -m setup.exe -x setup.exe.other.minisig      # another key
sign -s key.key -m another.exe                                 # file:another.exe
sign -s key.key -m setup.exe -t "release 1.2" -x setup.exe.comment.minisig  # no file: field
touch stamp

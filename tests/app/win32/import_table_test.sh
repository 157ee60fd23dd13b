#!/usr/bin/env bash
# tarnel.exe imports only KnownDLLs directly (DLLs Windows always takes from
# System32, never from the executable's folder); every other system DLL is
# delay-loaded.
#
# Usage: import_table_test.sh <objdump> <tarnel.exe>
set -euo pipefail
objdump="$1"
program="$2"
# The KnownDLLs of Windows 10 and 11 (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs).
known="advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32 kernel32 msctf msvcrt
       normaliz nsi ole32 oleaut32 psapi rpcrt4 sechost setupapi shcore shell32 shlwapi user32 wldap32 ws2_32"
imports="$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')"
[ -n "$imports" ] || { echo "no imports read from $program" >&2; exit 1; }
echo "imports of $(basename "$program"):" $imports
status=0
for dll in $imports; do
  name="$(printf '%s' "${dll%.*}" | tr '[:upper:]' '[:lower:]')"
  if ! printf '%s\n' $known | grep -qx "$name"; then
    echo "FAIL: $dll is not a KnownDLL: Windows would look for it in the executable's folder first" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "PASS: only KnownDLLs are imported directly"
exit "$status"

#!/bin/bash
# quakepal.exe must run from where it is copied to: the only DLLs it names
# are the system's own.
set -euo pipefail
exe=$1
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
imports=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
echo "imports:" $imports
test -n "$imports"
for dll in $imports; do
  case $dll in
    kernel32.dll | user32.dll | advapi32.dll | msvcrt.dll | ucrtbase.dll | ntdll.dll | \
      shell32.dll | ws2_32.dll | api-ms-win-*) ;;
    *) echo "needs $dll beside it"; exit 1 ;;
  esac
done

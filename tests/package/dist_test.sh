#!/bin/bash
# The zip a Windows user downloads explains itself: the program, a README
# written for Windows users (no developers' pictures or build steps), the
# manual and the fidelity notes, all as CR LF text; the program stripped of
# the build's debug information and symbols, which are most of its size.
set -euo pipefail
zip=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
unzip -q "$zip" -d "$dir"
cd "$dir/quakepal"
fail() { echo "dist: $*" >&2; exit 1; }
for f in quakepal.exe README.txt QUAKEPAL.TXT FIDELITY.txt; do
  [ -s "$f" ] || fail "$f is missing"
done
extra=$(ls | grep -v -x -e quakepal.exe -e README.txt -e QUAKEPAL.TXT -e FIDELITY.txt || true)
[ -z "$extra" ] || fail "unexpected files: $extra"
objdump=x86_64-w64-mingw32-objdump
debug=$($objdump -h quakepal.exe | awk '$2 ~ /^\.debug/ { printf "%s ", $2 }')
[ -z "$debug" ] || fail "quakepal.exe has debug sections: $debug"
if $objdump -f quakepal.exe | grep -q -w -e HAS_SYMS -e HAS_DEBUG; then
  fail "quakepal.exe is not stripped: $($objdump -f quakepal.exe | grep -o 'HAS_[A-Z]*' | tr '\n' ' ')"
fi
for f in README.txt QUAKEPAL.TXT FIDELITY.txt; do
  if grep -q $'[^\r]$' "$f"; then fail "$f has lines not ended by CR LF"; fi
done
# Nothing the zip lacks is linked, and the README speaks to a Windows user.
if grep -q '](.*\.png)' README.txt; then fail "README.txt links a picture the zip lacks"; fi
for topic in 'double-click' 'pak0.pak' 'PowerShell' "'\\\$10'" 'cmd'; do
  grep -q -- "$topic" README.txt || fail "README.txt says nothing of $topic"
done
echo "dist: $(ls | tr '\n' ' ')ok"

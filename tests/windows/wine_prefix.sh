#!/bin/bash
# Makes the build's own Wine prefix before the tests run: Wine's first start
# creates it and takes a while, and it must not happen inside a timed test.
set -euo pipefail
: "${WINEPREFIX:?}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  rm -rf "$WINEPREFIX"
  wineboot --init </dev/null >/dev/null 2>&1 || true
  # wineboot returns before the prefix is written out: the server's end
  # says it is complete (bounded: a program left running keeps it up).
  timeout 300 wineserver --wait || true
fi
test -f "$WINEPREFIX/system.reg"
echo "wine prefix ready: $WINEPREFIX"

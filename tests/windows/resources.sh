#!/bin/bash
# quakepal.exe carries what Explorer shows of it: the version and
# description on its Details tab, and the icon our generator draws.
set -euo pipefail
exe=$1 icon=$2 version=$3
python3 - "$exe" "$icon" "$version" <<'PY'
import struct, sys
exe = open(sys.argv[1], "rb").read()
icon = open(sys.argv[2], "rb").read()
version = sys.argv[3]
def wide(text):
    return text.encode("utf-16-le")
for text in ("ProductName", "quakepal", "FileDescription", "quakepal: the Quake palette tool",
             "FileVersion", version, "OriginalFilename", "quakepal.exe"):
    assert wide(text) in exe, f"the version resource lacks {text!r}"
# Every image of the .ico is stored whole in the program's resources.
count, = struct.unpack_from("<H", icon, 4)
assert count >= 1
for i in range(count):
    size, offset = struct.unpack_from("<II", icon, 6 + 16 * i + 8)
    assert icon[offset:offset + size] in exe, f"icon image {i} is not in the program"
print(f"version {version}, {count} icon images: present")
PY

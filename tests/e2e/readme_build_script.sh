#!/bin/bash
# The README's build script, run as written by sh with `set -e` on a mod's
# palette kept in GIMP: every line must succeed (diff's status 1 is the one
# the script allows), and every file it makes is checked against an
# independent computation here.
#   readme_build_script.sh QUAKEPAL SOURCE_DIR
set -euo pipefail
program=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# The script: the first sh block after the sentence that introduces it.
awk '/^A build script that brightens/ { found = 1 }
     found && /^```sh$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$source_dir/README.md" > "$work/build.sh"
grep -q '^set -e$' "$work/build.sh" || fail "no build script with set -e in README.md"
grep -q '^awk ' "$work/build.sh" || fail "the README's build script edits no table with awk"

mkdir -p "$work/bin" "$work/src"
ln -s "$program" "$work/bin/quakepal"
export PATH="$work/bin:$PATH"
cd "$work"

# A GIMP palette of our own: colour i is (i, 255 - i, (7 i) mod 256), named.
{
  printf 'GIMP Palette\nName: Mod\nColumns: 16\n#\n'
  for ((i = 0; i < 256; i++)); do printf '%3d %3d %3d\tIndex %d\n' $i $((255 - i)) $((7 * i % 256)) $i; done
} > src/palette.gpl

sh -e build.sh || fail "the build script stopped with status $?"

# The lump: every component times 1.2, rounded half away from zero, held
# at 255, and colour 255 as awk set it.
python3 - <<'PY' || fail "a file of the build differs from the computation"
import json, math
def scaled(v):
    return min(255, math.floor(v * 1.2 + 0.5))
expected = bytearray()
for i in range(256):
    expected += bytes(scaled(v) for v in (i, 255 - i, 7 * i % 256))
expected[765:768] = bytes((159, 91, 83))
lump = open("build/gfx/palette.lmp", "rb").read()
assert lump == bytes(expected), "palette.lmp"
dark = open("build/gfx/dark.lmp", "rb").read()
assert dark == bytes(max(0, v - 16) for v in expected), "dark.lmp"
assert len(open("build/gfx/colormap.lmp", "rb").read()) == 16385, "colormap.lmp"
report = json.load(open("build/palette-report.json"))
assert [p["name"] for p in report["palettes"]] == ["build/gfx/palette.lmp"], report
assert report["palettes"][0]["colormap"] == "build/gfx/colormap.lmp", report
assert report["faults"] == 0, report
for finding in report["palettes"][0]["findings"]:
    assert set(finding) == {"kind", "severity", "indices", "figures", "text"}, finding
changes = open("build/changes.txt").read().splitlines()
assert changes[-1] == "src/palette.gpl and build/gfx/palette.lmp: %d of 256 colours differ" % (
    sum(1 for i in range(256) if tuple(expected[3*i:3*i+3]) != (i, 255 - i, 7 * i % 256))), changes[-1]
assert changes[0].startswith("colour "), changes[0]
PY

# The same script stops where a palette is wrong: a colormap that shades a
# fullbright fails the check, and the build with it.
sed -i 's|^quakepal colormap .*|cp build/bad-colormap.lmp build/gfx/colormap.lmp|' build.sh
python3 -c "
d = bytearray(open('build/gfx/colormap.lmp', 'rb').read()); d[5 * 256 + 250] = 3
open('build/bad-colormap.lmp', 'wb').write(d)"
if sh -e build.sh 2> err.txt; then fail "a shaded fullbright did not stop the build"; fi
grep -q '^quakepal: info --check: 1 fault found$' err.txt || fail "no fault line: $(cat err.txt)"

# And a table line awk left with one number too few is refused by its number.
printf '0: 1 2 3\n1: 4 5\n' > short.txt
if quakepal build short.txt out.lmp 2> err.txt; then fail "a short line was read"; fi
grep -q '^quakepal: short.txt: line 2: expected a colour' err.txt || fail "$(cat err.txt)"
echo "1 passed, 0 failed"

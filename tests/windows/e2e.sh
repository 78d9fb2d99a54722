#!/bin/bash
# End-to-end runs of quakepal.exe through Wine in a terminal (tmux, 80x25):
# each run in a folder of its own, watched by console_check.exe, which says
# how the program ended and whether the console was left as it was found.
# What the screen shows is compared row for row, the files byte for byte.
#
# Needs QP_EXE, QP_CONSOLE_CHECK and WINEPREFIX (a prefix made already).
set -uo pipefail
: "${QP_EXE:?}" "${QP_CONSOLE_CHECK:?}" "${WINEPREFIX:?}"

# Wine's start takes a second or two, more on a busy machine: waits are long,
# and only a failing case ever waits them out.
WAIT_SECONDS=${QP_WAIT_SECONDS:-60}

work=$(mktemp -d "${TMPDIR:-/tmp}/qp-wine-e2e.XXXXXX")
socket="qp-wine-$$"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
case_failed=0
fail() {
  echo "    FAILED: $*"
  case_failed=1
}

# A Windows name for a path: Wine's drive Z: is the root.
windows_path() { local p; p=$(realpath "$1"); echo "Z:${p//\//\\}"; }

# ---- one run ------------------------------------------------------------

# start NAME [ARGUMENT...]: quakepal.exe in $work/NAME, which the case has
# filled; CHECK_OPTIONS go to the watcher.
start() {
  name=$1
  shift
  dir="$work/$name"
  mkdir -p "$dir"
  tmux_ new-session -d -x 80 -y 25 -s "$name" \
    "cd '$dir' && exec wine '$(windows_path "$QP_CONSOLE_CHECK")' ${CHECK_OPTIONS:-} report.txt '$(windows_path "$QP_EXE")' $*"
  tmux_ set-option -t "$name" remain-on-exit on >/dev/null
}

# start_alone NAME [ARGUMENT...]: quakepal.exe in $work/NAME without the
# watcher, so that the console is its own, as Explorer starts it; its exit
# status goes to ended.txt.
start_alone() {
  name=$1
  shift
  dir="$work/$name"
  mkdir -p "$dir"
  rm -f "$dir/ended.txt"
  tmux_ kill-session -t "$name" 2>/dev/null
  tmux_ new-session -d -x 80 -y 25 -s "$name" \
    "cd '$dir' && wine '$(windows_path "$QP_EXE")' $*; echo \"status \$?\" > '$dir/ended.txt'"
  tmux_ set-option -t "$name" remain-on-exit on >/dev/null
}

# After start_alone: the program ended with status $1.
expect_ended() {
  local deadline=$((SECONDS + WAIT_SECONDS))
  while ((SECONDS < deadline)) && [ ! -s "$dir/ended.txt" ]; do sleep 0.2; done
  grep -qx "status $1" "$dir/ended.txt" 2>/dev/null ||
    fail "expected status $1: $(cat "$dir/ended.txt" 2>&1)"
}

screen() { tmux_ capture-pane -p -t "$name"; }
# Row N (from 0) of the window, without trailing blanks.
row() { screen | sed -n "$(($1 + 1))p" | sed 's/[[:space:]]*$//'; }
send() { tmux_ send-keys -t "$name" "$@"; }

wait_for() {
  local text=$1 deadline=$((SECONDS + WAIT_SECONDS))
  while ((SECONDS < deadline)); do
    screen | grep -qF -- "$text" && return 0
    sleep 0.2
  done
  fail "no \"$text\" on the screen"
  screen | sed 's/^/      |/'
  return 1
}

# Until the program ended; then its status and the console's state are known.
wait_exit() {
  local deadline=$((SECONDS + WAIT_SECONDS))
  while ((SECONDS < deadline)); do
    [ -s "$dir/report.txt" ] && return 0
    sleep 0.2
  done
  fail "the program did not end"
  screen | sed 's/^/      |/'
  return 1
}

expect_status() {
  wait_exit || return 1
  grep -qx "status $1" "$dir/report.txt" || fail "expected status $1: $(head -1 "$dir/report.txt")"
  grep -qx "console same" "$dir/report.txt" || fail "$(tail -1 "$dir/report.txt")"
}

expect_row() {
  local got
  got=$(row "$1")
  [ "$got" == "$2" ] || fail "row $1 is \"$got\", expected \"$2\""
}

expect_file() {
  cmp -s "$dir/$1" "$2" || fail "$1 differs from what was expected"
}

expect_no_file() {
  [ ! -e "$dir/$1" ] || fail "$1 was written"
}

run_case() {
  case_failed=0
  echo "== $1"
  "$1"
  tmux_ kill-session -t "$name" 2>/dev/null
  if ((case_failed)); then ((failed++)); else ((passed++)); fi
}

# ---- what the program shows and writes -----------------------------------

MENU_ROWS=(
  "         ╔══════════════════════════════════════════════════════╗"
  "         ║      ***     Kravos coola palettmekare     ***       ║"
  "         ║──────────────────────────────────────────────────────║"
  "         ║         1.   Spara palett som textfil                ║"
  "         ║         2.   Göra palett från textfil                ║"
  "         ║         3.   Öka/minska gamma (addition)             ║"
  "         ║         4.   Öka/minska gamma (multiplikation)       ║"
  "         ║         5.   Kolla paletten                          ║"
  "         ║         6.   Invertera palett :-P                    ║"
  "         ║                                                      ║"
  "         ║         ESC  Avschlutta                              ║"
  "         ╚══════════════════════════════════════════════════════╝"
)
MENU_LAST="ESC  Avschlutta"

# The colours of the test palette: each byte differs from its neighbours
# and from its complement, so a shifted or unprocessed byte shows.
colour_byte() { echo $((($1 * 37 + 11) % 256)); }

# write_bytes FILE N [RULE]: the palette's first N bytes, each made by RULE
# (arithmetic on v) if given.
write_bytes() {
  local file=$1 n=$2 rule=${3:-v} i v
  : >"$file"
  for ((i = 0; i < n; i++)); do
    v=$(colour_byte "$i")
    v=$((rule))
    printf "\\$(printf '%03o' "$v")" >>"$file"
  done
}
COMPLEMENT="255 - v"

# The table the dump writes: "  0:  12 200   7" and CR LF per colour.
le32() { printf "\\$(printf '%03o' $(($1 & 255)))\\$(printf '%03o' $(($1 >> 8 & 255)))\\$(printf '%03o' $(($1 >> 16 & 255)))\\$(printf '%03o' $(($1 >> 24 & 255)))"; }

# write_pak FILE LUMP: a PAK holding LUMP as gfx/palette.lmp.
write_pak() {
  local name=gfx/palette.lmp
  {
    printf 'PACK'
    le32 $((12 + 768))
    le32 64
    cat "$2"
    printf '%s' "$name"
    head -c $((56 - ${#name})) /dev/zero
    le32 12
    le32 768
  } >"$1"
}

write_dump() {
  local file=$1 c
  : >"$file"
  for ((c = 0; c < 256; c++)); do
    printf '%3d:%4d%4d%4d\r\n' "$c" "$(colour_byte $((3 * c)))" "$(colour_byte $((3 * c + 1)))" \
      "$(colour_byte $((3 * c + 2)))" >>"$file"
  done
}

with_palette() { mkdir -p "$work/$1" && write_bytes "$work/$1/PALETTE.LMP" 768; }

at_menu() { wait_for "$MENU_LAST" && sleep 0.3; }

# ---- the cases --------------------------------------------------------------

menu_row_for_row_and_esc_ends_with_0() {
  with_palette menu
  start menu
  at_menu || return
  expect_row 0 ""
  expect_row 1 ""
  local r
  for r in "${!MENU_ROWS[@]}"; do expect_row $((r + 2)) "${MENU_ROWS[$r]}"; done
  send Escape
  expect_status 0
  wait_for "Tack för att du använde programmet!"
}

ctrl_c_is_ctrl_break_with_255() {
  with_palette break
  start break
  at_menu || return
  send C-c
  expect_status 255
  wait_for "^C"
}

# Standard input is a pipe nobody writes to, read for a table without a
# name: the read waits until Ctrl-C ends it.
ctrl_c_ends_a_read_that_waits_on_a_pipe_with_255() {
  with_palette idle-stdin
  cp "$work/idle-stdin/PALETTE.LMP" "$work/source.lmp"
  CHECK_OPTIONS=--idle-stdin start idle-stdin
  at_menu || return
  send 2
  wait_for "2. Konvertera annan fil" || return
  send 2
  wait_for "Textfilens namn:" || return
  send Enter
  wait_for "CONVERTING FILE" || return
  sleep 0.5
  if [ -s "$dir/report.txt" ]; then
    fail "ended before the break: $(head -1 "$dir/report.txt")"
    return
  fi
  send C-c
  expect_status 255
  wait_for "^C"
  expect_file PALETTE.LMP "$work/source.lmp"
}

viewer_shows_the_palette_and_returns_to_the_menu() {
  with_palette viewer
  start viewer
  at_menu || return
  send 5
  wait_for "1. Kolla PALETTE.LMP" || return
  send 1
  # The cell picture: rows of half blocks, two pixels a cell.
  wait_for "▌▌▌▌▌▌▌▌" || return
  send x
  at_menu || return
  send Escape
  expect_status 0
}

dump_writes_the_table() {
  with_palette dump
  write_dump "$work/expected.txt"
  start dump
  at_menu || return
  send 1
  wait_for "ALL DONE, PRESS A KEY" || return
  expect_file PALETTE.TXT "$work/expected.txt"
  send x
  at_menu || return
  send Escape
  expect_status 0
}

invert_writes_the_complement() {
  with_palette invert
  cp "$work/invert/PALETTE.LMP" "$work/source.lmp"
  write_bytes "$work/expected.lmp" 768 "$COMPLEMENT"
  start invert
  at_menu || return
  send 6
  wait_for "Inverterar PALETTE.LMP" || return
  send x
  wait_for "ALL DONE" || return
  expect_file NEWPAL.LMP "$work/expected.lmp"
  expect_file PALETTE.LMP "$work/source.lmp"
  send x
  at_menu || return
  send Escape
  expect_status 0
}

# Menu 2 with its own table: the dump's table comes back as the palette.
text_to_palette_reads_the_table_back() {
  with_palette text
  write_dump "$work/text/NEWPAL.TXT"
  start text
  at_menu || return
  send 2
  wait_for "2. Konvertera annan fil" || return
  send 1
  wait_for "ALL DONE, PRESS A KEY" || return
  expect_file NEWPAL.LMP "$work/text/PALETTE.LMP"
  send x
  at_menu || return
  send Escape
  expect_status 0
}

text_with_a_number_out_of_range_ends_with_106() {
  with_palette text-106
  printf '  0:   1   2   3\r\n  1:   4 256   6\r\n' >"$work/text-106/NEWPAL.TXT"
  start text-106
  at_menu || return
  send 2
  wait_for "2. Konvertera annan fil" || return
  send 1
  expect_status 106
  screen | grep -qE '^Runtime error 106 at [0-9A-F]{4}:[0-9A-F]{4}\.' || fail "no report of error 106"
  printf '\001\002\003\004' >"$work/expected.lmp"
  expect_file NEWPAL.LMP "$work/expected.lmp"
}

# gamma NAME MENU-KEY TYPED RULE: menus 3 and 4 write every byte by RULE and
# leave the source alone.
gamma() {
  with_palette "$1"
  cp "$work/$1/PALETTE.LMP" "$work/source.lmp"
  write_bytes "$work/expected.lmp" 768 "$4"
  start "$1"
  at_menu || return
  send "$2"
  wait_for "Gamma:" || return
  send "$3" Enter
  wait_for "Fortsätt" || return
  send x
  wait_for "ALL DONE, PRESS A KEY" || return
  expect_file NEWPAL.LMP "$work/expected.lmp"
  expect_file PALETTE.LMP "$work/source.lmp"
  send x
  at_menu || return
  send Escape
  expect_status 0
}
gamma_by_addition_writes_every_byte() { gamma gamma-add 3 10 "v + 10 > 255 ? 255 : v + 10"; }
gamma_by_multiplication_writes_every_byte() { gamma gamma-multiply 4 0.5 "(v + 1) / 2"; }

missing_palette_ends_the_dump_with_2() {
  start missing
  wait_for "PALETTE.LMP finns inte, kan bli meckel" || return
  send x
  at_menu || return
  send 1
  expect_status 2
  screen | grep -qE '^Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\.' ||
    fail "no report of error 2"
  expect_no_file PALETTE.TXT
}

read_only_palette_ends_the_inversion_with_5() {
  with_palette read-only
  chmod 444 "$work/read-only/PALETTE.LMP"
  cp "$work/read-only/PALETTE.LMP" "$work/source.lmp"
  start read-only
  wait_for "PALETTE.LMP finns inte, kan bli meckel" || return
  send x
  at_menu || return
  send 6
  wait_for "Pucko" || return
  send x
  expect_status 5
  screen | grep -qE '^Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\.' ||
    fail "no report of error 5"
  expect_no_file NEWPAL.LMP
  expect_file PALETTE.LMP "$work/source.lmp"
}

# The subcommands need no terminal: plain runs, files and pipes.
quakepal() { (cd "$dir" && wine "$QP_EXE" "$@"); }

command_line_writes_the_same_files_through_names_and_pipes() {
  name=command-line
  dir="$work/$name"
  with_palette "$name"
  write_bytes "$work/expected.lmp" 768 "$COMPLEMENT"
  write_dump "$work/expected.txt"
  quakepal invert PALETTE.LMP NEWPAL.LMP || fail "invert ended with $?"
  expect_file NEWPAL.LMP "$work/expected.lmp"
  quakepal invert - - <"$dir/PALETTE.LMP" >"$dir/piped.lmp" || fail "invert in a pipe ended with $?"
  expect_file piped.lmp "$work/expected.lmp"
  quakepal dump PALETTE.LMP - >"$dir/dumped.txt" || fail "dump ended with $?"
  expect_file dumped.txt "$work/expected.txt"
  ls -A "$dir" | grep -q '\.tmp$' && fail "a temporary file was left: $(ls -A "$dir")"
}

command_line_errors_are_the_dos_numbers() {
  name=command-line-errors
  dir="$work/$name"
  with_palette "$name"
  cp "$dir/PALETTE.LMP" "$work/source.lmp"
  local status
  quakepal invert MISSING.LMP OUT.LMP 2>/dev/null; status=$?
  ((status == 2)) || fail "a missing input ended with $status"
  quakepal invert nowhere/PAL.LMP OUT.LMP 2>/dev/null; status=$?
  ((status == 3)) || fail "a missing folder ended with $status"
  quakepal invert PALETTE.LMP PALETTE.LMP 2>/dev/null; status=$?
  ((status == 5)) || fail "the input as its own result ended with $status"
  cp "$dir/PALETTE.LMP" "$dir/LOCKED.LMP" && chmod 444 "$dir/LOCKED.LMP"
  quakepal invert PALETTE.LMP LOCKED.LMP 2>/dev/null; status=$?
  ((status == 5)) || fail "a read-only result ended with $status"
  expect_file LOCKED.LMP "$work/source.lmp"
  expect_file PALETTE.LMP "$work/source.lmp"
  expect_no_file OUT.LMP
}

# A replaced result keeps the attributes the user gave it, and a name as
# long as the system takes works, new or replaced.
command_line_result_keeps_its_attributes_and_long_names() {
  name=command-line-keeps
  dir="$work/$name"
  with_palette "$name"
  write_bytes "$work/expected.lmp" 768 "$COMPLEMENT"
  echo old > "$dir/HIDDEN.LMP"
  (cd "$dir" && wine cmd /c attrib +h HIDDEN.LMP >/dev/null)
  quakepal invert PALETTE.LMP HIDDEN.LMP || fail "invert ended with $?"
  expect_file HIDDEN.LMP "$work/expected.lmp"
  (cd "$dir" && wine cmd /c attrib HIDDEN.LMP) | grep -q "H .*HIDDEN.LMP" ||
    fail "the hidden attribute was lost"
  local long
  long=$(printf 'a%.0s' $(seq 240)).LMP
  quakepal invert PALETTE.LMP "$long" || fail "a new result of 244 characters ended with $?"
  quakepal invert PALETTE.LMP "$long" || fail "replacing it ended with $?"
  expect_file "$long" "$work/expected.lmp"
  [ "$(ls -A "$dir" | grep -c quakepal)" = 0 ] || fail "a temporary was left"
}

# A result with two names is written into the file, so both show it.
command_line_result_keeps_its_other_names() {
  name=command-line-links
  dir="$work/$name"
  with_palette "$name"
  write_bytes "$work/expected.lmp" 768 "$COMPLEMENT"
  echo old > "$dir/ONE.LMP"
  ln "$dir/ONE.LMP" "$dir/TWO.LMP"
  quakepal invert PALETTE.LMP ONE.LMP || fail "invert ended with $?"
  expect_file ONE.LMP "$work/expected.lmp"
  expect_file TWO.LMP "$work/expected.lmp"
  [ "$(stat -c %h "$dir/ONE.LMP")" = 2 ] || fail "the names were split"
}

command_line_view_shows_the_picture() {
  with_palette command-line-view
  start command-line-view view PALETTE.LMP
  wait_for "▌▌▌▌▌▌▌▌" || return
  send x
  expect_status 0
}

# A subcommand that reports on the console leaves its code page as found
# (the watcher sets 850), and its error line shows the name as given.
command_line_leaves_the_console_as_found() {
  CHECK_OPTIONS=--hold start command-line-console invert "FÄRG.LMP" "UT.LMP"
  expect_status 2
  wait_for "FÄRG.LMP"
  send x
}

# A palette dropped on the program (Explorer starts it with the file's name
# and a console of its own) is shown, with a line saying what it is, until
# a key; that key closes the window. A name that is no file is an error
# that waits to be read.
a_dropped_palette_is_shown_until_a_key() {
  with_palette dropped
  start_alone dropped "'$(windows_path "$work/dropped/PALETTE.LMP")'"
  wait_for ": a palette, its 256 colours. Any key closes it." || return
  row 24 | grep -q "PALETTE.LMP'\?: a palette" || fail "the last row does not name the file: $(row 24)"
  send x
  expect_ended 0
  start_alone dropped NOSUCH.LMP
  wait_for "Press any key to close this window." || return
  wait_for "unknown subcommand 'NOSUCH.LMP'" || return
  send x
  expect_ended 99
}

# Names as Windows users type them: a PAK entry with backslashes, CON for
# the console's screen (the DOS way to look at a table), NUL to discard;
# other devices are refused.
command_line_takes_windows_names() {
  name=command-line-names
  dir="$work/$name"
  with_palette "$name"
  write_pak "$dir/pak0.pak" "$dir/PALETTE.LMP"
  quakepal convert 'pak0.pak:gfx\palette.lmp' FROMPAK.LMP || fail "the entry with '\\' ended with $?"
  expect_file FROMPAK.LMP "$dir/PALETTE.LMP"
  quakepal invert PALETTE.LMP NUL || fail "NUL as a result ended with $?"
  local status
  quakepal invert PALETTE.LMP PRN 2>/dev/null; status=$?
  ((status == 5)) || fail "PRN as a result ended with $status"
  write_dump "$work/expected-con.txt"
  CHECK_OPTIONS=--hold start "$name" dump PALETTE.LMP CON
  expect_status 0
  wait_for "$(tail -1 "$work/expected-con.txt" | tr -d '\r')"
  send x
}

# Names the code page cannot hold reach the program whole: the system keeps
# the arguments in UTF-16.
command_line_takes_names_beyond_the_code_page() {
  name=command-line-wide
  dir="$work/$name"
  with_palette "$name"
  mv "$dir/PALETTE.LMP" "$dir/色彩.LMP"
  write_bytes "$work/expected-wide.lmp" 768 "$COMPLEMENT"
  start "$name" invert "色彩.LMP" "出力.LMP"
  expect_status 0
  expect_file "出力.LMP" "$work/expected-wide.lmp"
}

# Started from Explorer, the program has a console of its own, which closes
# when it ends: it waits for a key first, saying so. (Run here without the
# watcher, whose console it would share.)
own_window_waits_for_a_key_before_it_closes() {
  start_alone own-window
  wait_for "PALETTE.LMP finns inte" || return
  send x
  at_menu || return
  send Escape
  wait_for "Press any key to close this window." || return
  sleep 1
  [ ! -e "$dir/ended.txt" ] || fail "the program ended before a key: $(cat "$dir/ended.txt")"
  send y
  expect_ended 0
}

run_case menu_row_for_row_and_esc_ends_with_0
run_case ctrl_c_is_ctrl_break_with_255
run_case ctrl_c_ends_a_read_that_waits_on_a_pipe_with_255
run_case viewer_shows_the_palette_and_returns_to_the_menu
run_case dump_writes_the_table
run_case invert_writes_the_complement
run_case text_to_palette_reads_the_table_back
run_case text_with_a_number_out_of_range_ends_with_106
run_case gamma_by_addition_writes_every_byte
run_case gamma_by_multiplication_writes_every_byte
run_case missing_palette_ends_the_dump_with_2
run_case read_only_palette_ends_the_inversion_with_5
run_case command_line_writes_the_same_files_through_names_and_pipes
run_case command_line_errors_are_the_dos_numbers
run_case command_line_result_keeps_its_attributes_and_long_names
run_case command_line_result_keeps_its_other_names
run_case command_line_view_shows_the_picture
run_case command_line_leaves_the_console_as_found
run_case command_line_takes_names_beyond_the_code_page
run_case command_line_takes_windows_names
run_case own_window_waits_for_a_key_before_it_closes
run_case a_dropped_palette_is_shown_until_a_key

echo "$passed passed, $failed failed"
((failed == 0))

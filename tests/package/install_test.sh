#!/bin/bash
# The program as installed: `make install` puts every file where PREFIX and
# DESTDIR say, the program stripped, `make install-debug` the same with the
# program's debug information, and `make uninstall` takes them all away
# again; `deb` builds a package that installs into a scratch root, runs from
# there stripped, is removed cleanly and passes lintian without errors.
#   install_test.sh install|deb BUILD_DIR
set -euo pipefail
what=$1
build=$(cd "$2" && pwd)
scratch=$(mktemp -d /tmp/qp-install-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The installed program on a real lump: --version and one subcommand.
check_runs() {
  local program=$1
  "$program" --version | grep -q '^quakepal [0-9]' || fail "$program --version"
  head -c 768 /dev/urandom > "$scratch/in.lmp"
  (cd "$scratch" && "$program" invert in.lmp out.lmp && "$program" invert out.lmp back.lmp) ||
    fail "$program invert"
  cmp -s "$scratch/in.lmp" "$scratch/back.lmp" || fail "inverted twice is not the input"
}

# The sections of debug information and the symbol table an ELF file has,
# on one line; empty for a stripped program.
debug_sections() {
  readelf -S -W "$1" | { grep -o -E '\.(debug_[a-z_.]+|symtab)\b' || true; } | sort -u | tr '\n' ' '
}

case $what in
install)
  # Through the Makefile, as a user installs: `make install` strips the
  # program, `make install-debug` keeps its debug information. The caller's
  # make (ctest under `make check`) is no parent of these.
  source=$(cd "$(dirname "$0")/../.." && pwd)
  root=$scratch/root
  prefix=/opt/qp-test
  for target in install install-debug; do
    env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$source" --no-print-directory "$target" \
      BUILD="$build" DESTDIR="$root" PREFIX="$prefix" >"$scratch/make.log" 2>&1 ||
      { cat "$scratch/make.log"; fail "make $target"; }
    for file in bin/quakepal share/man/man1/quakepal.1.gz share/bash-completion/completions/quakepal \
                share/doc/quakepal/README.md share/doc/quakepal/FIDELITY.md; do
      [[ -f $root$prefix/$file ]] || fail "$target: not installed: $prefix/$file"
    done
    program=$root$prefix/bin/quakepal
    [[ -x $program ]] || fail "$target: the program is not executable"
    sections=$(debug_sections "$program")
    if [[ $target == install ]]; then
      [[ -z $sections ]] || fail "make install left debug information or symbols: $sections"
    else
      [[ $sections == *.debug_info* && $sections == *.symtab* ]] ||
        fail "make install-debug dropped the debug information (sections: ${sections:-none})"
    fi
    gzip -dc "$root$prefix/share/man/man1/quakepal.1.gz" | grep -q '^\.SH EXIT STATUS' ||
      fail "the man page is not the one in docs/"
    check_runs "$program"
    env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$source" --no-print-directory uninstall \
      BUILD="$build" DESTDIR="$root" >"$scratch/make.log" 2>&1 ||
      { cat "$scratch/make.log"; fail "make uninstall after $target"; }
    left=$(find "$root" -type f)
    [[ -z $left ]] || fail "left after uninstall: $left"
  done
  ;;
deb)
  (cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1) ||
    fail "cpack"
  deb=$(ls "$scratch"/pkg/quakepal_*.deb)
  root=$scratch/root
  admin=$root/var/lib/dpkg
  mkdir -p "$admin/info" "$admin/updates"
  touch "$admin/status"
  # The scratch root has no libc of its own to satisfy the dependencies.
  dpkg --root="$root" --admindir="$admin" --force-not-root --force-depends \
       --force-script-chrootless -i "$deb" >"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log"; fail "dpkg -i"; }
  [[ -x $root/usr/bin/quakepal ]] || fail "no /usr/bin/quakepal in the package"
  [[ -f $root/usr/share/doc/quakepal/copyright ]] || fail "no copyright file"
  sections=$(debug_sections "$root/usr/bin/quakepal")
  [[ -z $sections ]] || fail "the package's program has debug information or symbols: $sections"
  check_runs "$root/usr/bin/quakepal"
  dpkg --root="$root" --admindir="$admin" --force-not-root --force-depends \
       --force-script-chrootless -r quakepal >"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log"; fail "dpkg -r"; }
  left=$(find "$root/usr" -type f 2>/dev/null || true)
  [[ -z $left ]] || fail "left after dpkg -r: $left"
  if command -v lintian >/dev/null; then
    # As root lintian wants to be told it may run so.
    lintian --allow-root --fail-on error "$deb" ||
      fail "lintian found errors"
  else
    fail "lintian is not installed (make deps installs it)"
  fi
  ;;
*)
  fail "usage: $0 install|deb BUILD_DIR"
  ;;
esac
echo "ok: $what"

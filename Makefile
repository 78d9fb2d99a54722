# quakepal: `make run` to try it, `make check` while working on it, `make test`
# to check all of it (what CI runs).
SHELL := /bin/bash
# Each installs the Debian packages it uses and is missing first (but
# `make install` and `make install-debug`, which only copy what `make
# build` made).

BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_FUZZ ?= build-fuzz
BUILD_WINDOWS ?= build-windows
DIST       ?= dist
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60

# Debian packages, by what uses them: building the program; the plain
# build's tests (`make check`); the fuzzers; the Windows build, its tests
# under Wine and its zip; the format check; the lint (which reads the
# Windows sources against MinGW's headers); the benchmarks and the peers
# they measure against. Each target installs only the lists it uses.
BUILD_PACKAGES   = cmake g++ make pkg-config libpng-dev zlib1g-dev libdeflate-dev libstb-dev
CHECK_PACKAGES   = libgtest-dev libvterm-dev \
                   tmux xterm kitty xvfb x11-apps imagemagick python3-pil gimp \
                   rxvt-unicode stterm mlterm alacritty xfce4-terminal screen xdotool \
                   mandoc lintian dpkg-dev python3-numpy acl attr
FUZZ_PACKAGES    = clang libclang-rt-14-dev
WINDOWS_PACKAGES = mingw-w64 g++-mingw-w64-x86-64-posix googletest
WINE_PACKAGES    = wine wine64 tmux
DIST_PACKAGES    = zip groff-base
FORMAT_PACKAGES  = clang-format git
LINT_PACKAGES    = clang-tidy $(WINDOWS_PACKAGES)
BENCH_PACKAGES   = libgtest-dev libvterm-dev imagemagick python3-numpy
TEST_PACKAGES    = $(CHECK_PACKAGES) $(FUZZ_PACKAGES) $(WINDOWS_PACKAGES) $(WINE_PACKAGES) \
                   $(DIST_PACKAGES) $(FORMAT_PACKAGES) $(LINT_PACKAGES)

# Installs the Debian packages named, those that are missing.
need = @$(MAKE) --no-print-directory install-missing PACKAGES="$(1)"

# The Windows build's configuration (and the compiler whose C++ headers the
# lint reads its sources with).
CONFIGURE_WINDOWS = cmake -S . -B $(BUILD_WINDOWS) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQP_PNG=OFF -DQP_WERROR=$(WERROR)
MINGW_CXX = x86_64-w64-mingw32-g++-posix
# The findings of run-clang-tidy, without its count of the warnings it
# did not show (those of system headers); its status is kept (pipefail).
LINT_REPORT = { grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$$' || true; }

# CI builds stop at the first compiler warning.
WERROR ?= $(if $(CI),ON,OFF)

# The sources `make format` and the format check look at.
CXX_SOURCES = $(wildcard $(shell git ls-files '*.cpp' '*.h' '*.c' 2>/dev/null))

PREFIX ?= /usr/local

.PHONY: install install-debug uninstall deb
.PHONY: all build run check test test-windows windows dist bench fuzz deps check-deps test-deps \
        format format-check lint clean

all: build

deps:
	$(call need,$(BUILD_PACKAGES))

check-deps:
	$(call need,$(BUILD_PACKAGES) $(CHECK_PACKAGES))

test-deps:
	$(call need,$(BUILD_PACKAGES) $(TEST_PACKAGES))

.PHONY: install-missing
install-missing:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing: $$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "missing packages; run:"; \
	    echo "  sudo apt-get install -y $$missing"; \
	    exit 1; \
	  fi; \
	fi

# The program, and its tests when GoogleTest is there.
build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQP_WERROR=$(WERROR) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Starts the program in a scratch folder seeded with the sample palette, so
# the checkout stays clean.
run: build
	mkdir -p $(BUILD)/scratch
	$(BUILD)/make_sample_palette $(BUILD)/scratch/PALETTE.LMP
	cd $(BUILD)/scratch && ../quakepal

# Day to day: the plain build and all its tests, unit and end-to-end.
check: check-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQP_WERROR=$(WERROR) \
	  -DQP_TESTS=ON -DQP_E2E=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# All of it: the format check, check, the lint, then the sanitizer build's
# tests, a short fuzz run and the Windows build's tests.
test: test-deps format-check check lint
	cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=Debug -DQP_SANITIZE=ON -DQP_WERROR=$(WERROR) \
	  -DQP_TESTS=ON -DQP_E2E=ON >/dev/null
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=3
	$(MAKE) --no-print-directory test-windows
	$(MAKE) --no-print-directory dist

# quakepal.exe for 64-bit Windows 10 and later: one file, no DLLs beside it.
# Debian has no libpng for mingw: this build refuses PNG palettes, saying so.
windows:
	$(call need,cmake make $(WINDOWS_PACKAGES))
	$(CONFIGURE_WINDOWS) >/dev/null
	cmake --build $(BUILD_WINDOWS) -j $(JOBS) --target quakepal
	@echo "built $(BUILD_WINDOWS)/quakepal.exe"

# The Windows build's tests, under Wine with no display.
test-windows: windows
	$(call need,$(WINE_PACKAGES))
	cmake --build $(BUILD_WINDOWS) -j $(JOBS)
	cd $(BUILD_WINDOWS) && ctest --output-on-failure -j $(JOBS)

# The zip a Windows user downloads: the program and its documents as text.
dist: windows
	$(call need,$(DIST_PACKAGES))
	rm -rf $(DIST)/quakepal && mkdir -p $(DIST)/quakepal
	x86_64-w64-mingw32-strip -o $(DIST)/quakepal/quakepal.exe $(BUILD_WINDOWS)/quakepal.exe
	sed 's/$$/\r/' docs/WINDOWS.md > $(DIST)/quakepal/README.txt
	sed 's/$$/\r/' docs/FIDELITY.md > $(DIST)/quakepal/FIDELITY.txt
	@for page in $$(ls docs/*.1 2>/dev/null); do \
	  name=$$(basename $$page .1 | tr a-z A-Z); \
	  groff -man -Tascii -P-c -P-b -P-u $$page | sed 's/$$/\r/' > $(DIST)/quakepal/$$name.TXT || exit 1; \
	done
	rm -f $(DIST)/quakepal.zip
	cd $(DIST) && zip -q -r -X quakepal.zip quakepal
	@echo "packed $(DIST)/quakepal.zip:"; unzip -l $(DIST)/quakepal.zip
	bash tests/package/dist_test.sh $(DIST)/quakepal.zip

bench:
	$(call need,$(BUILD_PACKAGES) $(BENCH_PACKAGES))
	$(MAKE) --no-print-directory build
	cmake --build $(BUILD) -j $(JOBS) --target $$(cd bench && ls *.cpp 2>/dev/null | sed 's/\.cpp$$//')
	@for b in $$(cd bench && ls *.cpp 2>/dev/null | sed 's/\.cpp$$//'); do \
	  echo "== $$b"; $(BUILD)/$$b || exit 1; done

fuzz:
	$(call need,$(BUILD_PACKAGES) $(FUZZ_PACKAGES))
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQP_FUZZ=ON -DQP_TESTS=OFF -DQP_WERROR=$(WERROR) >/dev/null
	cmake --build $(BUILD_FUZZ) -j $(JOBS)
	mkdir -p $(BUILD_FUZZ)/corpus/fuzz_wad
	$(BUILD_FUZZ)/make_wad_seeds $(BUILD_FUZZ)/corpus/fuzz_wad
	@for f in $$(cd fuzz && ls *.cpp 2>/dev/null | sed 's/\.cpp$$//'); do \
	  mkdir -p $(BUILD_FUZZ)/corpus/$$f; \
	  seeds=; [ -d fuzz/corpus/$$f ] && seeds=fuzz/corpus/$$f; \
	  echo "== $$f ($(FUZZ_SECONDS) s)"; \
	  $(BUILD_FUZZ)/$$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    $(BUILD_FUZZ)/corpus/$$f $$seeds 2>&1 | grep -E 'stat::number_of_executed_units|ERROR|SUMMARY|crash' ; \
	  test $${PIPESTATUS[0]} -eq 0 || exit 1; \
	done

# The house style (.clang-format) applied to the named files, or to every
# C++ source: `make format FILES=src/console/renderer.cpp`.
format:
	$(call need,$(FORMAT_PACKAGES))
	clang-format -i $(or $(FILES),$(CXX_SOURCES))

# Fails, naming file and line, where a source is not in the house style.
format-check:
	$(call need,$(FORMAT_PACKAGES))
	@echo "clang-format --dry-run -Werror: $(words $(CXX_SOURCES)) sources"
	@clang-format --dry-run -Werror $(CXX_SOURCES)

# The checks of .clang-tidy over the program's sources (or FILES), in
# parallel; a finding fails (.clang-tidy makes every check an error). src/
# is read with the plain build's compile commands, src/platform/windows/
# with the Windows build's, by clang as a MinGW compiler (its target and
# MinGW's C++ headers).
lint:
	$(call need,$(BUILD_PACKAGES) $(LINT_PACKAGES))
	cmake -S . -B $(BUILD) -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	set -o pipefail; run-clang-tidy -quiet -p $(BUILD) -j $(JOBS) $(or $(FILES),'$(CURDIR)/src/') 2>&1 | $(LINT_REPORT)
	$(CONFIGURE_WINDOWS) -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	set -o pipefail; run-clang-tidy -quiet -p $(BUILD_WINDOWS) -j $(JOBS) -extra-arg=--target=x86_64-w64-mingw32 \
	  -extra-arg=-Wno-unknown-warning-option \
	  $$(echo | $(MINGW_CXX) -E -x c++ - -v 2>&1 | sed -n 's|^ \(/.*/c++.*\)|-extra-arg=-isystem\1|p') \
	  $(or $(FILES),'$(CURDIR)/src/platform/windows/') 2>&1 | $(LINT_REPORT)

# The binary, the man page, the bash completion and the notes under PREFIX
# (DESTDIR in front, for staging), as `make build` made them: installing
# neither installs packages nor builds, so `sudo make install` writes
# nothing but the installed files. The program is installed stripped, as
# the Debian package has it: the build's debug information is ten times
# the program. install-debug installs it with that information, for a
# developer who debugs the installed program. uninstall removes what the
# last install put.
install: installable
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

install-debug: installable
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

.PHONY: installable
installable:
	@if [ ! -x $(BUILD)/quakepal ] || [ ! -f $(BUILD)/cmake_install.cmake ]; then \
	  echo "nothing to install: $(BUILD)/quakepal is not built; run \`make build\` first" >&2; \
	  exit 1; \
	fi

uninstall:
	DESTDIR="$(DESTDIR)" cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P cmake/uninstall.cmake

# A Debian package of the program in $(BUILD)/.
deb: build
	$(call need,dpkg-dev)
	cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/quakepal_*.deb

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_FUZZ) $(BUILD_WINDOWS) $(DIST)

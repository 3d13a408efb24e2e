# Convenience targets over the CMake build. `make demo` and `make test` are
# all a fresh checkout needs; only `make test` needs GoogleTest.

# The build's own make says nothing of the folders it enters.
MAKEFLAGS += --no-print-directory

BUILD_DIR  ?= build
BUILD_TYPE ?= Release
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX     ?= /usr/local
DESTDIR    ?=

.PHONY: all configure build demo test test-sanitize bench fuzz install uninstall package clean \
        windows test-windows package-windows mingw-w64-check wine-check

all: build

configure:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD_DIR) --parallel $(JOBS)

# Builds the program alone (not the tests) and runs it on the bundled
# tripeptide, the names given as arguments.
demo: configure
	cmake --build $(BUILD_DIR) --parallel $(JOBS) --target xyzlabel
	@printf '\n$$ $(BUILD_DIR)/xyzlabel examples/tripeptide $(BUILD_DIR)/tripeptide.lab\n'
	@./$(BUILD_DIR)/xyzlabel examples/tripeptide $(BUILD_DIR)/tripeptide.lab
	@printf '$$ cat $(BUILD_DIR)/tripeptide.lab\n'
	@cat $(BUILD_DIR)/tripeptide.lab

# Quiet on success (tests/run_tests.sh): a line per test program, a line per
# reason that tests were skipped for, every failed test in full; CTest's
# whole report in BUILD_DIR/test.log.
test: build
	@if [ -e $(BUILD_DIR)/googletest_missing ]; then \
	    echo "make test needs GoogleTest, which CMake did not find." >&2; \
	    echo "Install it (Debian, Ubuntu, as root: apt-get install libgtest-dev) and run make test again." >&2; \
	    exit 1; \
	fi
	@bash tests/run_tests.sh ctest $(BUILD_DIR) $(JOBS)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# the program run by the end-to-end tests included: any report (leaks too)
# stops the run that made it and fails its test.
test-sanitize:
	ASAN_OPTIONS=detect_leaks=1:strict_init_order=1 UBSAN_OPTIONS=print_stacktrace=1 \
	$(MAKE) test BUILD_DIR=build-sanitize BUILD_TYPE=RelWithDebInfo \
	    CMAKE_ARGS='-DXYZLABEL_SANITIZE=ON $(CMAKE_ARGS)'

# The whole suite with the SSE2 fast paths compiled out, so that their bytewise
# twins (what runs where SSE2 is missing) pass every test too, and with zlib
# in place of ISA-L, as where ISA-L's assembly does not build.
.PHONY: test-portable
test-portable:
	$(MAKE) test BUILD_DIR=build-portable \
	    CMAKE_ARGS='-DCMAKE_CXX_FLAGS=-U__SSE2__ -DXYZLABEL_GZIP_LIBRARY=zlib $(CMAKE_ARGS)'

# The program against its floor (bench/floor_copy.h: both inputs read and an
# output of the listing's size written, with memcpy alone) on generated
# molecules of BENCH_ATOMS atoms, on /dev/shm: BENCH_ROUNDS interleaved
# rounds, medians, ranges, ratios and peak memory; and, in the same rounds,
# a trajectory of the same atom lines in BENCH_FRAMES frames (at 4M atoms,
# 100 frames of 40,000), its time per atom beside the single frame's.
# Builds in build-bench; not part of `make test`. The 40M-atom molecule and
# its trajectory take 12 GB of room. At the sizes up to BENCH_GZIP_ATOMS
# (4M) both inputs are also gzipped, and the listing from them is timed in
# the same rounds beside `igzip -dc` and `gzip -dc` of both inputs, with the
# listing written compressed.
BENCH_ATOMS  ?= 400000,4000000,40000000
BENCH_ROUNDS ?= 9
BENCH_FRAMES ?= 100
BENCH_GZIP_ATOMS ?= 4000000
# More options for bench/run_bench.py, e.g. BENCH_ARGS='--also before=old/xyzlabel'.
BENCH_ARGS   ?=
BENCH_CMAKE = cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DXYZLABEL_BUILD_BENCH=ON \
    -DXYZLABEL_BUILD_TESTS=OFF $(CMAKE_ARGS)
BENCH_TOOLS = --program build-bench/xyzlabel --floor build-bench/bench/floor_copy \
    --generator build-bench/bench/make_molecule

.PHONY: bench-build bench-micro bench-callgrind bench-windows
bench-build:
	bench/install_deps.sh
	$(BENCH_CMAKE)
	cmake --build build-bench --parallel $(JOBS)

bench: bench-build
	python3 bench/run_bench.py $(BENCH_TOOLS) --atoms $(BENCH_ATOMS) --rounds $(BENCH_ROUNDS) \
	    --frames $(BENCH_FRAMES) --gzip-atoms $(BENCH_GZIP_ATOMS) $(BENCH_ARGS)

# Instructions per atom of the program and of the floor under callgrind, on
# 400,000 atoms; the profiles stay in build-bench/callgrind for
# callgrind_annotate.
bench-callgrind: bench-build
	python3 bench/run_bench.py $(BENCH_TOOLS) --atoms 400000 --callgrind --frames $(BENCH_FRAMES) \
	    --profile-dir build-bench/callgrind $(BENCH_ARGS)

# The microbenchmarks of the line operations (Google Benchmark).
bench-micro: bench-build
	build-bench/bench/line_ops_bench --benchmark_min_time=0.5

# The Windows program under Wine against the floor that also turns LF into
# CR LF (floor_copy --crlf), both cross-built into build-windows-bench; the
# molecules come from the native generator. Wine gets a prefix of its own.
BENCH_WINDOWS_ATOMS ?= 400000,4000000
BENCH_WINDOWS_DIR = build-windows-bench
BENCH_WINE_ENV = WINEPREFIX="$(abspath $(BENCH_WINDOWS_DIR))/wine" WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml="

bench-windows: bench-build
	cmake -S . -B $(BENCH_WINDOWS_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DXYZLABEL_BUILD_BENCH=ON -DXYZLABEL_BUILD_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(BENCH_WINDOWS_DIR) --parallel $(JOBS)
	mkdir -p "$(BENCH_WINDOWS_DIR)/wine"
	$(BENCH_WINE_ENV) wineserver -p || true   # fails only when it runs already
	$(BENCH_WINE_ENV) wineboot -i >/dev/null 2>&1
	status=0; $(BENCH_WINE_ENV) python3 bench/run_bench.py --wine wine \
	    --program $(BENCH_WINDOWS_DIR)/xyzlabel.exe --floor $(BENCH_WINDOWS_DIR)/bench/floor_copy.exe \
	    --generator build-bench/bench/make_molecule --atoms $(BENCH_WINDOWS_ATOMS) \
	    --rounds $(BENCH_ROUNDS) --gzip-atoms $(BENCH_GZIP_ATOMS) $(BENCH_ARGS) || status=$$?; \
	$(BENCH_WINE_ENV) wineserver -k; exit $$status

# libFuzzer targets, built with clang: build-fuzz/fuzz/pdb_scanner_fuzz and
# build-fuzz/fuzz/merge_fuzz.
fuzz:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	    -DXYZLABEL_BUILD_FUZZ=ON -DXYZLABEL_BUILD_TESTS=OFF $(CMAKE_ARGS)
	cmake --build build-fuzz --parallel $(JOBS)

# Runs each fuzz target for FUZZ_SECONDS (60) from the seed corpus; fails on
# any finding.
FUZZ_SECONDS ?= 60
.PHONY: fuzz-run
fuzz-run: fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run_fuzz.sh

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# Removes the files that the last `make install` from BUILD_DIR put under
# DESTDIR and PREFIX, as CMake listed them in BUILD_DIR/install_manifest.txt
# (cmake/uninstall.cmake).
uninstall:
	DESTDIR="$(DESTDIR)" cmake -DMANIFEST="$(BUILD_DIR)/install_manifest.txt" -DPREFIX="$(PREFIX)" \
	    -P cmake/uninstall.cmake

package: build
	cd $(BUILD_DIR) && cpack -G DEB && cpack -G TGZ

# Windows, cross-built with MinGW-w64 (Debian package mingw-w64) into
# build-windows: a static xyzlabel.exe that needs only system DLLs.
# The toolchain file is named by its full path: the first configure stores
# that path in the cache, and a later one given another spelling of it (such
# as test-windows after package-windows) would see a new value, which a
# configured folder no longer reads, and warn that it went unused.
WINDOWS_DIR ?= build-windows
WINDOWS_CMAKE = cmake -S . -B $(WINDOWS_DIR) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake \
    -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS)

# Without the cross-compiler (or Wine, for the tests), say what to install
# rather than let CMake fail on the toolchain.
mingw-w64-check:
	@if ! command -v x86_64-w64-mingw32-g++-posix > /dev/null 2>&1 && \
	    ! command -v x86_64-w64-mingw32-g++ > /dev/null 2>&1; then \
	    echo "The Windows program is cross-built with MinGW-w64, which is not installed." >&2; \
	    echo "Install it (Debian, Ubuntu, as root: apt-get install mingw-w64) and run make again." >&2; \
	    exit 1; \
	fi

wine-check:
	@if ! command -v wine > /dev/null 2>&1; then \
	    echo "make test-windows runs the tests under Wine, which is not installed." >&2; \
	    echo "Install it (Debian, Ubuntu, as root: apt-get install wine wine64) and run make test-windows again." >&2; \
	    exit 1; \
	fi

windows: mingw-w64-check
	$(WINDOWS_CMAKE) -DXYZLABEL_BUILD_TESTS=OFF
	cmake --build $(WINDOWS_DIR) --parallel $(JOBS)

# The whole CTest suite under Wine (Debian packages wine, wine64), with
# GoogleTest built from /usr/src/googletest by the same toolchain. Wine gets a
# prefix of its own in the build folder; its server is started first (or
# kept when it runs already) and stopped at the end. A test that fails is run
# once more before it counts as failed: Wine itself fails a start now and then.
WINE_ENV = WINEPREFIX="$(abspath $(WINDOWS_DIR))/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

test-windows: mingw-w64-check wine-check
	$(WINDOWS_CMAKE) -DXYZLABEL_BUILD_TESTS=ON
	cmake --build $(WINDOWS_DIR) --parallel $(JOBS)
	mkdir -p "$(WINDOWS_DIR)/wine"
	$(WINE_ENV) wineserver -p || true   # fails only when it runs already
	$(WINE_ENV) wineboot -i >/dev/null 2>&1
	status=0; $(WINE_ENV) bash tests/run_tests.sh ctest $(WINDOWS_DIR) $(JOBS) \
	    --repeat until-pass:2 || status=$$?; \
	$(WINE_ENV) wineserver -k; exit $$status

# xyzlabel-<version>-win64.zip: the program, the README, the example and
# the licence.
package-windows: windows
	cd $(WINDOWS_DIR) && cpack -G ZIP

clean:
	rm -rf build build-*

# Convenience targets over the CMake build. `make demo` and `make test` are
# all a fresh checkout needs.

BUILD_DIR  ?= build
BUILD_TYPE ?= Release
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX     ?= /usr/local
DESTDIR    ?=

.PHONY: all build demo test test-sanitize bench fuzz install package clean

all: build

build:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS)
	cmake --build $(BUILD_DIR) --parallel $(JOBS)

# Runs the program on the bundled tripeptide, answering its two prompts.
demo: build
	@printf '%s\n' "$$ printf 'examples/tripeptide\\n$(BUILD_DIR)/tripeptide.lab\\n' | $(BUILD_DIR)/xyzlabel"
	@printf 'examples/tripeptide\n$(BUILD_DIR)/tripeptide.lab\n' | ./$(BUILD_DIR)/xyzlabel
	@printf '\n\n$$ cat $(BUILD_DIR)/tripeptide.lab\n'
	@cat $(BUILD_DIR)/tripeptide.lab

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure --parallel $(JOBS)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	$(MAKE) test BUILD_DIR=build-sanitize BUILD_TYPE=RelWithDebInfo \
	    CMAKE_ARGS='-DXYZLABEL_SANITIZE=ON $(CMAKE_ARGS)'

# Throughput against paste and cat on a generated molecule (ATOMS atoms).
bench:
	bench/run_bench.sh

# libFuzzer targets, built with clang.
fuzz:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	    -DXYZLABEL_BUILD_FUZZ=ON -DXYZLABEL_BUILD_TESTS=OFF $(CMAKE_ARGS)
	cmake --build build-fuzz --parallel $(JOBS)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

package: build
	cd $(BUILD_DIR) && cpack -G DEB && cpack -G TGZ

clean:
	rm -rf build build-*

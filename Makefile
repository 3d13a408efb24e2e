# Convenience targets over the CMake build. `make demo` and `make test` are
# all a fresh checkout needs.

BUILD_DIR  ?= build
BUILD_TYPE ?= Release
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX     ?= /usr/local
DESTDIR    ?=

.PHONY: all build demo test test-sanitize bench fuzz fuzz-run install package clean

all: build

build:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS)
	cmake --build $(BUILD_DIR) --parallel $(JOBS)

# Runs the program on the bundled tripeptide, answering its two prompts.
demo: build
	@printf 'examples/tripeptide\n$(BUILD_DIR)/tripeptide.lab\n' | ./$(BUILD_DIR)/xyzlabel
	@printf '\n\n'
	@cat $(BUILD_DIR)/tripeptide.lab

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure --parallel $(JOBS)

clean:
	rm -rf build build-*

# ZNDRX: `make` builds, `make test` sets the machine up, builds and runs every test,
# `make demo` runs the loader on the stand-in game, `make fuzz` runs the fuzzers longer,
# `make dist` makes the release zip, `make pictures` the README's pictures, `make sweep` cuts the
# loader at every write step.
BUILD  := build
STAGE  := $(abspath $(BUILD))
JOBS   ?= $(shell nproc)
FUZZ_SECONDS ?= 600

.PHONY: all build win32 host release test demo fuzz bench bootstrap clean dist pictures sweep

all: build

bootstrap:
	@scripts/bootstrap

build: win32 host

$(BUILD)/win32/Makefile:
	cmake -S . -B $(BUILD)/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZNDRX_STAGE=$(STAGE) >/dev/null

$(BUILD)/host/Makefile:
	cmake -S . -B $(BUILD)/host -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZNDRX_STAGE=$(STAGE) >/dev/null

# The host build again, optimised and without sanitizers: what the host benchmarks measure.
$(BUILD)/release/Makefile:
	cmake -S . -B $(BUILD)/release -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=Release -DZNDRX_SANITIZE=OFF -DZNDRX_STAGE=$(abspath $(BUILD)/release/stage) >/dev/null

win32: $(BUILD)/win32/Makefile
	cmake --build $(BUILD)/win32 -j $(JOBS)

host: $(BUILD)/host/Makefile
	cmake --build $(BUILD)/host -j $(JOBS)

release: $(BUILD)/release/Makefile
	cmake --build $(BUILD)/release -j $(JOBS)

test: bootstrap build
	scripts/bench sh -c 'ctest --test-dir $(BUILD)/host --output-on-failure -LE "bench|fuzz-long" -j $(JOBS) && \
	  ctest --test-dir $(BUILD)/win32 --output-on-failure -LE "bench|sweep" -j $(JOBS)'

# The whole sweep of every write step (make test runs a sample of it).
sweep: build
	scripts/bench ctest --test-dir $(BUILD)/win32 -L sweep --output-on-failure

demo: bootstrap build
	scripts/bench python3 tests/e2e/demo.py $(BUILD)/demo

fuzz: build
	cd $(BUILD)/host && FUZZ_SECONDS=$(FUZZ_SECONDS) ctest -L fuzz-long --output-on-failure

bench: bootstrap build release
	scripts/bench sh -c 'ctest --test-dir $(BUILD)/release -L bench -V; ctest --test-dir $(BUILD)/win32 -L bench -V'

# The release a player downloads: build/dist/zndrx-<version>-win32.zip and its SHA-256 file
# (the same commit gives the same zip).
dist: win32
	scripts/dist $(BUILD)

# The README's pictures, captured from the real zndrx.exe under Wine with Direct3D, scaled
# down into docs/pictures/ (committed: make them again when what they show changes).
pictures: bootstrap build
	ZNDRX_STAGE=$(STAGE) ZNDRX_TOP=$(CURDIR) ZNDRX_E2E_WORK=$(STAGE)/pictures-work \
	  scripts/bench python3 tests/e2e/pictures.py docs/pictures

clean:
	rm -rf $(BUILD)

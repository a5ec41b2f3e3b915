# The commands of the README: `make run` and `make test`, and the checks CI runs after them,
# `make tsan` and `make fuzz`.  All install what is missing.
JOBS ?= $(shell nproc)
ASAN_DIR := build/asan
REL_DIR := build/release
TSAN_DIR := build/tsan
FUZZ_DIR := build/fuzz
# Labels whose tests run under ThreadSanitizer: where threads or processes meet.
TSAN_LABELS ?= platform locks multiuser sqlselect sqljoin sqlexpr query dataset
# Seconds each fuzz target runs in `make fuzz`, and how many run at a time.
FUZZ_SECONDS ?= 20
FUZZ_JOBS ?= 2
# Extra CMake settings of the sanitizer build of `make test` (CI passes lighter debug information).
# Its libraries are shared: some three hundred test programs each linking the whole engine
# statically came to 16 GB under the sanitizers, about 2 GB this way.
ASAN_CMAKE_ARGS ?=
# Every build compiles through ccache: a clean checkout of the same sources (CI's fresh clone, a
# second work tree) then takes its objects from the machine's cache instead of compiling them
# again.  Paths are hashed relative to the checkout and the compile's folder is left out, so a
# clone in another folder hits what this one stored.
# The precompiled headers (100-200 MB each) are made again by every fresh build: the sloppiness
# lets objects that include one hit the cache, and the inode cache hashes each such header once
# instead of once for every one of the hundreds of objects that include it.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_INODECACHE := 1
LAUNCHER_ARGS := -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
# The working folder of `make run`: its app_path.txt names the data folder (made there as data/
# at the first start).
RUN_DIR ?= run

empty :=
space := $(empty) $(empty)
TSAN_LABEL_REGEX := ^($(subst $(space),|,$(strip $(TSAN_LABELS))))$$

.PHONY: deps run test test-build tsan tsan-build fuzz fuzz-build bench build clean

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(REL_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSDB_BUILD_TESTS=OFF $(LAUNCHER_ARGS) >/dev/null
	cmake --build $(REL_DIR) -j $(JOBS)

run: build
	mkdir -p "$(RUN_DIR)"
	cd "$(RUN_DIR)" && "$(abspath $(REL_DIR))/app/main/club"

test: test-build
	cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS)

test-build: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSDB_SANITIZE=ON -DSDB_SHARED_LIBS=ON \
	  $(LAUNCHER_ARGS) $(ASAN_CMAKE_ARGS) >/dev/null
	cmake --build $(ASAN_DIR) -j $(JOBS)

# ThreadSanitizer over the labels in TSAN_LABELS; any report fails the test that made it.
tsan: tsan-build
	cd $(TSAN_DIR) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --output-on-failure -j $(JOBS) -L '$(TSAN_LABEL_REGEX)'

tsan-build: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSDB_TSAN=ON \
	  -DSDB_TSAN_LABELS="$(subst $(space),;,$(strip $(TSAN_LABELS)))" $(LAUNCHER_ARGS) >/dev/null
	cmake --build $(TSAN_DIR) -j $(JOBS) --target tsan_tests

# libFuzzer targets built with clang; each runs FUZZ_SECONDS (see README for longer runs).
fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSDB_FUZZ=ON $(LAUNCHER_ARGS) >/dev/null
	cmake --build $(FUZZ_DIR) -j $(JOBS)

fuzz: fuzz-build
	FUZZ_JOBS=$(FUZZ_JOBS) bash scripts/run-fuzzers.sh $(FUZZ_SECONDS)

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSDB_BUILD_TESTS=OFF -DSDB_BUILD_BENCH=ON $(LAUNCHER_ARGS) >/dev/null
	cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bench/*_bench; do [ -x "$$b" ] && "$$b" || exit 1; done

clean:
	rm -rf build

# The two commands of the README: `make run` and `make test`.  Both install what is missing.
JOBS ?= $(shell nproc)
ASAN_DIR := build/asan
REL_DIR := build/release

.PHONY: deps run test bench build clean

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(REL_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSDB_BUILD_TESTS=OFF >/dev/null
	cmake --build $(REL_DIR) -j $(JOBS)

run: build
	./$(REL_DIR)/engine/tools/sdbcheck

test: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSDB_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSDB_BUILD_TESTS=OFF -DSDB_BUILD_BENCH=ON >/dev/null
	cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bench/*_bench; do [ -x "$$b" ] && "$$b" || exit 1; done

clean:
	rm -rf build

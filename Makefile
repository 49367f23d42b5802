# The two commands of the README: `make run` and `make test`.
# Everything else here is for developers.
.PHONY: setup build test asan-test bench fuzz run clean

setup:
	@scripts/setup

build: setup
	@cmake --preset default >/dev/null
	@cmake --build --preset default

test: build
	@ctest --preset default

asan-test: setup
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan
	@ctest --preset asan

# Benchmarks are built with the default preset but never run by `make test`.
# BENCH_FILTER narrows them, e.g. make bench BENCH_FILTER=CellStore
bench: build
	@scripts/bench "$(BENCH_FILTER)"

fuzz: setup
	@if [ -x scripts/fuzz ]; then scripts/fuzz; else echo "no fuzz targets yet"; fi

run: build
	@if [ -x build/default/src/vantorix ]; then build/default/src/vantorix; \
	else echo "The Vantorix application is not built yet: only its libraries and their tests exist so far."; fi

clean:
	rm -rf build

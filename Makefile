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

# Needs a display (DISPLAY or WAYLAND_DISPLAY); on a machine without one:
#   xvfb-run -a -s "-screen 0 1280x800x24" make run
run: build
	@build/default/src/vantorix

clean:
	rm -rf build

# The two commands of the README: `make run` and `make test`.
# Everything else here is for developers.
.PHONY: setup configure build test asan-configure asan-build asan-test bench fuzz run clean

setup:
	@scripts/setup

configure: setup
	@cmake --preset default >/dev/null

build: configure
	@scripts/build default

# As many tests at once as the machine has cores (the preset's 8 is CI's).
# The tests run in a home folder of their own, so that the settings, recent
# projects and credentials of whoever runs them neither reach them nor are
# changed by them.
test: build
	@home=$$(mktemp -d) && HOME=$$home ctest --preset default -j "$$(nproc)"; rc=$$?; rm -rf "$$home"; exit $$rc

asan-configure: setup
	@cmake --preset asan >/dev/null

asan-build: asan-configure
	@scripts/build asan

asan-test: asan-build
	@home=$$(mktemp -d) && HOME=$$home ctest --preset asan; rc=$$?; rm -rf "$$home"; exit $$rc

# Benchmarks are built only when asked for (they are not needed by `make
# test`), into the default build. BENCH_FILTER narrows the run, e.g.
#   make bench BENCH_FILTER=CellStore
bench: configure
	@cmake --preset default -DVANTORIX_BENCHMARKS=ON >/dev/null
	@scripts/build default
	@scripts/bench "$(BENCH_FILTER)"

fuzz: setup
	@if [ -x scripts/fuzz ]; then scripts/fuzz; else echo "no fuzz targets yet"; fi

# Needs a display (DISPLAY or WAYLAND_DISPLAY); on a machine without one:
#   xvfb-run -a -s "-screen 0 1280x800x24" make run
run: build
	@build/default/src/vantorix

clean:
	rm -rf build

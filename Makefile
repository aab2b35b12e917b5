# The two commands: `make run` and `make test`. Each first installs what is
# missing (scripts/bootstrap), then configures and builds what it needs.
.PHONY: all bootstrap build build-linux build-windows build-asan build-tsan build-fuzz dist test test-tsan test-fuzz fuzz run clean

all: build

bootstrap:
	@scripts/bootstrap

# Only what the command-line host needs (no Wine, mingw, test libraries).
bootstrap-host:
	@scripts/bootstrap host

build/%/build.ninja: | bootstrap
	cmake --preset $*

build-linux: bootstrap build/linux/build.ninja
	cmake --build --preset linux

build-windows: bootstrap build/windows/build.ninja
	cmake --build --preset windows

build-asan: bootstrap build/linux-asan/build.ninja
	cmake --build --preset linux-asan

build-tsan: bootstrap build/linux-tsan/build.ninja
	cmake --build --preset linux-tsan

# Packing takes a few seconds, so every build also makes the MSI and the zip.
build: build-linux build-windows dist

# The MSI and the portable zip of the Windows build, in build/dist.
dist: build-windows
	cmake --build --preset windows --target dist

# Native suite under ASan+UBSan, Windows suite under Wine; first every fuzz
# target briefly (test-fuzz).
test: build build-asan test-fuzz
# The native suite under ThreadSanitizer too: races show only there.
test: build-tsan
	@scripts/run-tests linux-asan linux-tsan

# Native suite under ThreadSanitizer alone.
test-tsan: build-tsan
	ctest --preset linux-tsan -j 2

build-fuzz: bootstrap build/fuzz/build.ninja
	cmake --build --preset fuzz

# Each fuzz target for FUZZ_SECONDS (default 60) from fuzz/corpus, side by side.
fuzz: build-fuzz
	@scripts/run-fuzz $(or $(FUZZ_SECONDS),60)

# Every fuzz target for 20 s side by side from its corpus, with a fixed seed:
# an input that once broke a target is tried on every test run.
test-fuzz: build-fuzz
	@FUZZ_SEED=1 scripts/run-fuzz 20

# Builds only the command-line host and starts it: interactive search on the
# default drive. Arguments go through ARGS, e.g. make run ARGS='search foo'.
run: bootstrap-host
	@test -f build/linux/build.ninja || cmake --preset linux
	@cmake --build --preset linux --target kestrion_cli
	@./build/linux/kestrion $(ARGS)

clean:
	rm -rf build

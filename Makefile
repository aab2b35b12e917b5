# The two commands: `make run` and `make test`. Each first installs what is
# missing (scripts/bootstrap), then configures and builds both targets.
.PHONY: all bootstrap build build-linux build-windows test run clean

all: build

bootstrap:
	@scripts/bootstrap

build-linux: bootstrap
	@[ -f build/linux/build.ninja ] || cmake --preset linux
	cmake --build --preset linux

build-windows: bootstrap
	@[ -f build/windows/build.ninja ] || cmake --preset windows
	cmake --build --preset windows

build: build-linux build-windows

test: build
	@scripts/run-tests

run: build-linux
	@./build/linux/kestrion

clean:
	rm -rf build

# The two commands a newcomer needs: `make run` and `make test`.
BUILD ?= build
PORT ?=

.PHONY: run test build bench fuzz test-cpp test-asan test-ui test-e2e test-desktop clean

build:
	scripts/setup

run: build
	scripts/run $(PORT)

test: build
	scripts/test

test-cpp: build
	cd $(BUILD) && ctest --output-on-failure -j2

test-asan:
	BUILD_DIR=build-asan BUILD_TARGET=cw_tests CMAKE_ARGS="-DCANDLEWICK_SANITIZE=ON -DCANDLEWICK_GUI=OFF -DCMAKE_BUILD_TYPE=Debug" scripts/setup
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j2

bench: build
	scripts/bench

fuzz:
	scripts/fuzz $(SECONDS)

clean:
	rm -rf $(BUILD) build-asan build-fuzz

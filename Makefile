# The two commands a newcomer needs: `make run` and `make test`.
BUILD ?= build
PORT ?=
# Where `make install` puts the program: PREFIX=~/.local installs it for one user.
PREFIX ?= /usr/local

.PHONY: run test build bench fuzz test-cpp test-asan test-ui test-e2e test-desktop clean install uninstall package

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

# The files it installs and the record `make uninstall` reads: packaging/CMakeLists.txt.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	cmake -DPREFIX=$(PREFIX) -P packaging/uninstall.cmake

# $(BUILD)/candlewick_<version>_<arch>.deb
package: build
	cd $(BUILD) && cpack -G DEB

bench: build
	scripts/bench

fuzz:
	scripts/fuzz $(SECONDS)

clean:
	rm -rf $(BUILD) build-asan build-fuzz

# Range Day: the two commands a newcomer needs are `make play` and `make test`.
# Each installs the Debian packages listed in deps.txt that are missing, then builds.

.PHONY: play test sanitize bench deps build clean demo install package

PRESET ?= dev
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD = build/$(PRESET)

play: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	./tools/play.sh build/release/rangeday

test: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) -j $(JOBS)
	ctest --preset $(PRESET) -j $(JOBS)

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset sanitize -j $(JOBS)

bench: deps
	cmake --preset release -DRANGEDAY_BUILD_BENCH=ON
	cmake --build --preset release -j $(JOBS) --target rangeday_bench
	./build/release/bench/rangeday_bench

# The engine demo, headless, trace on standard output.
demo: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) -j $(JOBS) --target rangeday
	./$(BUILD)/rangeday --headless --scene Demo --script content/scripts/demo.txt --settings /tmp/rangeday-demo-settings.json

# Installs the release build under PREFIX (default /usr/local); DESTDIR stages it for packagers.
PREFIX ?= /usr/local
install: deps
	cmake --preset release -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build --preset release -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install build/release

# A Debian package of the release build: build/package/rangeday_VERSION_ARCH.deb.
package: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	cpack --config build/release/CPackConfig.cmake -B build/package

deps:
	@./tools/install-deps.sh deps.txt

clean:
	rm -rf build

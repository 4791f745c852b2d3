# Range Day: the two commands a newcomer needs are `make play` and `make test`.
# Each installs the Debian packages listed in deps.txt that are missing, then builds.

.PHONY: play test noexcept sanitize tsan fuzz bench deps build clean demo install package wasm-core

PRESET ?= dev
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
BUILD = build/$(PRESET)

play: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	./tools/play.sh build/release/rangeday

test: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) -j $(JOBS)
	ctest --preset $(PRESET) -j $(JOBS)

# The suite built without C++ exceptions and with the ad network answering on the main thread,
# as the WebAssembly build needs the game, and the mixer reading sound files on the calling thread
# (the command line parser in app/main.cpp alone keeps exceptions, SDL its audio thread).
noexcept: deps
	cmake --preset noexcept
	cmake --build --preset noexcept -j $(JOBS)
	ctest --preset noexcept -j $(JOBS)

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset sanitize -j $(JOBS)

# The tests of code that runs on more than one thread (the mixer and SDL's audio thread) under
# ThreadSanitizer.
tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --preset tsan -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS (60) seconds: `FUZZ_SECONDS=600 make fuzz` for longer.
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	./tools/fuzz.sh build/fuzz $(FUZZ_SECONDS)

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

# The game's core libraries cross-compiled to WebAssembly (wasm32-wasi), with the toolchain in
# deps-web.txt; docs/wasm.md lists what does not build there yet.
wasm-core:
	@./tools/install-deps.sh deps-web.txt
	cmake --preset wasm
	cmake --build --preset wasm -j $(JOBS)

deps:
	@./tools/install-deps.sh deps.txt

clean:
	rm -rf build

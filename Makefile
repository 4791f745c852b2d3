# Range Day: the two commands a newcomer needs are `make play` and `make test`.
# Each installs the Debian packages listed in deps.txt that are missing, then builds.

.PHONY: play test noexcept sanitize tsan fuzz bench deps build clean demo install package wasm-core wasm-test wasm-debris wasm-debris-build web web-serve web-test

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

# The game cross-compiled to WebAssembly (wasm32-wasi) with the toolchain tagged `web` in
# deps.txt: the core and the headless runner build/wasm/rangeday.wasm (docs/wasm.md).
wasm-core: wasm-debris-build
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) cmake --build --preset wasm -j $(JOBS)

# Every demo script through the native runner and the WebAssembly one: the same traces.
wasm-test: wasm-core deps
	cmake --preset $(PRESET)
	cmake --build $(BUILD) -j $(JOBS) --target rangeday
	./tests/wasm/determinism.sh $(BUILD)/rangeday

# The debris world's program run natively and under node: both must print the same poses.
wasm-debris: wasm-debris-build deps
	cmake --preset $(PRESET)
	cmake --build $(BUILD) -j $(JOBS) --target debris_smoke
	./tools/wasm-debris.sh $(BUILD)/tests/wasm/debris_smoke build/wasm/tests/wasm/debris_smoke.wasm

# The debris world for wasm32 first, with the rigid-body library built from Debian's source
# package (fetched once into build/third-party), so that it is built even while other sources
# of the core fail. The library's own build honours CMAKE_BUILD_PARALLEL_LEVEL.
wasm-debris-build:
	@./tools/install-deps.sh web
	./tools/bullet-source.sh
	cmake --preset wasm
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) cmake --build build/wasm -j $(JOBS) --target debris_smoke

# The game in a browser: build/web/ holds the static page, the game's module and its content.
# WEB_MODULE=standin builds the page around a stand-in module with the same exports instead
# (web/test/standin.cpp), to try the page while the core does not build for WebAssembly yet.
WEB_MODULE ?= game
WEB_NPM = build/npm/node_modules/.package-lock.json
WASI_CXX = clang++-16 --target=wasm32-wasi -nostdlibinc -isystem /usr/lib/llvm-16/include/wasm32-wasi/c++/v1 \
	-idirafter /usr/include/wasm32-wasi -fno-exceptions -fuse-ld=lld -std=c++20 -O2 -Wall -Wextra -Werror

web: $(WEB_NPM)
ifeq ($(WEB_MODULE),standin)
	mkdir -p build/web-standin
	$(WASI_CXX) -I. -mexec-model=reactor -Wl,--strip-all -o build/web-standin/rangeday.wasm web/test/standin.cpp
	node web/build.mjs --out build/web --module build/web-standin/rangeday.wasm \
		--shim build/npm/node_modules/@bjorn3/browser_wasi_shim/dist --content content
else
	$(MAKE) wasm-core
	cmake --build --preset wasm-web -j $(JOBS)
	node web/build.mjs --out build/web --module build/wasm/rangeday-web.wasm \
		--shim build/npm/node_modules/@bjorn3/browser_wasi_shim/dist --content content
endif

# The page's packages (the WASI shim it ships, the browser driver of its test), as locked.
$(WEB_NPM): web/package.json web/package-lock.json
	@./tools/install-deps.sh web
	mkdir -p build/npm
	cp web/package.json web/package-lock.json build/npm/
	cd build/npm && npm ci --no-audit --no-fund

# Serves build/web on 127.0.0.1 (PORT, default 8080) and prints the address.
PORT ?= 8080
web-serve:
	node web/serve.mjs build/web --port $(PORT)

# The page in headless Chromium, played through the DevTools protocol (web/test/); its
# pictures are compared with the native headless runner's (build/dev or build/ci). One file at a
# time: two browsers at once would slow each other past the first frame's bound.
web-test: $(WEB_NPM)
	node --test --test-concurrency=1 web/test/*.test.mjs

deps:
	@./tools/install-deps.sh

clean:
	rm -rf build

# Cross-compiling the game's core to WebAssembly (wasm32-wasi) with Debian's clang 16, its
# wasm32 libc++ and wasi-libc. Used by the wasm preset: the core and the headless runner
# (rangeday.wasm, run by tools/rangeday-wasi); the desktop, tests and bench are left out (SDL2
# and GoogleTest have no wasm build).
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})

set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_COMPILER clang++-16)
set(CMAKE_AR llvm-ar-16 CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib-16 CACHE FILEPATH "")
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)

# Debian's clang also searches /usr/include and /usr/local/include for this target, which would
# mix the host's C library into the build: search only libc++, clang's own headers, then
# wasi-libc. The host's headers a build needs (the JSON library) get folders of their own.
set(RANGEDAY_WASI_LIBCXX_INCLUDE /usr/lib/llvm-16/include/wasm32-wasi/c++/v1)
set(RANGEDAY_WASI_LIBC_INCLUDE /usr/include/wasm32-wasi)
set(CMAKE_CXX_FLAGS_INIT
    "-nostdlibinc -isystem ${RANGEDAY_WASI_LIBCXX_INCLUDE} -idirafter ${RANGEDAY_WASI_LIBC_INCLUDE} -fno-exceptions")
set(CMAKE_C_FLAGS_INIT "-nostdlibinc -idirafter ${RANGEDAY_WASI_LIBC_INCLUDE}")
# The compile flags above reach the link as well, where clang calls -nostdlibinc unused.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -Wno-unused-command-line-argument")

# Nothing of the host's libraries is usable here.
set(CMAKE_FIND_ROOT_PATH /usr/lib/wasm32-wasi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The compiler checks link a whole program; a static library is all the core needs.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(RANGEDAY_NO_EXCEPTIONS ON CACHE BOOL "")
set(RANGEDAY_NO_THREADS ON CACHE BOOL "")
set(RANGEDAY_BUILD_DESKTOP OFF CACHE BOOL "")
set(RANGEDAY_BUILD_TESTS OFF CACHE BOOL "")
set(RANGEDAY_BUILD_BENCH OFF CACHE BOOL "")
set(RANGEDAY_BUILD_RUNNER ON CACHE BOOL "")

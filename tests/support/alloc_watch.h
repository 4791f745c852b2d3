// Heap allocations seen by a test program's own global operator new, on any thread, while a test
// watches: how many, and the largest. Include this in exactly one source of a test program (it
// defines the replacement operators); its other sources define RD_ALLOC_WATCH_ELSEWHERE first.
// That source may define RD_ALLOC_WATCH_MALLOC first to see the C heap's malloc, calloc and
// realloc as well (what C and C++ libraries allocate by themselves; not under ThreadSanitizer,
// which keeps those). Left out under AddressSanitizer, which keeps the heap to
// itself: kAllocationsWatched is then false and nothing is seen.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define RD_WATCH_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RD_WATCH_ALLOCATIONS 0
#endif
#endif
#ifndef RD_WATCH_ALLOCATIONS
#define RD_WATCH_ALLOCATIONS 1
#endif

#if defined(__SANITIZE_THREAD__)
#define RD_WATCH_C_HEAP 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RD_WATCH_C_HEAP 0
#endif
#endif
#ifndef RD_WATCH_C_HEAP
#if defined(RD_ALLOC_WATCH_MALLOC) && defined(__GLIBC__) && RD_WATCH_ALLOCATIONS
#define RD_WATCH_C_HEAP 1
#else
#define RD_WATCH_C_HEAP 0
#endif
#endif

namespace rd::testing {

inline constexpr bool kAllocationsWatched = RD_WATCH_ALLOCATIONS != 0;

struct AllocationsSeen {
    long count = 0;
    std::size_t largest = 0;
};

namespace detail {
inline std::atomic<bool> watching{false};
inline std::atomic<long> count{0};
inline std::atomic<std::size_t> largest{0};
}  // namespace detail

/// Starts watching from nothing seen.
inline void startWatchingAllocations() {
    detail::count = 0;
    detail::largest = 0;
    detail::watching = true;
}
/// Stops watching; what was allocated since the start.
inline AllocationsSeen stopWatchingAllocations() {
    detail::watching = false;
    return {detail::count.load(), detail::largest.load()};
}

}  // namespace rd::testing

#if RD_WATCH_ALLOCATIONS && !defined(RD_ALLOC_WATCH_ELSEWHERE)
namespace {
void seen(std::size_t n) {
    using namespace rd::testing::detail;
    if (watching.load(std::memory_order_relaxed)) {
        count.fetch_add(1, std::memory_order_relaxed);
        std::size_t most = largest.load(std::memory_order_relaxed);
        while (n > most && !largest.compare_exchange_weak(most, n, std::memory_order_relaxed)) {
        }
    }
}
void* allocate(std::size_t n) {
    if (!RD_WATCH_C_HEAP) seen(n);  // else malloc sees it
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
#if __cpp_exceptions
    throw std::bad_alloc();
#else
    std::abort();  // what the library's own operator new does without exceptions
#endif
}
}  // namespace
// noinline: inlined replacements make g++ warn of mismatched new and delete at -O2.
[[gnu::noinline]] void* operator new(std::size_t n) { return allocate(n); }
[[gnu::noinline]] void* operator new[](std::size_t n) { return allocate(n); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#if RD_WATCH_C_HEAP
// glibc's own allocator under the names it exports for replacements; its free takes them back.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* malloc(std::size_t n) {
    seen(n);
    return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n) {
    seen(count * n);
    return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n) {
    seen(n);
    return __libc_realloc(p, n);
}
}
#endif
#endif

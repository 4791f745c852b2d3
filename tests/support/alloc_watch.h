// Heap allocations seen by a test program's own global operator new, on any thread, while a test
// watches: how many, and the largest. Include this in exactly one source of a test program (it
// defines the replacement operators); its other sources define RD_ALLOC_WATCH_ELSEWHERE first. Left out under AddressSanitizer, which keeps the heap to
// itself: kAllocationsWatched is then false and nothing is seen.
// A program that defines RD_ALLOC_WATCH_C first sees the C allocations as well (malloc and its
// family, replaced by glibc's own under the names it exports for this), so that what SDL and
// the other C libraries allocate counts; not under ThreadSanitizer, which keeps malloc to itself
// (kCAllocationsWatched is then false).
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
#define RD_WATCH_C_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RD_WATCH_C_ALLOCATIONS 0
#endif
#endif
#if !defined(RD_WATCH_C_ALLOCATIONS) && defined(RD_ALLOC_WATCH_C) && defined(__GLIBC__) && RD_WATCH_ALLOCATIONS
#define RD_WATCH_C_ALLOCATIONS 1
#endif
#ifndef RD_WATCH_C_ALLOCATIONS
#define RD_WATCH_C_ALLOCATIONS 0
#endif

namespace rd::testing {

inline constexpr bool kAllocationsWatched = RD_WATCH_ALLOCATIONS != 0;
inline constexpr bool kCAllocationsWatched = RD_WATCH_C_ALLOCATIONS != 0;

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
void seeAllocation(std::size_t n) {
    using namespace rd::testing::detail;
    if (watching.load(std::memory_order_relaxed)) {
        count.fetch_add(1, std::memory_order_relaxed);
        std::size_t seen = largest.load(std::memory_order_relaxed);
        while (n > seen && !largest.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
        }
    }
}
void* allocate(std::size_t n) {
    if (!RD_WATCH_C_ALLOCATIONS) seeAllocation(n);  // else malloc sees it
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
#if __cpp_exceptions
    throw std::bad_alloc();
#else
    std::abort();  // what the library's own operator new does without exceptions
#endif
}
}  // namespace
#if RD_WATCH_C_ALLOCATIONS
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
    seeAllocation(n);
    return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n) {
    seeAllocation(count * n);
    return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n) {
    if (n > 0) seeAllocation(n);
    return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
void* memalign(std::size_t alignment, std::size_t n) {
    seeAllocation(n);
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    void* p = memalign(alignment, n);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
}
#endif
// noinline: inlined replacements make g++ warn of mismatched new and delete at -O2.
[[gnu::noinline]] void* operator new(std::size_t n) { return allocate(n); }
[[gnu::noinline]] void* operator new[](std::size_t n) { return allocate(n); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

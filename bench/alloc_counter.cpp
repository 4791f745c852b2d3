#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> gCounting{false};
std::atomic<std::int64_t> gAllocations{0};
std::atomic<std::int64_t> gBytes{0};

void* allocate(std::size_t n) {
    if (gCounting.load(std::memory_order_relaxed)) {
        gAllocations.fetch_add(1, std::memory_order_relaxed);
        gBytes.fetch_add(static_cast<std::int64_t>(n), std::memory_order_relaxed);
    }
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
}  // namespace

namespace bench {

void startCounting() {
    gAllocations = 0;
    gBytes = 0;
    gCounting = true;
}

AllocCount stopCounting() {
    gCounting = false;
    return {gAllocations.load(), gBytes.load()};
}

}  // namespace bench

// noinline: inlined replacements make g++ warn of mismatched new and delete at -O2.
[[gnu::noinline]] void* operator new(std::size_t n) { return allocate(n); }
[[gnu::noinline]] void* operator new[](std::size_t n) { return allocate(n); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

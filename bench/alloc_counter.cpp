#include "alloc_counter.h"

#include <execinfo.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

// glibc's own allocator, under the names it exports for replacements like this one.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {
std::atomic<bool> gCounting{false};
std::atomic<std::int64_t> gAllocations{0};
std::atomic<std::int64_t> gBytes{0};
std::atomic<std::int64_t> gLive{0};

// RANGEDAY_ALLOC_BACKTRACES=N writes the stack of the first N allocations counted to stderr, to
// find where they come from (addresses resolved with addr2line, or by the symbols shown).
std::atomic<int> gBacktracesLeft{-1};
thread_local bool tTracing = false;

void traceOne(std::size_t n) {
    if (gBacktracesLeft.load(std::memory_order_relaxed) <= 0 || tTracing) return;
    if (gBacktracesLeft.fetch_sub(1) <= 0) return;
    tTracing = true;
    void* frames[32];
    const int depth = backtrace(frames, 32);
    char line[64];
    const int len = snprintf(line, sizeof line, "-- allocation of %zu bytes\n", n);
    if (write(2, line, static_cast<std::size_t>(len)) < 0) {}
    backtrace_symbols_fd(frames, depth, 2);
    tTracing = false;
}

// A place for a debugger's breakpoint: every allocation counted passes here.
[[gnu::noinline]] void countedOne(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    gBytes.fetch_add(static_cast<std::int64_t>(n), std::memory_order_relaxed);
    traceOne(n);
    asm volatile("");
}

void* counted(void* p, std::size_t n) {
    if (!p) return p;
    gLive.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    if (gCounting.load(std::memory_order_relaxed)) countedOne(n);
    return p;
}

void released(void* p) {
    if (p) gLive.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
}

void* allocate(std::size_t n) {
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
}  // namespace

namespace bench {

void startCounting() {
    if (gBacktracesLeft.load() < 0) {
        const char* n = std::getenv("RANGEDAY_ALLOC_BACKTRACES");
        void* warm[1];
        backtrace(warm, 1);  // loads the unwinder now, not inside an allocation
        gBacktracesLeft = n ? std::atoi(n) : 0;
    }
    gAllocations = 0;
    gBytes = 0;
    gCounting = true;
}

AllocCount stopCounting() {
    gCounting = false;
    return countSoFar();
}

AllocCount countSoFar() { return {gAllocations.load(), gBytes.load()}; }

std::int64_t liveBytes() { return gLive.load(); }

}  // namespace bench

extern "C" {
void* malloc(std::size_t n) { return counted(__libc_malloc(n), n); }
void* calloc(std::size_t count, std::size_t n) { return counted(__libc_calloc(count, n), count * n); }
void* realloc(void* p, std::size_t n) {
    if (!p) return malloc(n);
    if (n == 0) {  // glibc frees the block and returns null
        free(p);
        return nullptr;
    }
    const auto before = static_cast<std::int64_t>(malloc_usable_size(p));
    void* q = __libc_realloc(p, n);
    if (!q) return q;  // a failed realloc leaves the block as it was; a zero size freed it
    gLive.fetch_sub(before, std::memory_order_relaxed);
    return counted(q, n);
}
void free(void* p) {
    released(p);
    __libc_free(p);
}
void* memalign(std::size_t alignment, std::size_t n) { return counted(__libc_memalign(alignment, n), n); }
void* aligned_alloc(std::size_t alignment, std::size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    void* p = memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}

// noinline: inlined replacements make g++ warn of mismatched new and delete at -O2.
[[gnu::noinline]] void* operator new(std::size_t n) { return allocate(n); }
[[gnu::noinline]] void* operator new[](std::size_t n) { return allocate(n); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

// The largest single allocation since the last reset, so that a test can
// show that reading a record never allocates more than the record holds,
// whatever its fields claim. Replaces the global operator new: include it in
// exactly one source file of a test program.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

// GCC cannot see that the replaced new and delete belong together.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

inline std::atomic<std::size_t> g_largestAllocation{0};

void* operator new(std::size_t n) {
    std::size_t seen = g_largestAllocation.load(std::memory_order_relaxed);
    while (n > seen && !g_largestAllocation.compare_exchange_weak(seen, n)) {
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

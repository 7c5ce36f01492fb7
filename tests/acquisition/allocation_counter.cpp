// The test program's operator new, counting heap allocations so that a test
// can prove the block loop makes none. Kept apart from the tests themselves.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

std::atomic<long> g_allocations{0};
std::atomic<std::size_t> g_largestAllocation{0};
void* operator new(std::size_t n) {
    ++g_allocations;
    std::size_t seen = g_largestAllocation.load();
    while (n > seen && !g_largestAllocation.compare_exchange_weak(seen, n)) {}
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

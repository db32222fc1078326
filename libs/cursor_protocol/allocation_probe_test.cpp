// Replaces the global allocator of the test program to watch allocation sizes. Kept in its own
// file so that the compiler cannot pair these with inlined calls elsewhere.

#include <cstdlib>
#include <new>

#include "cursor_protocol/allocation_probe.h"

namespace cursor_protocol::testing {
std::atomic<bool> g_tracking{false};
std::atomic<std::size_t> g_largest{0};
}  // namespace cursor_protocol::testing

void* operator new(std::size_t size) {
    using namespace cursor_protocol::testing;
    if (g_tracking.load(std::memory_order_relaxed)) {
        std::size_t seen = g_largest.load(std::memory_order_relaxed);
        while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
        }
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

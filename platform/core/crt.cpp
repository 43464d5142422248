// The device C runtime's linear congruential generator: s = s * 214013 + 2531011, value (s >> 16) & 0x7FFF.
#include "platform/core/crt.h"

#include <atomic>
#include <cstdint>

namespace wce {
namespace {
std::atomic<std::uint32_t> g_state{1};
}

int CrtRand() {
    std::uint32_t s = g_state.load(std::memory_order_relaxed);
    std::uint32_t next;
    do {
        next = s * 214013u + 2531011u;
    } while (!g_state.compare_exchange_weak(s, next, std::memory_order_relaxed));
    return static_cast<int>((next >> 16) & 0x7FFF);
}

void CrtSrand(unsigned int seed) { g_state.store(seed, std::memory_order_relaxed); }

}  // namespace wce

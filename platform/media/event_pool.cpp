// The pool of event records (see event_pool.h).
#include "platform/media/event_pool.h"

#include <cstdint>
#include <mutex>

namespace wce::media {
namespace {

// Keeps event records in one array that lives as long as the process, and takes them back by
// address. A slot's stamp in takenAt tells both whether it is free and how old it is. Taking and
// returning change stamp, record and count under one mutex.
constexpr int kPoolSize = 1024;

struct Pool {
    std::mutex mu;
    CSRMediaEvent records[kPoolSize];
    std::uint64_t takenAt[kPoolSize] = {};  // 0: free; else the order it was handed out in
    std::uint64_t next = 1;
    int out = 0;
};

Pool& P() {
    static Pool* p = new Pool;  // never destroyed: a late message still finds readable memory
    return *p;
}

}  // namespace

CSRMediaEvent* TakeEvent(std::uint32_t type, std::uint32_t value) {
    Pool& p = P();
    std::lock_guard lk(p.mu);
    int pick = -1;
    for (int i = 0; i < kPoolSize; ++i) {
        if (p.takenAt[i] == 0) {
            pick = i;
            break;
        }
        // With no free slot the smallest stamp wins: of 7, 3 and 9, the slot stamped 3 is reused.
        if (pick < 0 || p.takenAt[i] < p.takenAt[pick]) pick = i;
    }
    if (p.takenAt[pick] == 0) ++p.out;
    p.takenAt[pick] = p.next++;
    p.records[pick] = CSRMediaEvent{type, value};
    return &p.records[pick];
}

bool GiveBackEvent(const void* record) {
    Pool& p = P();
    auto addr = reinterpret_cast<std::uintptr_t>(record);
    auto base = reinterpret_cast<std::uintptr_t>(&p.records[0]);
    // Only the number is compared, nothing is read through the pointer, and it must fall exactly
    // on a record's start.
    if (addr < base || addr >= base + sizeof p.records || (addr - base) % sizeof(CSRMediaEvent) != 0) return false;
    std::size_t i = (addr - base) / sizeof(CSRMediaEvent);
    std::lock_guard lk(p.mu);
    if (p.takenAt[i] == 0) return false;
    p.takenAt[i] = 0;
    --p.out;
    return true;
}

int EventsOut() {
    Pool& p = P();
    std::lock_guard lk(p.mu);
    return p.out;
}

}  // namespace wce::media

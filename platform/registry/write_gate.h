// The registry's write gate: every process of the root takes its writes in arrival order.
//
// SQLite lets one writer in at a time but makes the others sleep and retry, so under load a writer
// can lose again and again until its busy time-out ends. The gate queues writers first-come,
// first-served across processes; SQLite's lock is then taken by the one writer at the head.
//
// The gate lives in a small file of the root (<root>/.system/registry.gate) mapped by every process:
// a table of queue slots, each with its ticket, its owner (pid and process start time) and a futex
// word on which the owner sleeps until its turn. Changes to the table are made under a robust
// process-shared mutex (a process that dies holding it hands it to the next one; the table stays
// consistent at every step). The file is set up again when it belongs to an earlier boot, so
// nothing stale survives a restart. A waiter checks every 50 ms whether the writers
// ahead of it are still alive (reading /proc without the table's mutex held) and drops the slots of
// those that died, so a writer killed while waiting or writing never blocks the others. A writer that still has not had its turn after the
// busy time-out gives up its place and goes ahead on SQLite's own lock; so does every writer when
// the gate cannot be opened: the gate only ever orders writers, it never makes a write fail.
#pragma once

#include <atomic>
#include <cstdint>

namespace wce::reg::gate {

constexpr std::uint32_t kMagic = 0x54414752;  // "RGAT"
constexpr std::uint32_t kVersion = 1;
constexpr int kSlots = 128;

struct Slot {
    std::atomic<std::uint32_t> turn;  // 1 once this slot is at the head (futex word)
    std::int32_t pid;                 // 0: free
    std::uint64_t start;              // owner's process start time, against reused pids
    std::uint64_t ticket;             // order of arrival
    std::uint64_t reserved;
};
static_assert(sizeof(Slot) == 32);

struct Block {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t size;
    std::uint32_t reserved;
    char bootId[48];  // the boot the table belongs to: after a restart every slot is stale
    std::uint64_t nextTicket;
    std::uint64_t reserved2;
    alignas(8) unsigned char lock[64];  // pthread_mutex_t (robust, process-shared) guarding the table
    Slot slots[kSlots];
};
static_assert(sizeof(Block) == 144 + 32 * kSlots);

// A place in the gate, held from construction to destruction. Entered() tells whether the holder
// had its turn (false when it went ahead without the gate).
class Pass {
public:
    Pass();
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    bool Entered() const { return slot_ >= 0; }

private:
    int slot_ = -1;
};

// Slots in use (holder and waiters), for tests; -1 when the gate is not available.
int OccupiedSlots();

}  // namespace wce::reg::gate

// The registry's write gate: every process of the root takes its writes in arrival order.
//
// SQLite lets one writer in at a time but makes the others sleep and retry, so under load a writer
// can lose again and again until its busy time-out ends. The gate queues writers first-come,
// first-served across processes; SQLite's lock is then taken by the one writer at work.
//
// A value write is offered to the group: the writer leaves it in its queue slot, and whichever
// writer takes the head of the queue first (one already running, rather than the next in line
// woken and waiting for a processor) makes every offered write waiting in one transaction, in
// arrival order, up to the first writer that needs its own turn, and tells each its own result once
// it is committed. Any other write (new keys, deletes, a flush, a value too large for a slot) has
// the head to itself, in its place in the queue.
//
// The gate lives in a small file of the root (<root>/.system/registry.gate) mapped by every process:
// a table of queue slots, each with its ticket, its owner (pid and process start time), its offered
// write and a futex word on which the owner sleeps until it is told something. A writer takes a
// slot and its ticket, takes a free head and gives back a made slot by atomic swaps, so that
// writers that keep coming back while running cannot keep a sleeping one out; the rest (claiming a
// group, telling its writers, handing the head on, dropping the dead) is done under a robust
// process-shared mutex (a process that dies holding it hands it to the next one; the table stays
// consistent at every step). The file is set up again when it belongs to an earlier boot, so
// nothing stale survives a restart. A waiter checks every 50 ms whether the writers ahead of it, and
// the one at work, are still alive (reading the table and /proc without the mutex held) and drops
// the slots of those that died, so a writer killed while waiting or writing never blocks the
// others. The writes a dead writer was making for others go back to their owners' slots and are
// made again in the same order before any later one: a value write made twice in a row leaves the
// store as once. A writer whose write nobody has taken after the busy time-out gives up its place
// and goes ahead on SQLite's own lock; so does every writer when the gate cannot be opened: the
// gate only ever orders writers, it never makes a write fail. A write taken by a live writer is
// waited for.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wce::reg::gate {

constexpr std::uint32_t kMagic = 0x54414752;  // "RGAT"
constexpr std::uint32_t kVersion = 2;
constexpr int kSlots = 128;
constexpr std::size_t kPayload = 960;  // an offered write's name (UTF-16 units) and data

struct Slot {
    std::atomic<std::uint32_t> turn;  // what the owner is told (futex word)
    std::int32_t pid;                 // 0: free
    std::uint64_t start;              // owner's process start time, against reused pids
    std::uint64_t ticket;             // order of arrival
    std::uint64_t claim;              // ticket of the writer making this slot's write; 0: none
    std::uint32_t state;              // needs its own turn, offers a write, or done
    std::int32_t result;              // the offered write's ERROR_* code, once done
    std::int64_t key;                 // the offered write: key id, type, name and data lengths
    std::uint32_t type;
    std::uint32_t nameUnits;
    std::uint32_t dataBytes;
    std::uint32_t reserved;
    unsigned char payload[kPayload];
};
static_assert(sizeof(Slot) == 1024);

struct Block {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t size;
    std::uint32_t reserved;
    char bootId[48];  // the boot the table belongs to: after a restart every slot is stale
    std::uint64_t nextTicket;
    std::uint64_t atWork;  // ticket of the writer holding the head; 0: nobody (swapped, not locked)
    std::uint64_t reserved2[2];
    alignas(8) unsigned char lock[64];  // pthread_mutex_t (robust, process-shared) guarding the table
    Slot slots[kSlots];
};
static_assert(sizeof(Block) == 160 + 1024 * kSlots);

// An offered value write, as the writer at the head makes it.
struct Write {
    std::int64_t key = 0;
    std::uint32_t type = 0;
    std::u16string name;
    std::string data;
};

// Makes a group of writes in the order given, one result (ERROR_*) each; supplied by the store.
class Maker {
public:
    virtual void Make(const std::vector<Write>& group, std::vector<std::int32_t>& results) = 0;

protected:
    ~Maker() = default;
};

// Whether a value write of this size can be offered (otherwise it takes a turn of its own).
inline bool Fits(std::size_t nameUnits, std::size_t dataBytes) {
    return nameUnits <= kPayload / 2 && dataBytes <= kPayload - nameUnits * 2;
}

// A place in the gate, held from construction to destruction.
class Pass {
public:
    // A turn of its own: Entered() tells whether the holder had it (false when it went ahead
    // without the gate).
    Pass();
    // Offers a value write (it must Fit) and returns once it is made, by this writer, which then
    // makes the waiting writers' too with maker, or by another: Done() and Result(). Neither when
    // the gate could not have it made: the caller then writes alone.
    Pass(const Write& write, Maker& maker);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    bool Entered() const { return slot_ >= 0; }
    bool Done() const { return done_; }
    std::int32_t Result() const { return result_; }

private:
    bool Wait(bool offered, Maker* maker);
    bool MakeGroups(Maker& maker);

    int slot_ = -1;
    bool done_ = false;
    std::int32_t result_ = 0;
};

// Slots in use (holder and waiters), for tests; -1 when the gate is not available.
int OccupiedSlots();

}  // namespace wce::reg::gate

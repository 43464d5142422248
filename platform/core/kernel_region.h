// Layout of the kernel's shared-memory region (internal to platform/core).
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "platform/core/kernel.h"

namespace wce::kernel {

constexpr std::uint32_t kRegionMagic = 0x4855524Bu;  // "KRUH"
constexpr std::uint32_t kRegionVersion = 1;
constexpr int kMaxSlots = 4096;
constexpr int kMaxHolders = 16;
constexpr int kNameMax = MAX_PATH;
constexpr int kMaxProcs = 512;
constexpr int kMaxShares = 2048;

// One process's references to a slot.
struct Holder {
    std::int32_t pid;
    std::uint32_t count;
    std::uint64_t start;
};

// A named or unnamed synchronisation object or mapping.
struct Slot {
    SlotKind kind;
    std::uint32_t serial;
    std::uint32_t nameLen;
    char16_t name[kNameMax];
    Holder holders[kMaxHolders];
    // events
    std::uint32_t manualReset;
    std::uint32_t signaled;
    std::uint32_t eventData;
    // mutexes
    std::int32_t ownerPid;
    std::int32_t ownerTid;
    std::uint64_t ownerStart;
    std::uint32_t recursion;
    std::uint32_t abandoned;
    // semaphores
    std::int32_t semCount;
    std::int32_t semMax;
    // mappings
    std::uint64_t mapSize;
};

struct ProcSlot {
    std::uint32_t inUse;
    std::int32_t pid;
    std::int32_t parentPid;
    std::uint32_t exitCode;
    std::uint32_t exited;
    std::uint64_t start;
    std::uint64_t seq;  // allocation order, so the oldest dead entry is reused first
    char16_t exe[kNameMax];
};

struct ShareSlot {
    std::uint32_t inUse;
    std::int32_t pid;
    std::uint64_t start;
    std::uint64_t dev;
    std::uint64_t ino;
    std::uint32_t access;
    std::uint32_t share;
};

struct Region {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint64_t size;
    pthread_mutex_t lock;
    std::atomic<std::uint32_t> gen;
    std::atomic<std::uint32_t> waiters;
    std::int64_t clockOffset100ns;
    std::int32_t tzBiasMinutes;
    std::uint32_t nextSerial;
    std::uint64_t nextProcSeq;
    Slot slots[kMaxSlots];
    ProcSlot procs[kMaxProcs];
    ShareSlot shares[kMaxShares];
};

// The mapped region of this process's device root (created on first use).
Region* R();
// Host name of a mapping's shared-memory object.
std::string MappingShmName(int slot, std::uint32_t serial);
// Frees a slot whose last holder went away (called with the lock held).
void FreeSlotLocked(int index);
// Drops holders that died; frees the slot when none is left (lock held). Returns true if freed.
bool PruneSlotLocked(int index);

int SelfPid();
int SelfTid();

}  // namespace wce::kernel

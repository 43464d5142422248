// Layout of the kernel's shared-memory region (internal to platform/core).
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "platform/core/kernel.h"

namespace wce::kernel {

constexpr std::uint32_t kRegionMagic = 0x4855524Bu;  // "KRUH"
// Layout version; it is part of the host names of the region and of its mappings, so that programs
// of a build with another layout never open (or truncate) this build's objects, nor this build
// theirs. Version 1 named its region "/hu.<key>.kernel" with no version.
constexpr std::uint32_t kRegionVersion = 6;
constexpr int kMaxSlots = 4096;
constexpr int kNameMax = MAX_PATH;
constexpr int kMaxProcs = 512;
constexpr int kMaxShares = 2048;
constexpr int kHolderWords = kMaxProcs / 64;
constexpr int kMaxPostQueues = 2048;
// Slots the processes of one program may hold together (see ProcSlot::group); the rest stay for the
// other programs.
constexpr int kSlotQuotaPerProgram = kMaxSlots / 4;
// File-share entries the processes of one program may hold together.
constexpr int kShareQuotaPerProgram = kMaxShares / 4;
// With the table full, a creation looks for the objects of processes that died at most this often;
// in between it fails at once.
constexpr std::uint64_t kFullSweepIntervalNs = 100'000'000;

static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "wait words must be plain futex words");
static_assert(sizeof(WaitWord) == 12);

// A named or unnamed synchronisation object or mapping. Which processes hold it is kept in
// Region::holders; how many handles each has, in that process's own memory.
struct Slot {
    SlotKind kind;
    std::uint32_t serial;
    std::uint32_t nameLen;
    char16_t name[kNameMax];
    WaitWord wake;  // bumped at each change that may let a waiter through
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

constexpr std::uint32_t kExitedItself = 1;  // its own exit, TerminateProcess, the host's end of programs
constexpr std::uint32_t kExitedKilled = 2;  // a signal nobody of the device asked for

struct ProcSlot {
    std::uint32_t inUse;
    std::int32_t pid;
    std::int32_t parentPid;
    std::uint32_t exitCode;
    std::uint32_t exited;  // 0 running, kExitedItself, kExitedKilled
    std::uint32_t listed;  // a program of the device (not only a process that holds kernel objects)
    std::uint64_t start;
    std::uint64_t seq;  // allocation order, so the oldest dead entry is reused first
    // The program its quotas count against (0: not known yet): every process of one installed
    // executable shares one group; a program that runs from a file any program may write (a card,
    // the object store, a private image) counts with the program that started it when that one is
    // such a program too, so copies of a program under other names share its quotas.
    std::uint64_t group;
    std::int32_t groupIndex;  // its entry in Region::groups (-1: none)
    std::uint32_t inherits;   // a program of that second kind
    std::uint32_t slotHolds;  // slots whose holder bit it has
    std::uint32_t shares;     // file-share entries it holds
    char16_t exe[kNameMax];
};

// What the processes of one program hold together, kept as they take and give back, so that a quota
// check costs no walk of the tables.
struct GroupSlot {
    std::uint64_t key;       // ProcSlot::group; 0 while free
    std::uint32_t members;   // process-table entries in the group
    std::uint32_t slotHolds;
    std::uint32_t shares;
    std::uint32_t reserved;
};
static_assert(sizeof(GroupSlot) == 24);

struct ShareSlot {
    std::uint32_t inUse;
    std::int32_t pid;
    std::uint64_t start;
    std::uint64_t dev;
    std::uint64_t ino;
    std::uint32_t access;
    std::uint32_t share;
    std::int32_t proc;  // the holder's process-table entry (-1: none)
    std::uint32_t reserved;
};

// The unread posts of one thread's message queue (see post_quota.h). owner is pid << 32 | tid, 0
// while the entry is free; unread is changed by posters (up) and the thread (down) without the lock.
struct PostQueueSlot {
    std::atomic<std::uint64_t> owner;
    std::uint64_t start;  // the owner process's start time
    std::atomic<std::uint32_t> unread;
    std::uint32_t reserved;
};
static_assert(sizeof(PostQueueSlot) == 24);

struct Region {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint64_t size;
    std::uint64_t rootId;  // the device root's identity (<root>/.system/root.id) this region belongs to
    pthread_mutex_t lock;
    WaitWord others;  // woken for objects without a word of their own (processes, change notifications)
    WaitWord common;  // multi-object waits sleep here when the system has no vectored futex wait
    std::int64_t clockOffset100ns;
    std::int32_t tzBiasMinutes;
    std::uint32_t nextSerial;
    std::uint64_t nextProcSeq;
    Slot slots[kMaxSlots];
    // Bit p of holders[s] is set while process-table entry p holds slot s.
    std::uint64_t holders[kMaxSlots][kHolderWords];
    ProcSlot procs[kMaxProcs];
    GroupSlot groups[kMaxProcs];
    ShareSlot shares[kMaxShares];
    PostQueueSlot postQueues[kMaxPostQueues];
    // Every file-share entry in use lies below this index (the lock held to change or read it).
    std::uint32_t sharesEnd;
    // Every slot in use (and its holder bits) lies below this index, so that lookups read only the
    // part of the table in use (the lock held to change or read it).
    std::uint32_t slotsEnd;
    // Slots in use, so that a creation knows at once whether the table is full.
    std::uint32_t slotsInUse;
    // When a creation last looked for dead processes' objects in a full table (CLOCK_MONOTONIC, ns).
    std::uint64_t lastFullSweepNs;
    // Bumped after each change of the table of mounted volumes, read without the lock.
    std::atomic<std::uint64_t> volumesGeneration;
};

// The mapped region of this process's device root (created on first use).
Region* R();
// The end of the slots in use (lock held).
inline int SlotsEndLocked(const Region* r) { return r->slotsEnd < kMaxSlots ? static_cast<int>(r->slotsEnd) : kMaxSlots; }
// Host name of the region of a layout version.
std::string RegionShmName(std::uint32_t version = kRegionVersion);
// Host name of a mapping's shared-memory object.
std::string MappingShmName(int slot, std::uint32_t serial);
// Frees a slot whose last holder went away (called with the lock held).
void FreeSlotLocked(int index);
// Frees the slot unless a live process still holds it; holders found dead on the way are dropped
// (lock held). Returns true if freed.
bool PruneSlotLocked(int index);
// Drops every hold of a process-table entry that is being reused, freeing the slots nobody else
// holds (lock held).
void DropHoldsOfProcLocked(int procIndex);
// The calling process's entry in the process table, made when alloc is set and missing; -1 when
// missing or the table is full (lock held).
int SelfProcLocked(bool alloc);
// Frees the file-share entries of processes that are gone; the first freed, or -1 (lock held).
int SweepDeadSharesLocked();
// Frees every file-share entry of one process (lock held).
void DropSharesOfLocked(int pid, std::uint64_t start);

// Holder bits: set and cleared only through these, which keep each entry's count (lock held).
inline bool HoldsBit(const std::uint64_t* bits, int proc) { return (bits[proc / 64] >> (proc % 64)) & 1u; }
void SetHolderLocked(int slot, int proc);
void ClearHolderLocked(int slot, int proc);
// Slots and file-share entries held together by the processes of the program of process-table entry
// `proc` (0 when it has none); `aliveOnly` first drops what the program's dead processes still hold
// (lock held).
int ProgramSlotHoldsLocked(int proc, bool aliveOnly);
int ProgramSharesLocked(int proc, bool aliveOnly);
// Frees what every dead process of the device still holds (lock held). Returns the entries swept.
int SweepDeadProcessesLocked();

int SelfPid();
int SelfTid();

}  // namespace wce::kernel

// Events, mutexes, semaphores and mappings in the kernel region, and the wait calls.
#include "platform/core/sync.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>
#include <mutex>
#include <string>

#include "platform/core/debug.h"
#include "platform/core/devroot.h"
#include "platform/core/handles.h"
#include "platform/core/kernel_region.h"
#include "platform/core/threads.h"
#include "platform/core/utf.h"

namespace wce::kernel {

// Keeps events, mutexes, semaphores and page-file mappings as slots in a region shared between
// processes, and gives out handles to them. A create or open call takes the kernel lock, finds or
// fills a slot and records this process as a holder, then unlocks and wraps index and serial in an
// object for the handle table. Each process counts its own handles privately and shares one holder
// bit per slot; a slot is freed once no living process holds it. Functions ending in Locked need
// the caller to hold the kernel lock. Changes that can let a waiter through are followed by Wake,
// outside the lock.
std::string MappingShmName(int slot, std::uint32_t serial) {
    return RegionShmName() + ".m" + std::to_string(slot) + "." + std::to_string(serial);
}

// The bit is set once per process and slot, so the hold counts of the process and its group rise
// by one however many handles it has. Process 70, for example, is bit 6 of word 1. A negative
// groupIndex means there is no group to count in.
void SetHolderLocked(int slot, int proc) {
    Region* r = R();
    std::uint64_t& word = r->holders[slot][proc / 64];
    const std::uint64_t mask = std::uint64_t{1} << (proc % 64);
    if (word & mask) return;
    word |= mask;
    ProcSlot& p = r->procs[proc];
    ++p.slotHolds;
    if (p.groupIndex >= 0) ++r->groups[p.groupIndex].slotHolds;
}

// The counts fall only if the bit was set, so a second call changes nothing.
void ClearHolderLocked(int slot, int proc) {
    Region* r = R();
    std::uint64_t& word = r->holders[slot][proc / 64];
    const std::uint64_t mask = std::uint64_t{1} << (proc % 64);
    if (!(word & mask)) return;
    word &= ~mask;
    ProcSlot& p = r->procs[proc];
    if (p.slotHolds > 0) --p.slotHolds;
    if (p.groupIndex >= 0 && r->groups[p.groupIndex].slotHolds > 0) --r->groups[p.groupIndex].slotHolds;
}

// Frees the slot without asking whether anyone still holds it; PruneSlotLocked makes that decision
// first.
void FreeSlotLocked(int index) {
    Region* r = R();
    Slot& s = r->slots[index];
    // The name is built from the serial, so the unlink must come before the slot is cleared.
    // Processes that have the memory open or mapped keep it, as only the name goes away.
    if (s.kind == SlotKind::Mapping) ::shm_unlink(MappingShmName(index, s.serial).c_str());
    // Bits are cleared one by one through ClearHolderLocked, because wiping the words directly
    // would leave the hold counts of processes and groups too high.
    for (int w = 0; w < kHolderWords; ++w)
        while (r->holders[index][w]) ClearHolderLocked(index, w * 64 + __builtin_ctzll(r->holders[index][w]));
    if (s.kind != SlotKind::Free && r->slotsInUse > 0) --r->slotsInUse;
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    std::memset(r->holders[index], 0, sizeof r->holders[index]);
    while (r->slotsEnd > 0 && r->slots[SlotsEndLocked(r) - 1].kind == SlotKind::Free) r->slotsEnd = SlotsEndLocked(r) - 1;
}

namespace {

// True while the process of a table entry lives (lock held).
bool ProcAliveLocked(int proc) {
    // The start time is checked with the pid because the system reuses pids; a dead process must
    // not look alive when a newer one has its number.
    const ProcSlot& p = R()->procs[proc];
    return p.inUse && !p.exited && ProcessAlive(p.pid, p.start);
}

}  // namespace

// Returns true when the slot was freed, after which the caller must not use it as the old object.
// False means that this process or another living one still holds it.
bool PruneSlotLocked(int index) {
    std::uint64_t* bits = R()->holders[index];
    int self = SelfProcLocked(false);
    if (self >= 0 && HoldsBit(bits, self)) return false;
    // One live holder is enough; the dead ones met before it are dropped.
    for (int w = 0; w < kHolderWords; ++w) {
        while (bits[w]) {
            int b = __builtin_ctzll(bits[w]);
            if (ProcAliveLocked(w * 64 + b)) return false;
            ClearHolderLocked(index, w * 64 + b);
        }
    }
    FreeSlotLocked(index);
    return true;
}

void DropHoldsOfProcLocked(int proc) {
    Region* r = R();
    const std::uint64_t mask = std::uint64_t{1} << (proc % 64);
    // The end is read again on each pass, since pruning can free trailing slots and lower it. The
    // loop stops early once slotHolds reaches zero.
    for (int i = 0; i < SlotsEndLocked(r) && r->procs[proc].slotHolds > 0; ++i) {
        if (!(r->holders[i][proc / 64] & mask)) continue;
        ClearHolderLocked(i, proc);
        PruneSlotLocked(i);
    }
}

}  // namespace wce::kernel

namespace {

using namespace wce::kernel;

// This process's handle counts per slot, keyed by slot index and serial; only the bit of each
// held slot is shared (lock held for every use). A forked child starts with none: the handles it
// inherited in its copy of the table do not hold the objects.
std::unordered_map<std::uint64_t, std::uint32_t>& OwnCountsLocked() {
    struct Counts {
        int pid = 0;
        std::unordered_map<std::uint64_t, std::uint32_t> map;
    };
    static auto* counts = new Counts;  // never destroyed: handles may be closed during exit
    // A forked child has a copy of this static with the parent's pid in it, and the mismatch is
    // what empties the map on first use.
    if (counts->pid != SelfPid()) {
        counts->pid = SelfPid();
        counts->map.clear();
    }
    return counts->map;
}

// Slot 3 with serial 5 gives 0x300000005. A reused slot gets another serial, so counts for its
// earlier object are not mixed in.
std::uint64_t CountKey(int index, std::uint32_t serial) {
    return (static_cast<std::uint64_t>(index) << 32) | serial;
}

// The length counts UTF-16 units, and the comparison is exact, so letter case matters.
bool SameName(const Slot& s, std::u16string_view name) {
    return s.nameLen == name.size() && std::memcmp(s.name, name.data(), name.size() * sizeof(char16_t)) == 0;
}

// Adds a reference of this process to a slot; false when the process table has no room for it.
bool AddHolderLocked(int index) {
    int self = SelfProcLocked(true);
    if (self < 0) return false;
    ++OwnCountsLocked()[CountKey(index, R()->slots[index].serial)];
    SetHolderLocked(index, self);
    return true;
}

// Gives back one reference of this process to a slot, freeing the slot when it was the last
// (lock held).
void DropOwnHolderLocked(int index) {
    auto& counts = OwnCountsLocked();
    auto it = counts.find(CountKey(index, R()->slots[index].serial));
    // Only the step to zero clears the shared bit. With three handles open, two closes leave 2 and
    // then 1, and the third ends this process's hold.
    if (it != counts.end() && --it->second == 0) {
        counts.erase(it);
        int self = SelfProcLocked(false);
        if (self >= 0) ClearHolderLocked(index, self);
    }
    PruneSlotLocked(index);
}

// A handle's reference to a slot; the last handle of the last process frees the slot.
class SlotObject : public wce::Waitable {
public:
    // The caller has already added the hold with AddHolderLocked; this object takes it over and
    // the destructor gives it back.
    SlotObject(int index, std::uint32_t serial, SlotKind kind) : index_(index), serial_(serial), kind_(kind) {}
    ~SlotObject() override {
        // The destructor takes the kernel lock, so the last pointer to the object should not go
        // while that lock is held. The functions below declare their pointer before the Lock,
        // which is therefore released first.
        Lock lock;
        Slot& s = R()->slots[index_];
        // If the slot was freed and given to a new object meanwhile, kind or serial differs, and
        // the new object must not lose a holder.
        if (s.kind != kind_ || s.serial != serial_) return;
        DropOwnHolderLocked(index_);
    }
    wce::ObjKind Kind() const override {
        switch (kind_) {
            case SlotKind::Event: return wce::ObjKind::Event;
            case SlotKind::Mutex: return wce::ObjKind::Mutex;
            case SlotKind::Semaphore: return wce::ObjKind::Semaphore;
            default: return wce::ObjKind::Mapping;
        }
    }
    // The slot, valid while the kernel lock is held (this object keeps it alive).
    Slot& S() const { return R()->slots[index_]; }
    int Index() const { return index_; }
    std::uint32_t Serial() const { return serial_; }

    // Tries to satisfy a wait without blocking, and uses up the signal in doing so. The abandoned
    // flag is written only when a mutex gets a new owner; otherwise the caller's value stays.
    bool TryAcquire(bool* abandoned) override {
        Slot& s = S();
        switch (kind_) {
            case SlotKind::Event:
                if (!s.signaled) return false;
                // An auto-reset event lets one waiter through; a manual-reset event stays signaled
                // until it is reset.
                if (!s.manualReset) s.signaled = 0;
                return true;
            case SlotKind::Semaphore:
                if (s.semCount <= 0) return false;
                --s.semCount;
                return true;
            case SlotKind::Mutex: {
                int pid = SelfPid(), tid = SelfTid();
                // Ownership is by thread, so the owner enters again without waiting and owes one
                // ReleaseMutex for each acquisition.
                if (s.ownerPid == pid && s.ownerTid == tid) {
                    ++s.recursion;
                    return true;
                }
                // An owner that died without ReleaseMutex leaves its ids in the slot, so they
                // block others only while that thread lives.
                if (s.ownerTid != 0 && ThreadAlive(s.ownerPid, s.ownerTid, s.ownerStart)) return false;
                if (s.ownerTid != 0) s.abandoned = 1;  // the owner died holding it
                *abandoned = s.abandoned != 0;
                // Cleared on the hand-over, so only the next owner is told of the abandonment.
                s.abandoned = 0;
                s.ownerPid = pid;
                s.ownerTid = tid;
                s.ownerStart = SelfStartTime();
                s.recursion = 1;
                return true;
            }
            default: return false;
        }
    }
    DWORD PollIntervalMs() override {
        // A mutex owned by another thread is re-checked so that its owner's death is noticed.
        if (kind_ == SlotKind::Mutex && S().ownerTid != 0) return 20;
        return 0;
    }
    WaitWord* WakeWord() override { return &S().wake; }

private:
    int index_;
    std::uint32_t serial_;
    SlotKind kind_;
};

// Owns the descriptor of the shared memory. It is closed first, then the base destructor gives
// back the slot.
class MappingObject : public SlotObject {
public:
    MappingObject(int index, std::uint32_t serial, int fd, std::uint64_t size)
        : SlotObject(index, serial, SlotKind::Mapping), fd_(fd), size_(size) {}
    ~MappingObject() override {
        if (fd_ >= 0) ::close(fd_);
    }
    int Fd() const { return fd_; }
    std::uint64_t Size() const { return size_; }

private:
    int fd_;
    std::uint64_t size_;
};

// Result of finding or creating a slot by name.
struct Created {
    // A negative index means failure, with the reason in error.
    int index = -1;
    std::uint32_t serial = 0;
    bool existed = false;
    DWORD error = ERROR_SUCCESS;
};

// The debug line of a refused object, once a second at most.
void QuotaLine() {
    static std::atomic<std::int64_t> last{0};
    const std::int64_t now = static_cast<std::int64_t>(::time(nullptr));
    // The exchange stores the new second and returns the old one in a single step, so of several
    // threads in the same second only the first gets past.
    if (last.exchange(now) == now) return;
    NKDbgPrintfW(u"[KERNEL] this program holds %d kernel objects, its share of the device's table: no more are "
                 u"made for it (ERROR_NOT_ENOUGH_QUOTA)\r\n",
                 kSlotQuotaPerProgram);
}

std::uint64_t MonotonicNs() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

// A free slot (lock held), or -1. With the table full, what processes that died still hold is
// looked for, but not more often than kFullSweepIntervalNs: a creation in a full table otherwise
// fails at once instead of walking the table.
int FreeSlotIndexLocked() {
    Region* r = R();
    if (r->slotsInUse >= static_cast<std::uint32_t>(kMaxSlots)) {
        const std::uint64_t now = MonotonicNs();
        // Zero means that no sweep has run yet, so the first one is not delayed. The time is kept
        // in the region, which makes the interval common to all processes.
        if (r->lastFullSweepNs && now - r->lastFullSweepNs < kFullSweepIntervalNs) return -1;
        r->lastFullSweepNs = now;
        SweepDeadProcessesLocked();
        if (r->slotsInUse >= static_cast<std::uint32_t>(kMaxSlots)) return -1;
    }
    for (int i = 0; i < kMaxSlots; ++i)
        if (r->slots[i].kind == SlotKind::Free) return i;
    return -1;
}

// Returns -1 when no slot has the name, and also when its holders are all dead; that slot is freed
// on the way, so the name can be used anew.
int FindByNameLocked(std::u16string_view name) {
    Region* r = R();
    for (int i = 0; i < SlotsEndLocked(r); ++i) {
        Slot& s = r->slots[i];
        if (s.kind != SlotKind::Free && s.nameLen && SameName(s, name)) {
            if (PruneSlotLocked(i)) return -1;
            return i;
        }
    }
    return -1;
}

// Finds the named slot or makes a new one; init fills a new slot's state (lock held).
template <class Init>
Created CreateOrOpenLocked(SlotKind kind, std::u16string_view name, Init init) {
    Created c;
    Region* r = R();
    // Checked before anything is touched, because the name is later copied into the slot's fixed
    // buffer.
    if (name.size() >= static_cast<std::size_t>(kNameMax)) {
        c.error = ERROR_FILENAME_EXCED_RANGE;
        return c;
    }
    if (!name.empty()) {
        int i = FindByNameLocked(name);
        if (i >= 0) {
            Slot& s = r->slots[i];
            // All kinds share one set of names, so an event called X prevents a mutex called X.
            if (s.kind != kind) {
                c.error = ERROR_INVALID_HANDLE;  // the name belongs to an object of another kind
                return c;
            }
            if (!AddHolderLocked(i)) {
                c.error = ERROR_TOO_MANY_OPEN_FILES;
                return c;
            }
            // init is not run for an existing object, so the state, counts or size asked for by
            // this caller are ignored.
            c.index = i;
            c.serial = s.serial;
            c.existed = true;
            return c;
        }
    }
    // The process entry is secured before a slot is claimed; a full process table then fails
    // without leaving a slot that has no holder.
    const int self = SelfProcLocked(true);
    if (self < 0) {
        c.error = ERROR_TOO_MANY_OPEN_FILES;  // the process table is full
        return c;
    }
    // One program (all its processes together) may not take the table from everyone else.
    if (ProgramSlotHoldsLocked(self, false) >= kSlotQuotaPerProgram &&
        ProgramSlotHoldsLocked(self, true) >= kSlotQuotaPerProgram) {
        // Opening an existing name has returned above, so the quota stops only the making of new
        // objects.
        c.error = ERROR_NOT_ENOUGH_QUOTA;
        QuotaLine();
        return c;
    }
    const int i = FreeSlotIndexLocked();
    if (i < 0) {
        c.error = ERROR_NOT_ENOUGH_MEMORY;
        return c;
    }
    Slot& s = r->slots[i];
    std::memset(static_cast<void*>(&s), 0, sizeof s);
    std::memset(r->holders[i], 0, sizeof r->holders[i]);
    if (i >= SlotsEndLocked(r)) r->slotsEnd = static_cast<std::uint32_t>(i) + 1;  // before the slot is used
    ++r->slotsInUse;
    s.kind = kind;
    // The serial tells this object from earlier ones in the same slot. SlotObject, the private
    // handle counts and the shared memory name depend on it.
    s.serial = r->nextSerial++;
    if (r->nextSerial == 0) r->nextSerial = 1;
    s.nameLen = static_cast<std::uint32_t>(name.size());
    if (!name.empty()) std::memcpy(s.name, name.data(), name.size() * sizeof(char16_t));
    // Comes after the serial is set, because the private count is keyed by it.
    AddHolderLocked(i);
    init(s);
    c.index = i;
    c.serial = s.serial;
    return c;
}

// Never makes a slot. An empty name counts as not found, since unnamed objects cannot be searched
// for.
Created OpenExistingLocked(SlotKind kind, std::u16string_view name) {
    Created c;
    int i = name.empty() ? -1 : FindByNameLocked(name);
    if (i < 0) {
        c.error = ERROR_FILE_NOT_FOUND;
        return c;
    }
    Slot& s = R()->slots[i];
    if (s.kind != kind) {
        c.error = ERROR_INVALID_HANDLE;
        return c;
    }
    if (!AddHolderLocked(i)) {
        c.error = ERROR_TOO_MANY_OPEN_FILES;
        return c;
    }
    c.index = i;
    c.serial = s.serial;
    c.existed = true;
    return c;
}

// Must run after the kernel lock is released: if AddHandle fails, the SlotObject dies here and its
// destructor takes that lock to give the hold back.
HANDLE Publish(const Created& c, SlotKind kind) {
    if (c.index < 0) {
        SetLastError(c.error);
        return nullptr;
    }
    HANDLE h = wce::AddHandle(std::make_shared<SlotObject>(c.index, c.serial, kind));
    if (!h) return nullptr;
    // The handle is valid in both cases, so the last error is how a caller tells a new object from
    // an existing one.
    SetLastError(c.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

std::shared_ptr<SlotObject> LookupEvent(HANDLE h) {
    auto obj = wce::LookupHandle(h);
    if (!obj || obj->Kind() != wce::ObjKind::Event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<SlotObject>(obj);
}

std::shared_ptr<SlotObject> LookupKind(HANDLE h, wce::ObjKind kind) {
    auto obj = wce::LookupHandle(h);
    if (!obj || obj->Kind() != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<SlotObject>(obj);
}

std::u16string_view NameOf(LPCWSTR name) { return wce::U16View(name); }

}  // namespace

// ---- events ----

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    Created c;
    {
        Lock lock;
        c = CreateOrOpenLocked(SlotKind::Event, NameOf(name), [&](Slot& s) {
            s.manualReset = manualReset ? 1 : 0;
            s.signaled = initialState ? 1 : 0;
        });
    }
    return Publish(c, SlotKind::Event);
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
    Created c;
    {
        Lock lock;
        c = OpenExistingLocked(SlotKind::Event, NameOf(name));
    }
    HANDLE h = Publish(c, SlotKind::Event);
    // Publish reports ERROR_ALREADY_EXISTS for an object that was found, which suits the create
    // calls but not a plain open.
    if (h) SetLastError(ERROR_SUCCESS);
    return h;
}

// Common body of SetEvent, ResetEvent and PulseEvent. A change-notification handle is accepted
// too, but for EVENT_SET only.
BOOL EventModify(HANDLE h, DWORD func) {
    auto obj = wce::LookupHandle(h);
    if (obj && obj->Kind() == wce::ObjKind::ChangeNotify && func == EVENT_SET) return wce::ForceChangeSignal(h) ? TRUE : FALSE;
    if (!obj || obj->Kind() != wce::ObjKind::Event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto ev = std::static_pointer_cast<SlotObject>(obj);
    {
        Lock lock;
        Slot& s = ev->S();
        switch (func) {
            case EVENT_SET: s.signaled = 1; break;
            // Returns without Wake, as a reset cannot let a waiter through.
            case EVENT_RESET: s.signaled = 0; return TRUE;
            case EVENT_PULSE: s.signaled = 1; break;
            default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
        }
    }
    Wake(ev->WakeWord());
    if (func == EVENT_PULSE) {
        // Give the waiters a moment to take the signal, then reset it.
        ::usleep(1000);
        // The lock is taken again only after the pause; holding it throughout would keep waiters
        // from the slot.
        Lock lock;
        ev->S().signaled = 0;
    }
    return TRUE;
}

BOOL SetEvent(HANDLE h) { return EventModify(h, EVENT_SET); }
BOOL ResetEvent(HANDLE h) { return EventModify(h, EVENT_RESET); }
BOOL PulseEvent(HANDLE h) { return EventModify(h, EVENT_PULSE); }

BOOL SetEventData(HANDLE h, DWORD data) {
    auto ev = LookupEvent(h);
    if (!ev) return FALSE;
    Lock lock;
    // The value lives in the shared slot, so other processes with this event open read the same
    // one. No waiter is woken.
    ev->S().eventData = data;
    return TRUE;
}

DWORD GetEventData(HANDLE h) {
    auto ev = LookupEvent(h);
    if (!ev) return 0;
    Lock lock;
    // A stored 0 looks like the failure return, and the cleared last error tells them apart.
    SetLastError(ERROR_SUCCESS);
    return ev->S().eventData;
}

// ---- mutexes ----

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
    Created c;
    {
        Lock lock;
        c = CreateOrOpenLocked(SlotKind::Mutex, NameOf(name), [&](Slot& s) {
            // Runs for a new mutex only. A caller that finds the name in use does not become the
            // owner, even with initialOwner set, and has to wait for it.
            if (initialOwner) {
                s.ownerPid = SelfPid();
                s.ownerTid = SelfTid();
                s.ownerStart = SelfStartTime();
                s.recursion = 1;
            }
        });
    }
    return Publish(c, SlotKind::Mutex);
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) {
    Created c;
    {
        Lock lock;
        c = OpenExistingLocked(SlotKind::Mutex, NameOf(name));
    }
    HANDLE h = Publish(c, SlotKind::Mutex);
    if (h) SetLastError(ERROR_SUCCESS);
    return h;
}

BOOL ReleaseMutex(HANDLE h) {
    auto m = LookupKind(h, wce::ObjKind::Mutex);
    if (!m) return FALSE;
    {
        Lock lock;
        Slot& s = m->S();
        if (s.ownerPid != SelfPid() || s.ownerTid != SelfTid()) {
            SetLastError(ERROR_NOT_OWNER);
            return FALSE;
        }
        // Nested acquisitions unwind one at a time: with recursion at 3, two calls return here and
        // the third frees the mutex and wakes waiters.
        if (--s.recursion > 0) return TRUE;
        s.ownerPid = 0;
        s.ownerTid = 0;
        s.ownerStart = 0;
    }
    Wake(m->WakeWord());
    return TRUE;
}

namespace wce::kernel {
// Marks the mutexes a thread still owns as abandoned (called when one of our threads ends).
void AbandonMutexesOf(int pid, int tid) {
    std::vector<int> changed;
    {
        Lock lock;
        Region* r = R();
        for (int i = 0; i < SlotsEndLocked(r); ++i) {
            Slot& s = r->slots[i];
            // A tid of 0 matches the mutexes of every thread in the process.
            if (s.kind == SlotKind::Mutex && s.ownerPid == pid && (tid == 0 || s.ownerTid == tid)) {
                // With the owner cleared, TryAcquire grants the mutex without a liveness check,
                // and the abandoned flag tells the next owner.
                s.ownerPid = 0;
                s.ownerTid = 0;
                s.ownerStart = 0;
                s.recursion = 0;
                s.abandoned = 1;
                changed.push_back(i);
            }
        }
    }
    for (int i : changed) Wake(&R()->slots[i].wake);
}
}  // namespace wce::kernel

// ---- semaphores ----

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name) {
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Created c;
    {
        Lock lock;
        c = CreateOrOpenLocked(SlotKind::Semaphore, NameOf(name), [&](Slot& s) {
            s.semCount = initialCount;
            s.semMax = maximumCount;
        });
    }
    return Publish(c, SlotKind::Semaphore);
}

HANDLE OpenSemaphoreW(DWORD, BOOL, LPCWSTR name) {
    Created c;
    {
        Lock lock;
        c = OpenExistingLocked(SlotKind::Semaphore, NameOf(name));
    }
    HANDLE h = Publish(c, SlotKind::Semaphore);
    if (h) SetLastError(ERROR_SUCCESS);
    return h;
}

BOOL ReleaseSemaphore(HANDLE h, LONG releaseCount, LPLONG previousCount) {
    auto sem = LookupKind(h, wce::ObjKind::Semaphore);
    if (!sem) return FALSE;
    {
        Lock lock;
        Slot& s = sem->S();
        // The sum is made in 64 bits so that a large releaseCount cannot wrap. With count 3 and
        // maximum 5, releasing 2 passes, while releasing 3 is refused and changes nothing.
        if (releaseCount <= 0 || static_cast<std::int64_t>(s.semCount) + releaseCount > s.semMax) {
            SetLastError(ERROR_TOO_MANY_POSTS);
            return FALSE;
        }
        if (previousCount) *previousCount = s.semCount;
        s.semCount += releaseCount;
    }
    Wake(sem->WakeWord());
    return TRUE;
}

// ---- waits ----

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
    // Waiting for all objects is not supported, and such a call fails. The upper limit on count
    // also keeps the fixed arrays below in bounds.
    if (waitAll || !handles || count == 0 || count > MAXIMUM_WAIT_OBJECTS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // These pointers keep the objects alive during the wait even if another thread closes a
    // handle; objs holds only plain pointers to them.
    std::shared_ptr<wce::KernelObject> keep[MAXIMUM_WAIT_OBJECTS];
    wce::Waitable* objs[MAXIMUM_WAIT_OBJECTS];
    for (DWORD i = 0; i < count; ++i) {
        keep[i] = wce::LookupHandle(handles[i]);
        // The cast gives null both for an unknown handle and for an object that cannot be waited
        // on, so one test covers both.
        objs[i] = dynamic_cast<wce::Waitable*>(keep[i].get());
        if (!objs[i]) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    DWORD result;
    {
        wce::BlockingScope blocking;
        result = WaitAny(objs, count, milliseconds);
    }
    wce::ThreadPausePoint();  // a pause or stop asked during the wait takes effect here
    return result;
}

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds) { return WaitForMultipleObjects(1, &h, FALSE, milliseconds); }

// ---- file mappings (page-file backed shared memory) ----

namespace {

std::mutex g_viewsLock;
// Maps the start of each view to its length, because UnmapViewOfFile gets only an address and
// munmap needs the length as well.
std::map<std::uintptr_t, std::size_t> g_views;

}  // namespace

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          LPCWSTR name) {
    if (file != INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_NOT_SUPPORTED);  // only page-file backed mappings exist on this device
        return nullptr;
    }
    // A sizeHigh of 1 with a sizeLow of 0 makes 4 GiB. Zero is refused below, as there is no file
    // to take a size from.
    std::uint64_t size = (static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow;
    if (size == 0 || (protect & 0xFF) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Created c;
    int fd = -1;
    std::uint64_t actual = size;
    {
        // The lock covers the slot and its shared memory together, so another process cannot find
        // the name before the memory exists at its full size.
        Lock lock;
        bool createFailed = false;
        c = CreateOrOpenLocked(SlotKind::Mapping, NameOf(name), [&](Slot& s) { s.mapSize = size; });
        if (c.index >= 0) {
            Slot& s = R()->slots[c.index];
            std::string shm = MappingShmName(c.index, s.serial);
            // An existing mapping keeps its creator's size, and MapViewOfFile checks its ranges
            // against that one.
            actual = s.mapSize;
            if (!c.existed) {
                fd = ::shm_open(shm.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) createFailed = true;
            } else {
                fd = ::shm_open(shm.c_str(), O_RDWR | O_CLOEXEC, 0600);
                if (fd < 0) createFailed = true;
            }
            if (createFailed) {
                if (fd >= 0) ::close(fd);
                fd = -1;
                // Gives back the hold just added. For a new mapping this also frees the slot, so
                // the name is not left pointing at missing memory.
                DropOwnHolderLocked(c.index);
                c.index = -1;
                c.error = ERROR_NOT_ENOUGH_MEMORY;
            }
        }
    }
    if (c.index < 0) {
        SetLastError(c.error);
        return nullptr;
    }
    // The MappingObject owns fd from here on, and closes it if AddHandle fails.
    HANDLE h = wce::AddHandle(std::make_shared<MappingObject>(c.index, c.serial, fd, actual));
    if (!h) return nullptr;
    SetLastError(c.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

HANDLE OpenFileMappingW(DWORD, BOOL, LPCWSTR name) {
    Created c;
    int fd = -1;
    std::uint64_t size = 0;
    {
        Lock lock;
        c = OpenExistingLocked(SlotKind::Mapping, NameOf(name));
        if (c.index >= 0) {
            Slot& s = R()->slots[c.index];
            size = s.mapSize;
            fd = ::shm_open(MappingShmName(c.index, s.serial).c_str(), O_RDWR | O_CLOEXEC, 0600);
            if (fd < 0) {
                DropOwnHolderLocked(c.index);
                c.index = -1;
                c.error = ERROR_FILE_NOT_FOUND;
            }
        }
    }
    if (c.index < 0) {
        SetLastError(c.error);
        return nullptr;
    }
    HANDLE h = wce::AddHandle(std::make_shared<MappingObject>(c.index, c.serial, fd, size));
    if (h) SetLastError(ERROR_SUCCESS);
    return h;
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
    auto obj = wce::LookupHandle(mapping);
    auto m = std::dynamic_pointer_cast<MappingObject>(obj);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::uint64_t offset = (static_cast<std::uint64_t>(offsetHigh) << 32) | offsetLow;
    // mmap takes only page-aligned offsets, and an offset at or past the end leaves nothing to
    // map.
    if (offset % static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) != 0 || offset >= m->Size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Zero bytes asks for the rest of the mapping: with size 12288 and offset 4096, len is 8192.
    std::uint64_t len = bytes ? bytes : m->Size() - offset;
    if (offset + len > m->Size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int prot = PROT_READ;
    if (access & (FILE_MAP_WRITE | 0x000F0000)) prot |= PROT_WRITE;
    // MAP_SHARED makes writes visible to the other processes that map this object. The view
    // outlives the mapping handle, since closing a descriptor does not unmap its pages.
    void* p = ::mmap(nullptr, len, prot, MAP_SHARED, m->Fd(), static_cast<off_t>(offset));
    if (p == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> g(g_viewsLock);
    g_views[reinterpret_cast<std::uintptr_t>(p)] = len;
    return p;
}

BOOL UnmapViewOfFile(LPCVOID base) {
    std::size_t len = 0;
    {
        std::lock_guard<std::mutex> g(g_viewsLock);
        // Only the exact address returned by MapViewOfFile is found, not a pointer into the middle
        // of a view.
        auto it = g_views.find(reinterpret_cast<std::uintptr_t>(base));
        if (it == g_views.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        len = it->second;
        // Removed before munmap: once the range is free, another thread may map a new view at the
        // same address, and a later erase would drop that entry.
        g_views.erase(it);
    }
    ::munmap(const_cast<void*>(base), len);
    return TRUE;
}

// No disk file lies behind these views and all sharers use the same pages, so there is nothing to
// write out.
BOOL FlushViewOfFile(LPCVOID, SIZE_T) { return TRUE; }

// ---- critical sections and interlocked operations ----

void InitializeCriticalSection(LPCRITICAL_SECTION cs) { cs->impl = new std::recursive_mutex; }
// Frees the mutex made by InitializeCriticalSection. No thread may still be inside, as destroying
// a locked mutex is undefined.
void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    delete static_cast<std::recursive_mutex*>(cs->impl);
    cs->impl = nullptr;
}
// The mutex is recursive: its owner may enter again, and must leave as many times.
void EnterCriticalSection(LPCRITICAL_SECTION cs) { static_cast<std::recursive_mutex*>(cs->impl)->lock(); }
void LeaveCriticalSection(LPCRITICAL_SECTION cs) { static_cast<std::recursive_mutex*>(cs->impl)->unlock(); }
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    return static_cast<std::recursive_mutex*>(cs->impl)->try_lock() ? TRUE : FALSE;
}

LONG InterlockedIncrement(volatile LONG* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(volatile LONG* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(volatile LONG* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
// Returns the value from before the addition, unlike InterlockedIncrement, which returns the new
// one. With 5 stored and v at 3, the result is 5 and 8 is stored.
LONG InterlockedExchangeAdd(volatile LONG* p, LONG v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }
LONG InterlockedCompareExchange(volatile LONG* p, LONG exchange, LONG comparand) {
    // On a mismatch the builtin writes the value it found into comparand; on a match the two are
    // equal already, so comparand is the old value either way. With 7 stored, comparand 5 and
    // exchange 9, 7 stays and is returned.
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

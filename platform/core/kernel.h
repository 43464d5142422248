// The device's kernel state shared by every process of one device root: one shared-memory region
// with a robust lock, the named-object table with a wait word per object, the process table, the
// file share table and the device clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/handles.h"
#include "platform/core/types.h"

namespace wce::kernel {

// Holds the kernel lock for its lifetime. The lock is robust: a process that dies holding it does
// not block the others.
class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

// The word the waiters of one object sleep on (a futex). seq changes at each change of the object's
// state that may let a waiter through; sleepers counts the threads asleep on it, farSleepers the
// threads waiting for it on the region's common word (see WaitAny), so that a change nobody waits
// for costs no system call. Shared objects keep theirs in the kernel region, local ones (threads) in
// process memory.
struct WaitWord {
    std::atomic<std::uint32_t> seq;
    std::atomic<std::uint32_t> sleepers;
    std::atomic<std::uint32_t> farSleepers;
};

// Wakes the waiters of one object so that they re-check it. Call after the change (made under the
// lock for objects of the region); it may be called with or without the lock held.
void Wake(WaitWord* word);

// Wakes the waiters of objects without a word of their own (processes, change notifications),
// which share one word of the device root.
void WakeAll();

// Waits until one of the objects can be acquired (the lowest such index wins) or the time-out ends.
// Returns WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i, WAIT_TIMEOUT or WAIT_FAILED. A thread sleeps on
// its objects' words only: on all of them at once through the vectored futex wait, or, where the
// system lacks it and the wait spans several words, on the region's common word, which is woken by
// a change of any object that has such a waiter.
DWORD WaitAny(Waitable* const* objects, DWORD count, DWORD timeoutMs);

// The calling thread is about to sleep on the word: a stop request for the thread wakes it there.
// False when a stop was already asked (the thread then does not sleep). EndSleep undoes it.
// (Implemented by the thread layer.)
bool BeginSleep(WaitWord* word);
void EndSleep();

// ---- for tests ----
// Sleeps of the calling thread in WaitAny that ended because a word it slept on changed.
std::uint64_t WakeupsOfThisThread();
// True when the system has the vectored futex wait.
bool VectoredWaitAvailable();
// Makes this process's multi-object waits sleep on the common word, as on a system without the
// vectored wait (false), or use the vectored wait again when available (true).
void UseVectoredWait(bool on);

// ---- liveness of peers ----
// Start time of a process (clock ticks since boot, from /proc); 0 when it does not exist.
std::uint64_t ProcessStartTime(int pid);
// True while the process exists and is not a zombie, and (when startTime != 0) is the same process.
bool ProcessAlive(int pid, std::uint64_t startTime);
// True while the thread exists and is not a zombie.
bool ThreadAlive(int pid, int tid, std::uint64_t startTime);
std::uint64_t SelfStartTime();
// Entries the process table has taken so far (rises with each process entered; the waiters on the
// device's word for objects without one of their own are woken after each: WakeAll).
std::uint64_t ProcessesAdded();

// ---- file share modes, enforced across every process of the root ----
// Registers an open of the file (device, inode) with the access it asks for and the sharing it
// allows. Returns ERROR_SUCCESS and a token, ERROR_SHARING_VIOLATION when an open of another handle
// forbids it (opens of processes that died are forgotten), or ERROR_TOO_MANY_OPEN_FILES when the
// table is full or the calling program (all its processes together, see ProcessEntry::group) holds
// its share of it already.
DWORD AcquireFileShare(std::uint64_t dev, std::uint64_t ino, DWORD access, DWORD share, std::uint32_t* token);
void ReleaseFileShare(std::uint32_t token);
// Entries of the share table in use (for tests and figures).
int FileSharesInUse();

// ---- the table of mounted volumes: its generation, bumped after each change by whoever writes it,
// so that a process knows its copy is current without asking the file system ----
std::uint64_t VolumesGeneration();
// Whether this process has the root's region mapped (VolumesGeneration is then a plain read).
bool RegionMappedHere();
void BumpVolumesGeneration();

// ---- the device clock: an offset from the host clock, and the time-zone bias ----
std::int64_t ClockOffset100ns();
void SetClockOffset100ns(std::int64_t offset);
// Minutes to add to UTC for local time (Korea: +540).
std::int32_t TimeZoneBiasMinutes();
void SetTimeZoneBiasMinutes(std::int32_t minutes);

// ---- processes of the device ----
struct ProcessEntry {
    int pid = 0;
    int parentPid = 0;
    std::uint64_t startTime = 0;
    std::u16string exePath;  // device path of the executable ("\ResidentFlash\Launcher\Launcher.exe")
    DWORD exitCode = STILL_ACTIVE;
    bool exited = false;
    bool killed = false;  // ended by a signal from outside, not by its own exit or TerminateProcess
    // The program the process's shares of the device's tables count against: every process of one
    // installed executable (or of one program outside the root) is one program; a process of a
    // program that runs from a file any program may write (a card, the object store, a private
    // image) started by such a program counts with its starter's program. 0 while unknown.
    std::uint64_t group = 0;
};
// The group of a program known by its executable's path (ASCII case folded); never 0.
std::uint64_t ProgramKey(std::u16string_view exe);
// Records the calling process in the table (idempotent) with its device path.
void RegisterSelf(const std::u16string& exeDevicePath);
// Records a process started by this one, from its file or (fromImage) from a private image; returns
// its slot index or -1 when the table is full.
int AddProcess(int pid, std::uint64_t startTime, const std::u16string& exeDevicePath, bool fromImage = false);
// Marks the calling process as ended with its exit code (called at exit).
void MarkSelfExited(DWORD exitCode);
// Marks a process as ended with a code (TerminateProcess records the code before the kill); killed
// says a signal ended it that nobody of the device asked for (a crash, a kill from outside). The
// first mark holds.
void MarkExited(int pid, std::uint64_t startTime, DWORD exitCode, bool killed = false);
// Live processes of the device (dead ones are dropped from the table).
std::vector<ProcessEntry> ListProcesses();
// Entry of one process, alive or ended but not yet dropped; false when unknown.
bool FindProcess(int pid, std::uint64_t startTime, ProcessEntry* out);

// ---- named and unnamed synchronisation objects and mappings (see sync.h for the API) ----
enum class SlotKind : std::uint32_t { Free = 0, Event = 1, Mutex = 2, Semaphore = 3, Mapping = 4 };

// Removes every host-side object of this root (tests only).
void DestroyAll();
// Removes the root's region from the host's shared memory when no other process maps it (the
// device stopped): true when removed. Processes that start later make a new one.
bool RemoveRegionIfUnused();

}  // namespace wce::kernel

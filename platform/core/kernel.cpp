// The kernel region: creation, the robust lock, wait words and waits, liveness of peers, file
// shares, the clock offset and the process table.
#include "platform/core/kernel.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/core/debug.h"
#include "platform/core/devroot.h"
#include "platform/core/identity.h"
#include "platform/core/kernel_region.h"
#include "platform/core/pathmap.h"
#include "platform/core/threads.h"
#include "platform/core/utf.h"

namespace wce::kernel {
namespace {

Region* g_region = nullptr;
std::atomic<bool> g_regionMapped{false};
std::once_flag g_once;
thread_local int t_lockDepth = 0;
thread_local std::uint64_t t_wakeups = 0;

// A region just made from an empty shared-memory file reads as zeros already: it is not cleared
// again (that would touch all its pages, some 3 MB, at every boot of the root).
void InitRegion(Region* r, std::uint64_t rootId, bool zeroed) {
    if (!zeroed) std::memset(static_cast<void*>(r), 0, sizeof(Region));
    r->rootId = rootId;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&r->lock, &attr);
    pthread_mutexattr_destroy(&attr);
    r->tzBiasMinutes = 540;  // Korea, UTC+9
    r->nextSerial = 1;
    r->nextProcSeq = 1;
    r->size = sizeof(Region);
    r->version = kRegionVersion;
    std::atomic_thread_fence(std::memory_order_release);
    r->magic = kRegionMagic;
}

// The identity of this device root: a random number kept in <root>/.system/root.id, made with the
// root. A root removed and made again at the same place gets another, so the region of the old one
// (whose host name depends only on the place) is never taken for the new one's. Called under the
// region's file lock.
std::uint64_t RootIdentity() {
    const std::string path = SystemDir() + "/root.id";
    std::uint64_t id = 0;
    if (FILE* f = std::fopen(path.c_str(), "re")) {
        unsigned long long v = 0;
        if (std::fscanf(f, "%16llx", &v) == 1) id = v;
        std::fclose(f);
    }
    if (id) return id;
    int rnd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (rnd >= 0) {
        if (::read(rnd, &id, sizeof id) != static_cast<ssize_t>(sizeof id)) id = 0;
        ::close(rnd);
    }
    if (!id) id = (static_cast<std::uint64_t>(::getpid()) << 32) ^ static_cast<std::uint64_t>(::time(nullptr)) ^ 1;
    std::string tmp = path + ".tmp" + std::to_string(::getpid());
    if (FILE* f = std::fopen(tmp.c_str(), "we")) {
        std::fprintf(f, "%016llx\n", static_cast<unsigned long long>(id));
        bool ok = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
        std::fclose(f);
        if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) ::unlink(tmp.c_str());
    }
    return id;
}

void OpenRegion() {
    std::string lockPath = SystemDir() + "/kernel.lock";
    int lfd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lfd >= 0) ::flock(lfd, LOCK_EX);
    const std::uint64_t rootId = RootIdentity();
    int fd = ::shm_open(RegionShmName().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "[KERNEL] cannot open the kernel region: %s\n", std::strerror(errno));
        std::abort();
    }
    struct stat st {};
    ::fstat(fd, &st);
    bool fresh = static_cast<std::uint64_t>(st.st_size) != sizeof(Region);
    bool zeroed = st.st_size == 0;
    if (fresh && ::ftruncate(fd, sizeof(Region)) != 0) {
        std::fprintf(stderr, "[KERNEL] cannot size the kernel region: %s\n", std::strerror(errno));
        std::abort();
    }
    void* p = ::mmap(nullptr, sizeof(Region), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) {
        std::fprintf(stderr, "[KERNEL] cannot map the kernel region: %s\n", std::strerror(errno));
        std::abort();
    }
    auto* r = static_cast<Region*>(p);
    if (!fresh && r->magic == kRegionMagic && r->version == kRegionVersion && r->size == sizeof(Region) &&
        r->rootId != rootId) {
        // Left behind by a device root that was removed from this place without being stopped: its
        // programs (if any still run) keep it; this root starts with a region of its own.
        for (int i = 0; i < kMaxSlots; ++i)
            if (r->slots[i].kind == SlotKind::Mapping) ::shm_unlink(MappingShmName(i, r->slots[i].serial).c_str());
        ::munmap(p, sizeof(Region));
        ::shm_unlink(RegionShmName().c_str());
        fd = ::shm_open(RegionShmName().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::ftruncate(fd, sizeof(Region)) != 0) {
            std::fprintf(stderr, "[KERNEL] cannot make the kernel region: %s\n", std::strerror(errno));
            std::abort();
        }
        p = ::mmap(nullptr, sizeof(Region), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (p == MAP_FAILED) {
            std::fprintf(stderr, "[KERNEL] cannot map the kernel region: %s\n", std::strerror(errno));
            std::abort();
        }
        r = static_cast<Region*>(p);
        fresh = true;
        zeroed = true;
    }
    if (fresh || r->magic != kRegionMagic || r->version != kRegionVersion || r->size != sizeof(Region)) {
        if (!fresh)
            std::fprintf(stderr, "[KERNEL] the kernel region of this device root was not made by this build; "
                                 "made a new one\n");
        InitRegion(r, rootId, zeroed);
        // The region of the first layout had an unversioned name; programs of that build still
        // running keep their mapping, and new ones make their own.
        ::shm_unlink(RegionShmName(1).c_str());
    }
    if (lfd >= 0) {
        ::flock(lfd, LOCK_UN);
        ::close(lfd);
    }
    g_region = r;
    g_regionMapped.store(true, std::memory_order_release);
}

long Futex(std::atomic<std::uint32_t>* addr, int op, std::uint32_t val, const struct timespec* ts) {
    return ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(addr), op, val, ts, nullptr, 0);
}

// The vectored futex wait (Linux 5.16 and later); its number is the same on every architecture.
constexpr long kSysFutexWaitv = 449;
constexpr std::uint32_t kFutex32 = 2;
struct FutexWaitv {
    std::uint64_t val;
    std::uint64_t uaddr;
    std::uint32_t flags;
    std::uint32_t reserved;
};
static_assert(sizeof(FutexWaitv) == 24);

bool ProbeVectoredWait() {
    // With no futexes a system that has the call answers EINVAL; one without it, ENOSYS.
    long rc = ::syscall(kSysFutexWaitv, nullptr, 0, 0, nullptr, 0);
    return rc == -1 && errno == EINVAL;
}

bool VectoredAvailable() {
    static const bool available = ProbeVectoredWait();
    return available;
}

std::atomic<bool> g_useVectored{true};

std::uint64_t NowNs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

// Reads the state letter and start time (field 22) of /proc/<pid>[/task/<tid>]/stat.
bool ReadStat(const std::string& path, char* state, std::uint64_t* start) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[1024];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return false;
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');  // the command name may hold spaces and parentheses
    if (!p || p[1] != ' ') return false;
    p += 2;
    *state = *p;
    // Fields after the name start at field 3 (state); start time is field 22.
    int field = 3;
    while (*p && field < 22) {
        if (*p == ' ') ++field;
        ++p;
    }
    *start = std::strtoull(p, nullptr, 10);
    return true;
}

}  // namespace

std::string RegionShmName(std::uint32_t version) {
    if (version == 1) return "/hu." + DeviceRootKey() + ".kernel";
    return "/hu." + DeviceRootKey() + ".k" + std::to_string(version);
}

Region* R() {
    std::call_once(g_once, OpenRegion);
    return g_region;
}

// The process and thread ids are asked for on every lock and file share: they are kept after the
// first call, and a forked child starts over (its ids are new).
namespace {
std::atomic<int> g_selfPid{0};
std::atomic<unsigned> g_forkGeneration{1};
thread_local int t_selfTid = 0;
thread_local unsigned t_selfTidGeneration = 0;

void ForgetIdsInForkedChild() {
    g_selfPid.store(0, std::memory_order_relaxed);
    g_forkGeneration.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

int SelfPid() {
    int pid = g_selfPid.load(std::memory_order_relaxed);
    if (pid != 0) return pid;
    static const bool registered = (pthread_atfork(nullptr, nullptr, ForgetIdsInForkedChild), true);
    (void)registered;
    pid = static_cast<int>(::getpid());
    g_selfPid.store(pid, std::memory_order_relaxed);
    return pid;
}

int SelfTid() {
    const unsigned generation = g_forkGeneration.load(std::memory_order_relaxed);
    if (t_selfTid == 0 || t_selfTidGeneration != generation) {
        t_selfTid = static_cast<int>(::syscall(SYS_gettid));
        t_selfTidGeneration = generation;
    }
    return t_selfTid;
}

// ---- what this process runs, for the program its quotas count against ----
namespace {

struct SelfImage {
    int pid = 0;
    std::u16string exe;     // the device path it runs as, or "\\<file>" outside the root
    bool inherits = false;  // it runs from a file any program may write (or a private image)
};

std::mutex g_selfImageMu;
SelfImage g_selfImage;
std::atomic<int> g_selfImagePid{0};
thread_local bool t_preparing = false;

// Works out, once per process and outside the lock, what this process runs, so that its entry is
// never made with the lock held and this still to find out.
void PrepareSelfImage() {
    if (t_preparing || g_selfImagePid.load(std::memory_order_acquire) == SelfPid()) return;
    t_preparing = true;
    SelfImage img;
    img.pid = SelfPid();
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string host = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    if (host.rfind("/memfd:", 0) == 0) {
        // A private image: known by the path it was started as, its first word.
        std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
        std::string first;
        std::getline(cmdline, first, '\0');
        img.exe = FromUtf8(first);
        img.inherits = true;
    } else {
        img.exe = DevicePathOf(host);
        if (img.exe.empty())
            img.exe = u"\\" + FromUtf8(host.substr(host.find_last_of('/') + 1));
        else
            img.inherits = !IsInstalledProgramPath(img.exe);
    }
    {
        std::lock_guard<std::mutex> g(g_selfImageMu);
        g_selfImage = std::move(img);
        g_selfImagePid.store(SelfPid(), std::memory_order_release);
    }
    t_preparing = false;
}

}  // namespace

Lock::Lock() {
    if (t_lockDepth == 0) PrepareSelfImage();
    if (t_lockDepth++ > 0) return;
    Region* r = R();
    int rc = pthread_mutex_lock(&r->lock);
    if (rc == EOWNERDEAD) {
        // A process died holding the lock; every critical section leaves the region consistent
        // field by field, so taking it over is safe.
        pthread_mutex_consistent(&r->lock);
    }
}

Lock::~Lock() {
    if (--t_lockDepth > 0) return;
    pthread_mutex_unlock(&R()->lock);
}

void Wake(WaitWord* w) {
    w->seq.fetch_add(1, std::memory_order_seq_cst);
    if (w->sleepers.load(std::memory_order_seq_cst) > 0) Futex(&w->seq, FUTEX_WAKE, INT32_MAX, nullptr);
    if (w->farSleepers.load(std::memory_order_seq_cst) > 0) {
        WaitWord* c = &R()->common;
        c->seq.fetch_add(1, std::memory_order_seq_cst);
        if (c->sleepers.load(std::memory_order_seq_cst) > 0) Futex(&c->seq, FUTEX_WAKE, INT32_MAX, nullptr);
    }
}

void WakeAll() { Wake(&R()->others); }

namespace {

// Tries each object in order under the lock; WAIT_TIMEOUT when none can be acquired.
DWORD TryEach(Waitable* const* objects, DWORD count) {
    for (DWORD i = 0; i < count; ++i) {
        bool abandoned = false;
        if (objects[i]->TryAcquire(&abandoned)) return (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
    }
    return WAIT_TIMEOUT;
}

// Sleeps on the words until one differs from its expected value, a wake-up or the time-out
// (waitNs, UINT64_MAX for none). True when a word changed (not a time-out or an interruption).
bool SleepOn(WaitWord* const* words, const std::uint32_t* expected, int n, std::uint64_t waitNs) {
    struct timespec ts {};
    if (n == 1) {
        ts.tv_sec = static_cast<time_t>(waitNs / 1000000000u);
        ts.tv_nsec = static_cast<long>(waitNs % 1000000000u);
        long rc = Futex(&words[0]->seq, FUTEX_WAIT, expected[0], waitNs == UINT64_MAX ? nullptr : &ts);
        return rc == 0 || errno == EAGAIN;
    }
    FutexWaitv v[MAXIMUM_WAIT_OBJECTS];
    for (int i = 0; i < n; ++i) {
        v[i].val = expected[i];
        v[i].uaddr = reinterpret_cast<std::uintptr_t>(&words[i]->seq);
        v[i].flags = kFutex32;  // shared: the words of the region are mapped by several processes
        v[i].reserved = 0;
    }
    struct timespec* deadline = nullptr;
    if (waitNs != UINT64_MAX) {
        std::uint64_t at = NowNs() + waitNs;
        ts.tv_sec = static_cast<time_t>(at / 1000000000u);
        ts.tv_nsec = static_cast<long>(at % 1000000000u);
        deadline = &ts;
    }
    long rc = ::syscall(kSysFutexWaitv, v, n, 0, deadline, CLOCK_MONOTONIC);
    return rc >= 0 || errno == EAGAIN;
}

}  // namespace

DWORD WaitAny(Waitable* const* objects, DWORD count, DWORD timeoutMs) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    if (timeoutMs == 0) {
        Lock lock;
        return TryEach(objects, count);
    }
    Region* r = R();
    // The objects' words, each once.
    WaitWord* words[MAXIMUM_WAIT_OBJECTS];
    int nWords = 0;
    for (DWORD i = 0; i < count; ++i) {
        WaitWord* w = objects[i]->WakeWord();
        if (!w) w = &r->others;
        bool seen = false;
        for (int j = 0; j < nWords && !seen; ++j) seen = words[j] == w;
        if (!seen) words[nWords++] = w;
    }
    // Without the vectored wait, a wait on several words sleeps on the common word instead and
    // registers on each object's word as a far sleeper.
    const bool viaCommon = nWords > 1 && !(VectoredAvailable() && g_useVectored.load(std::memory_order_relaxed));
    WaitWord* commonWord[1] = {&r->common};
    WaitWord* const* sleepWords = viaCommon ? commonWord : words;
    const int nSleep = viaCommon ? 1 : nWords;

    const std::uint64_t deadline = timeoutMs == INFINITE ? UINT64_MAX : NowNs() + timeoutMs * 1000000ull;
    for (;;) {
        // Register and read the words before looking at the objects: a change made after the look
        // then shows as a changed word or reaches the futex wake-up.
        std::uint32_t expected[MAXIMUM_WAIT_OBJECTS];
        for (int i = 0; i < nSleep; ++i) {
            sleepWords[i]->sleepers.fetch_add(1, std::memory_order_seq_cst);
            expected[i] = sleepWords[i]->seq.load(std::memory_order_seq_cst);
        }
        if (viaCommon)
            for (int i = 0; i < nWords; ++i) words[i]->farSleepers.fetch_add(1, std::memory_order_seq_cst);
        auto unregister = [&] {
            for (int i = 0; i < nSleep; ++i) sleepWords[i]->sleepers.fetch_sub(1, std::memory_order_seq_cst);
            if (viaCommon)
                for (int i = 0; i < nWords; ++i) words[i]->farSleepers.fetch_sub(1, std::memory_order_seq_cst);
        };
        DWORD result;
        DWORD poll = 0;
        {
            Lock lock;
            result = TryEach(objects, count);
            for (DWORD i = 0; result == WAIT_TIMEOUT && i < count; ++i) {
                DWORD p = objects[i]->PollIntervalMs();
                if (p && (!poll || p < poll)) poll = p;
            }
        }
        if (result != WAIT_TIMEOUT) {
            unregister();
            return result;
        }
        std::uint64_t now = NowNs();
        std::uint64_t waitNs = deadline == UINT64_MAX ? UINT64_MAX : deadline > now ? deadline - now : 0;
        if (poll && poll * 1000000ull < waitNs) waitNs = poll * 1000000ull;
        if (waitNs > 0 && BeginSleep(sleepWords[0])) {
            if (SleepOn(sleepWords, expected, nSleep, waitNs)) ++t_wakeups;
            EndSleep();
        }
        unregister();
        if (ThreadStopRequested()) return WAIT_FAILED;  // the caller's pause point ends the thread
        if (deadline != UINT64_MAX && NowNs() >= deadline) {
            // One last look: a signal that raced with the time-out still counts.
            Lock lock;
            return TryEach(objects, count);
        }
    }
}

std::uint64_t WakeupsOfThisThread() { return t_wakeups; }

bool VectoredWaitAvailable() { return VectoredAvailable(); }

void UseVectoredWait(bool on) { g_useVectored.store(on, std::memory_order_relaxed); }

// ---- liveness ----

std::uint64_t ProcessStartTime(int pid) {
    char state;
    std::uint64_t start;
    if (pid <= 0 || !ReadStat("/proc/" + std::to_string(pid) + "/stat", &state, &start)) return 0;
    return start;
}

bool ProcessAlive(int pid, std::uint64_t startTime) {
    char state;
    std::uint64_t start;
    if (pid <= 0 || !ReadStat("/proc/" + std::to_string(pid) + "/stat", &state, &start)) return false;
    if (state == 'Z' || state == 'X' || state == 'x') return false;
    return startTime == 0 || start == startTime;
}

bool ThreadAlive(int pid, int tid, std::uint64_t startTime) {
    char state;
    std::uint64_t start;
    if (pid <= 0 || tid <= 0) return false;
    if (!ReadStat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat", &state, &start))
        return false;
    if (state == 'Z' || state == 'X' || state == 'x') return false;
    return startTime == 0 || ProcessStartTime(pid) == startTime;
}

std::uint64_t SelfStartTime() {
    static std::uint64_t cached = 0;
    static int cachedPid = 0;
    int pid = SelfPid();
    if (cachedPid != pid) {
        cached = ProcessStartTime(pid);
        cachedPid = pid;
    }
    return cached;
}

// ---- file shares ----

// Frees the share entries of processes that ended without closing their files (a program killed,
// or one that ended with files open); returns the first entry freed, or -1. Each process is asked
// about once (lock held).
namespace {
// Frees a file-share entry and takes it off its holder's count (lock held).
void FreeShareLocked(ShareSlot& s) {
    if (!s.inUse) return;
    Region* r = R();
    if (s.proc >= 0 && s.proc < kMaxProcs) {
        ProcSlot& p = r->procs[s.proc];
        if (p.inUse && p.pid == s.pid && p.start == s.start && p.shares > 0) {
            --p.shares;
            if (p.groupIndex >= 0 && r->groups[p.groupIndex].shares > 0) --r->groups[p.groupIndex].shares;
        }
    }
    s.inUse = 0;
}
}  // namespace

int SweepDeadSharesLocked() {
    Region* r = R();
    const int self = SelfPid();
    int first = -1;
    std::vector<std::pair<std::pair<int, std::uint64_t>, bool>> known;  // (pid, start) -> alive
    for (int i = 0; i < kMaxShares; ++i) {
        ShareSlot& s = r->shares[i];
        if (!s.inUse || s.pid == self) continue;
        auto key = std::make_pair(static_cast<int>(s.pid), s.start);
        bool alive = false, found = false;
        for (auto& k : known)
            if (k.first == key) {
                alive = k.second;
                found = true;
                break;
            }
        if (!found) {
            alive = ProcessAlive(s.pid, s.start);
            known.emplace_back(key, alive);
        }
        if (alive) continue;
        FreeShareLocked(s);
        if (first < 0) first = i;
    }
    return first;
}

void DropSharesOfLocked(int pid, std::uint64_t start) {
    Region* r = R();
    const int end = std::min<int>(static_cast<int>(r->sharesEnd), kMaxShares);
    for (int i = 0; i < end; ++i) {
        ShareSlot& s = r->shares[i];
        if (s.inUse && s.pid == pid && s.start == start) FreeShareLocked(s);
    }
}

namespace {
// The debug line of a refused file open, once a second at most.
void ShareQuotaLine() {
    static std::atomic<std::int64_t> last{0};
    const std::int64_t now = static_cast<std::int64_t>(::time(nullptr));
    if (last.exchange(now) == now) return;
    NKDbgPrintfW(u"[KERNEL] this program holds %d open files, its share of the device's table: no more are opened "
                 u"for it (ERROR_TOO_MANY_OPEN_FILES)\r\n",
                 kShareQuotaPerProgram);
}
}  // namespace

DWORD AcquireFileShare(std::uint64_t dev, std::uint64_t ino, DWORD access, DWORD share, std::uint32_t* token) {
    constexpr DWORD kRead = GENERIC_READ | GENERIC_ALL;
    constexpr DWORD kWrite = GENERIC_WRITE | GENERIC_ALL;
    constexpr DWORD kShareRead = 1, kShareWrite = 2;
    Region* r = R();
    Lock lock;
    int freeIdx = -1;
    const int end = std::min<int>(static_cast<int>(r->sharesEnd), kMaxShares);
    for (int i = 0; i < end; ++i) {
        ShareSlot& s = r->shares[i];
        if (!s.inUse) {
            if (freeIdx < 0) freeIdx = i;
            continue;
        }
        if (s.dev != dev || s.ino != ino) continue;
        bool conflict = ((access & kRead) && !(s.share & kShareRead)) || ((access & kWrite) && !(s.share & kShareWrite)) ||
                        ((s.access & kRead) && !(share & kShareRead)) || ((s.access & kWrite) && !(share & kShareWrite));
        if (!conflict) continue;
        if (s.pid != SelfPid() && !ProcessAlive(s.pid, s.start)) {
            FreeShareLocked(s);  // the holder died without closing
            if (freeIdx < 0) freeIdx = i;
            continue;
        }
        return ERROR_SHARING_VIOLATION;
    }
    // One program may not take the table from the others: its processes together hold at most
    // their share of it.
    const int self = SelfProcLocked(true);
    if (self >= 0 && ProgramSharesLocked(self, false) >= kShareQuotaPerProgram &&
        ProgramSharesLocked(self, true) >= kShareQuotaPerProgram) {
        ShareQuotaLine();
        return ERROR_TOO_MANY_OPEN_FILES;
    }
    if (freeIdx < 0 && end < kMaxShares) freeIdx = end;
    if (freeIdx < 0) freeIdx = SweepDeadSharesLocked();
    if (freeIdx < 0) return ERROR_TOO_MANY_OPEN_FILES;
    if (freeIdx >= static_cast<int>(r->sharesEnd)) r->sharesEnd = static_cast<std::uint32_t>(freeIdx) + 1;
    ShareSlot& s = r->shares[freeIdx];
    s.pid = SelfPid();
    s.start = SelfStartTime();
    s.dev = dev;
    s.ino = ino;
    s.access = access;
    s.share = share;
    s.proc = self;
    if (self >= 0) {
        ProcSlot& p = r->procs[self];
        ++p.shares;
        if (p.groupIndex >= 0) ++r->groups[p.groupIndex].shares;
    }
    s.inUse = 1;
    *token = static_cast<std::uint32_t>(freeIdx) + 1;
    return ERROR_SUCCESS;
}

int FileSharesInUse() {
    Lock lock;
    int n = 0;
    for (const auto& s : R()->shares) n += s.inUse ? 1 : 0;
    return n;
}

void ReleaseFileShare(std::uint32_t token) {
    if (token == 0 || token > static_cast<std::uint32_t>(kMaxShares)) return;
    Region* r = R();
    Lock lock;
    ShareSlot& s = r->shares[token - 1];
    if (s.inUse && s.pid == SelfPid()) FreeShareLocked(s);
    // The scan of the table stops at the last entry in use.
    while (r->sharesEnd > 0 && !r->shares[r->sharesEnd - 1].inUse) --r->sharesEnd;
}

namespace {
// Whether the root has a region to keep the generation in. A process that only reads or writes the
// volume table (devicectl card on a stopped root) makes none: with no region, no process of the root
// holds a copy of the table, and a region made later starts every copy afresh.
bool RegionForVolumes() {
    if (g_regionMapped.load(std::memory_order_acquire)) return true;
    const int fd = ::shm_open(RegionShmName().c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}
}  // namespace

bool RegionMappedHere() { return g_regionMapped.load(std::memory_order_acquire); }

std::uint64_t VolumesGeneration() {
    return RegionForVolumes() ? R()->volumesGeneration.load(std::memory_order_acquire) : 0;
}

void BumpVolumesGeneration() {
    if (RegionForVolumes()) R()->volumesGeneration.fetch_add(1, std::memory_order_acq_rel);
}

// ---- clock ----

std::int64_t ClockOffset100ns() {
    Lock lock;
    return R()->clockOffset100ns;
}

void SetClockOffset100ns(std::int64_t offset) {
    Lock lock;
    R()->clockOffset100ns = offset;
}

std::int32_t TimeZoneBiasMinutes() {
    Lock lock;
    return R()->tzBiasMinutes;
}

void SetTimeZoneBiasMinutes(std::int32_t minutes) {
    Lock lock;
    R()->tzBiasMinutes = minutes;
}

// ---- process table ----
std::uint64_t ProgramKey(std::u16string_view exe) {
    // FNV-1a over the path with ASCII letters folded; never 0.
    std::uint64_t h = 1469598103934665603ull;
    for (char16_t c : exe) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        h = (h ^ static_cast<std::uint64_t>(c)) * 1099511628211ull;
    }
    return h ? h : 1;
}

namespace {

ProcessEntry ToEntry(const ProcSlot& p) {
    ProcessEntry e;
    e.pid = p.pid;
    e.parentPid = p.parentPid;
    e.startTime = p.start;
    std::size_t n = 0;
    while (n < kNameMax && p.exe[n]) ++n;
    e.exePath.assign(p.exe, n);
    e.exitCode = p.exitCode;
    e.exited = p.exited != 0;
    e.killed = p.exited == kExitedKilled;
    e.group = p.group;
    return e;
}

ProcSlot* FindOrAllocLocked(int pid, std::uint64_t start, bool alloc);

// Takes an entry out of its program group, with what it holds; the group's entry is freed with its
// last member (lock held).
void LeaveGroupLocked(ProcSlot& p) {
    Region* r = R();
    if (p.groupIndex >= 0 && p.groupIndex < kMaxProcs) {
        GroupSlot& g = r->groups[p.groupIndex];
        g.slotHolds -= std::min(g.slotHolds, p.slotHolds);
        g.shares -= std::min(g.shares, p.shares);
        if (g.members > 0 && --g.members == 0) std::memset(static_cast<void*>(&g), 0, sizeof g);
    }
    p.groupIndex = -1;
}

// Puts an entry into the group `key`, with what it holds (lock held).
void JoinGroupLocked(ProcSlot& p, std::uint64_t key) {
    Region* r = R();
    if (p.groupIndex >= 0 && r->groups[p.groupIndex].key == key) return;
    LeaveGroupLocked(p);
    int freeIdx = -1;
    for (int i = 0; i < kMaxProcs; ++i) {
        if (r->groups[i].key == key) {
            freeIdx = i;
            break;
        }
        if (!r->groups[i].key && freeIdx < 0) freeIdx = i;
    }
    p.group = key;
    if (freeIdx < 0) return;  // never: there are as many groups as entries
    GroupSlot& g = r->groups[freeIdx];
    g.key = key;
    ++g.members;
    g.slotHolds += p.slotHolds;
    g.shares += p.shares;
    p.groupIndex = freeIdx;
}

// Sets the program group of an entry (lock held): its own executable's, or, for a program that runs
// from a file any program may write, its starter's when that one is such a program too.
void AssignGroupLocked(ProcSlot& p, const std::u16string& exe, bool inherits, int starterPid, std::uint64_t starterStart) {
    p.inherits = inherits ? 1 : 0;
    // A program that runs from a file any program may write is known as unchecked (as its identity
    // is): whatever path it names itself by, it never joins an installed program's group.
    std::uint64_t key = inherits ? ProgramKey(std::u16string(kUncheckedMark) + exe) : ProgramKey(exe);
    if (inherits && starterPid > 0) {
        ProcSlot* s = FindOrAllocLocked(starterPid, starterStart, false);
        if (s && s != &p && s->inherits && s->group) key = s->group;
    }
    JoinGroupLocked(p, key);
}

// This process's own entry gets its group from what the process runs (prepared outside the lock).
void AssignSelfGroupLocked(ProcSlot& p) {
    if (g_selfImagePid.load(std::memory_order_acquire) != SelfPid()) return;  // not known yet: later
    SelfImage img;
    {
        std::lock_guard<std::mutex> g(g_selfImageMu);
        img = g_selfImage;
    }
    const int parent = static_cast<int>(::getppid());
    AssignGroupLocked(p, img.exe, img.inherits, parent, ProcessStartTime(parent));
}

void SetExe(ProcSlot& p, const std::u16string& exe) {
    std::size_t n = std::min<std::size_t>(exe.size(), kNameMax - 1);
    std::memcpy(p.exe, exe.data(), n * sizeof(char16_t));
    p.exe[n] = 0;
}

// Finds the entry of (pid, start) or allocates one: a free entry, else the oldest of the processes that
// ended, else the oldest of those that died without ending (lock held).
ProcSlot* FindOrAllocLocked(int pid, std::uint64_t start, bool alloc) {
    Region* r = R();
    ProcSlot* freeSlot = nullptr;
    ProcSlot* oldestExited = nullptr;
    for (auto& p : r->procs) {
        if (p.inUse && p.pid == pid && p.start == start) return &p;
        if (!alloc) continue;
        if (!p.inUse) {
            if (!freeSlot) freeSlot = &p;
        } else if (p.exited && (!oldestExited || p.seq < oldestExited->seq)) {
            oldestExited = &p;
        }
    }
    if (!alloc) return nullptr;
    ProcSlot* s = freeSlot ? freeSlot : oldestExited;
    if (!s) {
        // Only entries of processes that may have been killed are left: the oldest dead one goes,
        // asking the system about as few as possible.
        ProcSlot* order[kMaxProcs];
        int n = 0;
        for (auto& p : r->procs) order[n++] = &p;
        std::sort(order, order + n, [](const ProcSlot* a, const ProcSlot* b) { return a->seq < b->seq; });
        for (int i = 0; i < n && !s; ++i)
            if (!ProcessAlive(order[i]->pid, order[i]->start)) s = order[i];
    }
    if (!s) return nullptr;
    if (s->inUse) {
        // What the dead process still held: its objects and its files.
        DropHoldsOfProcLocked(static_cast<int>(s - r->procs));
        DropSharesOfLocked(s->pid, s->start);
        LeaveGroupLocked(*s);
    }
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->groupIndex = -1;
    s->inUse = 1;
    s->pid = pid;
    s->start = start;
    s->exitCode = STILL_ACTIVE;
    s->seq = r->nextProcSeq++;
    if (pid == SelfPid() && start == SelfStartTime()) AssignSelfGroupLocked(*s);
    return s;
}

}  // namespace

int SelfProcLocked(bool alloc) {
    static int cachedPid = 0;
    static int cachedIndex = -1;
    Region* r = R();
    int pid = SelfPid();
    std::uint64_t start = SelfStartTime();
    if (cachedPid == pid && cachedIndex >= 0) {
        const ProcSlot& p = r->procs[cachedIndex];
        if (p.inUse && p.pid == pid && p.start == start) return cachedIndex;
    }
    ProcSlot* p = FindOrAllocLocked(pid, start, alloc);
    if (p && !p->group) AssignSelfGroupLocked(*p);
    cachedPid = pid;
    cachedIndex = p ? static_cast<int>(p - r->procs) : -1;
    return cachedIndex;
}

void RegisterSelf(const std::u16string& exeDevicePath) {
    {
        Lock lock;
        ProcSlot* p = FindOrAllocLocked(SelfPid(), SelfStartTime(), true);
        if (!p) return;
        if (!p->exe[0] || !exeDevicePath.empty()) SetExe(*p, exeDevicePath);
        p->parentPid = static_cast<int>(::getppid());
        p->listed = 1;
        if (!p->group) AssignSelfGroupLocked(*p);
    }
    WakeAll();  // a watcher of the table (the device host) looks at the new entry
}

int AddProcess(int pid, std::uint64_t startTime, const std::u16string& exeDevicePath, bool fromImage) {
    const bool inherits = fromImage || !IsInstalledProgramPath(exeDevicePath);
    int index;
    {
        Lock lock;
        ProcSlot* p = FindOrAllocLocked(pid, startTime, true);
        if (!p) return -1;
        SetExe(*p, exeDevicePath);
        p->parentPid = SelfPid();
        p->listed = 1;
        // The starter knows what it started; its own entry holds the group an inheriting program joins.
        const int self = SelfProcLocked(true);
        (void)self;
        AssignGroupLocked(*p, exeDevicePath, inherits, SelfPid(), SelfStartTime());
        index = static_cast<int>(p - R()->procs);
    }
    WakeAll();  // a watcher of the table (the device host) looks at the new entry
    return index;
}

std::uint64_t ProcessesAdded() {
    Lock lock;
    return R()->nextProcSeq;
}

namespace {
// The dead processes of the program of entry `proc` give back what they hold (lock held).
void DropDeadOfProgramLocked(int proc, bool slots, bool shares) {
    Region* r = R();
    const int gi = r->procs[proc].groupIndex;
    for (int i = 0; i < kMaxProcs; ++i) {
        ProcSlot& p = r->procs[i];
        if (!p.inUse || i == proc || (gi >= 0 ? p.groupIndex != gi : true)) continue;
        if (!(slots && p.slotHolds) && !(shares && p.shares)) continue;
        if (ProcessAlive(p.pid, p.start)) continue;
        if (slots) DropHoldsOfProcLocked(i);
        if (shares) DropSharesOfLocked(p.pid, p.start);
    }
}
}  // namespace

int ProgramSlotHoldsLocked(int proc, bool aliveOnly) {
    Region* r = R();
    if (proc < 0 || proc >= kMaxProcs) return 0;
    if (aliveOnly) DropDeadOfProgramLocked(proc, true, false);
    const ProcSlot& p = r->procs[proc];
    return static_cast<int>(p.groupIndex >= 0 ? r->groups[p.groupIndex].slotHolds : p.slotHolds);
}

int ProgramSharesLocked(int proc, bool aliveOnly) {
    Region* r = R();
    if (proc < 0 || proc >= kMaxProcs) return 0;
    if (aliveOnly) DropDeadOfProgramLocked(proc, false, true);
    const ProcSlot& p = r->procs[proc];
    return static_cast<int>(p.groupIndex >= 0 ? r->groups[p.groupIndex].shares : p.shares);
}

int SweepDeadProcessesLocked() {
    Region* r = R();
    int swept = 0;
    for (int i = 0; i < kMaxProcs; ++i) {
        ProcSlot& p = r->procs[i];
        if (!p.inUse || (!p.slotHolds && !p.shares) || p.pid == SelfPid()) continue;
        if (ProcessAlive(p.pid, p.start)) continue;
        DropHoldsOfProcLocked(i);
        DropSharesOfLocked(p.pid, p.start);
        ++swept;
    }
    return swept;
}

void MarkSelfExited(DWORD exitCode) { MarkExited(SelfPid(), SelfStartTime(), exitCode); }

void MarkExited(int pid, std::uint64_t startTime, DWORD exitCode, bool killed) {
    {
        Lock lock;
        ProcSlot* p = FindOrAllocLocked(pid, startTime, false);
        if (p && !p->exited) {
            p->exited = killed ? kExitedKilled : kExitedItself;
            p->exitCode = exitCode;
        }
    }
    WakeAll();
}

std::vector<ProcessEntry> ListProcesses() {
    std::vector<ProcessEntry> out;
    Lock lock;
    for (auto& p : R()->procs) {
        if (!p.inUse || !p.listed) continue;
        if (p.exited || !ProcessAlive(p.pid, p.start)) continue;
        out.push_back(ToEntry(p));
    }
    return out;
}

bool FindProcess(int pid, std::uint64_t startTime, ProcessEntry* out) {
    Lock lock;
    ProcSlot* p = FindOrAllocLocked(pid, startTime, false);
    if (!p) return false;
    *out = ToEntry(*p);
    return true;
}

// ---- removal when the device stops ----

namespace {
// True when a process other than this one maps the host object /dev/shm<name> (as it is now, not a
// removed one of the same name).
bool MappedByOthers(const std::string& name) {
    const std::string want = "/dev/shm" + name;
    const std::string self = std::to_string(::getpid());
    DIR* proc = ::opendir("/proc");
    if (!proc) return true;
    bool found = false;
    while (dirent* e = ::readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9' || self == e->d_name) continue;
        std::ifstream maps(std::string("/proc/") + e->d_name + "/maps");
        for (std::string line; !found && std::getline(maps, line);)
            found = line.size() >= want.size() && line.compare(line.size() - want.size(), want.size(), want) == 0 &&
                    (line.size() == want.size() || line[line.size() - want.size() - 1] == ' ');
        if (found) break;
    }
    ::closedir(proc);
    return found;
}
}  // namespace

bool RemoveRegionIfUnused() {
    std::string lockPath = SystemDir() + "/kernel.lock";
    int lfd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lfd < 0) return false;
    ::flock(lfd, LOCK_EX);  // no process opens the region meanwhile
    Region* r = R();
    bool removed = false;
    if (!MappedByOthers(RegionShmName())) {
        {
            Lock lock;
            for (int i = 0; i < kMaxSlots; ++i)
                if (r->slots[i].kind == SlotKind::Mapping) ::shm_unlink(MappingShmName(i, r->slots[i].serial).c_str());
        }
        ::shm_unlink(RegionShmName().c_str());
        removed = true;
    }
    ::flock(lfd, LOCK_UN);
    ::close(lfd);
    return removed;
}

// ---- cleanup (tests) ----

void DestroyAll() {
    Region* r = R();
    {
        Lock lock;
        for (int i = 0; i < kMaxSlots; ++i) {
            if (r->slots[i].kind == SlotKind::Mapping) ::shm_unlink(MappingShmName(i, r->slots[i].serial).c_str());
        }
    }
    ::shm_unlink(RegionShmName().c_str());
}

}  // namespace wce::kernel

namespace wce {
void ShutdownDeviceRootForTests() { kernel::DestroyAll(); }
}  // namespace wce

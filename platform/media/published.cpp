// The shared record of the device's players (see published.h).
#include "platform/media/published.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/core/devroot.h"
#include "platform/core/kernel.h"
#include "platform/core/process.h"
#include "platform/media/log.h"

namespace wce::media {
namespace {

// Maps one fixed-size table into each process that needs it, and lets players claim, fill and free
// slots in it. Every public function except PublishedPath first goes through Table, which opens
// and maps the file once per process, and then holds TableLock while it touches slots. A player's
// calls run from AcquirePublished, whose result is the slot number for the later ones, through
// updates to ReleasePublished. Slots left by dead processes are cleared during acquiring and
// listing, so no cleanup at exit is needed.
static_assert(sizeof(pthread_mutex_t) <= sizeof(PublishedTable::lock));

PublishedTable* g_table = nullptr;
std::once_flag g_once;

pthread_mutex_t* Mutex(PublishedTable* t) { return reinterpret_cast<pthread_mutex_t*>(t->lock); }

// Runs under the file lock taken in OpenTable, so two processes cannot set up the mutex at once.
void InitTable(PublishedTable* t) {
    std::memset(static_cast<void*>(t), 0, sizeof *t);
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    // Robust means that a process dying inside the lock does not block the others: the next locker
    // gets EOWNERDEAD, which TableLock handles.
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(Mutex(t), &attr);
    pthread_mutexattr_destroy(&attr);
    t->size = sizeof *t;
    t->version = kPublishedVersion;
    // The magic goes in last, after the memset cleared it. A table whose setup stopped halfway
    // therefore fails the check in OpenTable and is set up again.
    std::atomic_thread_fence(std::memory_order_release);
    t->magic = kPublishedMagic;
}

void OpenTable() {
    std::string dir = SystemDir() + "/media";
    ::mkdir(dir.c_str(), 0700);
    int fd = ::open(PublishedPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        Log("cannot open the players' record %s: %s", PublishedPath().c_str(), std::strerror(errno));
        return;
    }
    ::flock(fd, LOCK_EX);
    struct stat st {};
    ::fstat(fd, &st);
    // A newly created file has size 0 and the table takes 80 + 64 * 704 = 45136 bytes, so any
    // other size counts as fresh and is resized before mapping.
    bool fresh = static_cast<std::uint64_t>(st.st_size) != sizeof(PublishedTable);
    void* p = MAP_FAILED;
    if (!fresh || ::ftruncate(fd, sizeof(PublishedTable)) == 0)
        p = ::mmap(nullptr, sizeof(PublishedTable), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) {
        auto* t = static_cast<PublishedTable*>(p);
        if (fresh || t->magic != kPublishedMagic || t->version != kPublishedVersion || t->size != sizeof(PublishedTable))
            InitTable(t);
        g_table = t;
    } else {
        Log("cannot map the players' record: %s", std::strerror(errno));
    }
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

// Null when the file could not be opened or mapped. The failure is kept for the life of the
// process, since call_once does not try again.
PublishedTable* Table() {
    std::call_once(g_once, OpenTable);
    return g_table;
}

class TableLock {
public:
    explicit TableLock(PublishedTable* t) : t_(t) {
        // With EOWNERDEAD the lock is already held by this thread. Unlocking without marking it
        // consistent would make the mutex unusable for everyone.
        if (pthread_mutex_lock(Mutex(t_)) == EOWNERDEAD) pthread_mutex_consistent(Mutex(t_));
    }
    ~TableLock() { pthread_mutex_unlock(Mutex(t_)); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

private:
    PublishedTable* t_;
};

// Copies the end of s (the useful part of a long path) with a terminator.
template <std::size_t N>
void CopyTail(char16_t (&dst)[N], const std::u16string& s) {
    // One element is kept for the terminator: with N = 64 and 100 characters, n is 63 and the copy
    // starts at index 37.
    std::size_t n = std::min(s.size(), N - 1);
    std::memcpy(dst, s.data() + (s.size() - n), n * sizeof(char16_t));
    dst[n] = 0;
}

// Stops at N even when no terminator is found, so it never reads past the array.
template <std::size_t N>
std::u16string ReadText(const char16_t (&src)[N]) {
    std::size_t n = 0;
    while (n < N && src[n]) ++n;
    return std::u16string(src, n);
}

}  // namespace

std::string PublishedPath() { return SystemDir() + "/media/players"; }

int AcquirePublished() {
    PublishedTable* t = Table();
    if (!t) return -1;
    const int pid = static_cast<int>(::getpid());
    const std::uint64_t start = kernel::SelfStartTime();
    TableLock lk(t);
    int pick = -1;
    for (int i = 0; i < kPublishedSlots; ++i) {
        PublishedPlayer& s = t->slots[i];
        // The start time tells a reused pid from the process that claimed the slot. The loop goes
        // on after a pick is found, so every dead slot is freed.
        if (s.inUse && !kernel::ProcessAlive(s.pid, s.start)) s = PublishedPlayer{};
        if (!s.inUse && pick < 0) pick = i;
    }
    if (pick < 0) return -1;
    PublishedPlayer& s = t->slots[pick];
    s = PublishedPlayer{};
    s.inUse = 1;
    s.pid = pid;
    s.start = start;
    s.state = 1;
    s.posMs = s.durMs = -1;
    CopyTail(s.program, SelfDevicePath());
    return pick;
}

void UpdatePublished(int slot, const PlayerReport& r) {
    PublishedTable* t = Table();
    if (!t || slot < 0 || slot >= kPublishedSlots) return;
    TableLock lk(t);
    PublishedPlayer& s = t->slots[slot];
    // A forked child inherits the mapping and the slot number but has another pid, so it cannot
    // change its parent's entry.
    if (!s.inUse || s.pid != static_cast<int>(::getpid())) return;
    s.state = r.state;
    s.posMs = r.posMs;
    s.durMs = r.durMs;
    s.volume = r.volume;
    std::memcpy(s.overlay, r.overlay, sizeof s.overlay);
    s.frames = r.frames;
}

void PublishPath(int slot, const std::u16string& devicePath) {
    PublishedTable* t = Table();
    if (!t || slot < 0 || slot >= kPublishedSlots) return;
    TableLock lk(t);
    PublishedPlayer& s = t->slots[slot];
    if (s.inUse && s.pid == static_cast<int>(::getpid())) CopyTail(s.path, devicePath);
}

void ReleasePublished(int slot) {
    PublishedTable* t = Table();
    if (!t || slot < 0 || slot >= kPublishedSlots) return;
    TableLock lk(t);
    PublishedPlayer& s = t->slots[slot];
    if (s.inUse && s.pid == static_cast<int>(::getpid())) s = PublishedPlayer{};
}

// Entries are copied out under the lock, so the caller can use them after it is released.
std::vector<PublishedEntry> ListPublished() {
    std::vector<PublishedEntry> out;
    PublishedTable* t = Table();
    if (!t) return out;
    TableLock lk(t);
    for (auto& s : t->slots) {
        if (!s.inUse) continue;
        if (!kernel::ProcessAlive(s.pid, s.start)) {
            s = PublishedPlayer{};
            continue;
        }
        PublishedEntry e;
        e.pid = s.pid;
        e.report.state = s.state;
        e.report.posMs = s.posMs;
        e.report.durMs = s.durMs;
        e.report.volume = s.volume;
        std::memcpy(e.report.overlay, s.overlay, sizeof s.overlay);
        e.report.frames = s.frames;
        e.program = ReadText(s.program);
        e.path = ReadText(s.path);
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace wce::media

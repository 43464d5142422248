// The registry's write gate: a first-come, first-served queue of writers shared by every process.
#include "platform/registry/write_gate.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/core/devroot.h"
#include "platform/core/kernel.h"

namespace wce::reg::gate {
namespace {

static_assert(sizeof(pthread_mutex_t) <= sizeof(Block::lock));
static_assert(offsetof(Block, slots) % 8 == 0);

constexpr long kCheckMs = 50;     // how often a waiter looks for writers that died ahead of it
constexpr long kGiveUpMs = 5000;  // then it goes ahead on SQLite's lock (its busy time-out)
constexpr long kSpinNs = 300000;  // how long the next writer in line polls before it sleeps

// Values of Slot::turn.
constexpr std::uint32_t kWaiting = 0;
constexpr std::uint32_t kNext = 2;  // next in line: polls, so that the hand-over costs no wake-up
constexpr std::uint32_t kTurn = 1;

std::string BootId() {
    char buf[64] = {};
    int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    std::string id(buf, n > 0 ? static_cast<size_t>(n) : 0);
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id.substr(0, sizeof(Block::bootId) - 1);
}

long MonoNs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

long MonoMs() { return MonoNs() / 1000000; }

void FutexWait(std::atomic<std::uint32_t>* word, std::uint32_t expected, long ms) {
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000};
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAIT, expected, &ts, nullptr, 0);
}

void FutexWake(std::atomic<std::uint32_t>* word) {
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

pthread_mutex_t* Mutex(Block* b) { return reinterpret_cast<pthread_mutex_t*>(b->lock); }

// Sets the table up afresh (under the file lock, with no live user: new file, other layout or an
// earlier boot).
void Init(Block* b, const std::string& boot) {
    std::memset(static_cast<void*>(b), 0, sizeof(Block));
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(Mutex(b), &attr);
    pthread_mutexattr_destroy(&attr);
    std::memcpy(b->bootId, boot.data(), boot.size());
    b->nextTicket = 1;
    b->size = sizeof(Block);
    b->version = kVersion;
    __atomic_store_n(&b->magic, kMagic, __ATOMIC_RELEASE);
}

// Maps this root's gate file, or nullptr when it cannot be had (writes then go ahead without it).
// The mapping is kept for the process's life and inherited by a forked child.
Block* MapBlock() {
    int fd = ::open((wce::SystemDir() + "/registry.gate").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    Block* b = nullptr;
    if (::flock(fd, LOCK_EX) == 0) {
        struct stat st {};
        bool ok = ::fstat(fd, &st) == 0;
        bool fresh = ok && static_cast<std::uint64_t>(st.st_size) != sizeof(Block);
        if (fresh) ok = ::ftruncate(fd, sizeof(Block)) == 0;
        void* p = ok ? ::mmap(nullptr, sizeof(Block), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
        if (p != MAP_FAILED) {
            b = static_cast<Block*>(p);
            std::string boot = BootId();
            if (fresh || b->magic != kMagic || b->version != kVersion || b->size != sizeof(Block) ||
                std::strncmp(b->bootId, boot.c_str(), sizeof b->bootId) != 0)
                Init(b, boot);
        }
        ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return b;
}

Block* Gate() {
    static Block* const b = MapBlock();
    return b;
}

// Holds the table. A holder that died leaves it as consistent as any step leaves it.
class Guard {
public:
    explicit Guard(Block* b) : b_(b) {
        int rc = pthread_mutex_lock(Mutex(b_));
        if (rc == EOWNERDEAD) rc = pthread_mutex_consistent(Mutex(b_));
        held_ = rc == 0;
    }
    ~Guard() {
        if (held_) pthread_mutex_unlock(Mutex(b_));
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    bool Held() const { return held_; }

private:
    Block* b_;
    bool held_ = false;
};

void Signal(Slot* s, std::uint32_t to) {
    if (!s || s->turn.load(std::memory_order_acquire) == to) return;
    s->turn.store(to, std::memory_order_release);
    FutexWake(&s->turn);
}

// Gives the turn to the oldest slot in use and tells the one after it that it is next (under the
// guard); either may know already.
void GrantHead(Block* b) {
    Slot *head = nullptr, *next = nullptr;
    for (Slot& s : b->slots) {
        if (s.pid == 0) continue;
        if (!head || s.ticket < head->ticket) {
            next = head;
            head = &s;
        } else if (!next || s.ticket < next->ticket) {
            next = &s;
        }
    }
    Signal(head, kTurn);
    if (next && next->turn.load(std::memory_order_acquire) == kWaiting) Signal(next, kNext);
}

void Free(Slot& s) {
    s.turn.store(kWaiting, std::memory_order_relaxed);
    s.pid = 0;
}

// Frees the slots, older than ticket, of processes that no longer run (under the guard).
bool ReapDead(Block* b, std::uint64_t ticket) {
    bool any = false;
    const int self = static_cast<int>(::getpid());
    for (Slot& s : b->slots) {
        if (s.pid == 0 || s.pid == self || s.ticket >= ticket) continue;
        if (!wce::kernel::ProcessAlive(s.pid, s.start)) {
            Free(s);
            any = true;
        }
    }
    return any;
}

// A slot's owner as it was read.
struct Owner {
    int slot = -1;
    std::int32_t pid = 0;
    std::uint64_t start = 0;
    std::uint64_t ticket = 0;
};

// The owners of the slots older than ticket, other than this process (read under the guard).
int OwnersAhead(Block* b, std::uint64_t ticket, Owner* out) {
    int n = 0;
    Guard g(b);
    if (!g.Held()) return 0;
    const int self = static_cast<int>(::getpid());
    for (int i = 0; i < kSlots; ++i) {
        const Slot& s = b->slots[i];
        if (s.pid != 0 && s.pid != self && s.ticket < ticket) out[n++] = {i, s.pid, s.start, s.ticket};
    }
    return n;
}

// Frees the slot of a writer found dead, unless it has changed hands since it was read (under the
// guard).
bool FreeIfOwner(Block* b, const Owner& o) {
    Slot& s = b->slots[o.slot];
    if (s.pid != o.pid || s.start != o.start || s.ticket != o.ticket) return false;
    Free(s);
    return true;
}

int TakeSlot(Block* b) {
    for (int i = 0; i < kSlots; ++i)
        if (b->slots[i].pid == 0) return i;
    return -1;
}

}  // namespace

Pass::Pass() {
    Block* b = Gate();
    if (!b) return;
    int me;
    {
        Guard g(b);
        if (!g.Held()) return;
        me = TakeSlot(b);
        if (me < 0 && ReapDead(b, UINT64_MAX)) me = TakeSlot(b);
        if (me < 0) return;  // more writers than slots: this one goes ahead on SQLite's lock
        Slot& s = b->slots[me];
        s.turn.store(kWaiting, std::memory_order_relaxed);
        s.start = wce::kernel::SelfStartTime();
        s.ticket = b->nextTicket++;
        s.pid = static_cast<std::int32_t>(::getpid());  // last: the slot is in use from here on
        GrantHead(b);
    }
    slot_ = me;
    Slot& s = b->slots[me];
    const long start = MonoMs();
    long checked = start;
    for (;;) {
        std::uint32_t t = s.turn.load(std::memory_order_acquire);
        if (t == kTurn) return;
        if (t == kNext) {
            // The writer ahead is at work and its write is short: poll for the hand-over, yielding
            // the processor between looks, then sleep as the others do.
            const long until = MonoNs() + kSpinNs;
            while ((t = s.turn.load(std::memory_order_acquire)) == kNext && MonoNs() < until) sched_yield();
            if (t == kTurn) return;
        }
        FutexWait(&s.turn, t, kCheckMs);
        if (s.turn.load(std::memory_order_acquire) == kTurn) return;
        long now = MonoMs();
        if (now - checked < kCheckMs) continue;
        checked = now;
        // Whether the writers ahead still run is read from /proc without the table held, so that
        // the waiters' checks never hold up a hand-over.
        Owner ahead[kSlots];
        const int n = OwnersAhead(b, s.ticket, ahead);
        int dead = 0;
        for (int i = 0; i < n; ++i)
            if (!wce::kernel::ProcessAlive(ahead[i].pid, ahead[i].start)) ahead[dead++] = ahead[i];
        const bool givingUp = now - start >= kGiveUpMs;
        if (dead == 0 && !givingUp) continue;  // nothing to change: the table is left to the hand-overs
        Guard g(b);
        bool freed = false;
        for (int i = 0; g.Held() && i < dead; ++i) freed = FreeIfOwner(b, ahead[i]) || freed;
        if (freed) GrantHead(b);
        if (s.turn.load(std::memory_order_acquire) != kTurn && givingUp) {
            Free(s);
            GrantHead(b);  // whoever was told it is next after this slot
            slot_ = -1;
            return;
        }
    }
}

Pass::~Pass() {
    if (slot_ < 0) return;
    Block* b = Gate();
    Guard g(b);  // should it fail, the slot is still given up: the head must move on
    Free(b->slots[slot_]);
    GrantHead(b);
}

int OccupiedSlots() {
    Block* b = Gate();
    if (!b) return -1;
    Guard g(b);
    int n = 0;
    for (const Slot& s : b->slots) n += s.pid != 0;
    return n;
}

}  // namespace wce::reg::gate

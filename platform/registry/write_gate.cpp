// The registry's write gate: a first-come, first-served queue of writers shared by every process.
#include "platform/registry/write_gate.h"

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
// Groups a writer makes once it holds the head, as long as its own write is not made and, after
// that, while offered writes wait (those told their result come back with the next ones).
constexpr int kGroups = 2;

// Values of Slot::turn.
constexpr std::uint32_t kWaiting = 0;
constexpr std::uint32_t kTurn = 1;  // a writer of its own: the head is its
constexpr std::uint32_t kTry = 3;   // an offering writer: the head is free, take it if still so
constexpr std::uint32_t kMade = 4;  // an offering writer: its write is made, see Slot::result

// Values of Slot::state.
constexpr std::uint32_t kOwnTurn = 0;
constexpr std::uint32_t kOffered = 1;
constexpr std::uint32_t kDone = 2;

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

// The head's holder and the slots' tickets are read without the guard by arriving writers: each
// side stores, then reads the other's, both sequentially consistent, so that either the arriving
// writer sees the head free or the one giving it up sees the new arrival.
std::uint64_t AtWork(Block* b) { return __atomic_load_n(&b->atWork, __ATOMIC_SEQ_CST); }
// Takes the head for ticket when it is free, or gives it up when ticket holds it (to 0).
bool SwapAtWork(Block* b, std::uint64_t from, std::uint64_t to) {
    return __atomic_compare_exchange_n(&b->atWork, &from, to, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}
// A slot's ticket: 0 while its owner is still filling it in (it is in use once its pid is set).
std::uint64_t Ticket(const Slot& s) { return __atomic_load_n(&s.ticket, __ATOMIC_SEQ_CST); }
std::int32_t Pid(const Slot& s) { return __atomic_load_n(&s.pid, __ATOMIC_ACQUIRE); }

std::uint32_t State(const Slot& s) { return __atomic_load_n(&s.state, __ATOMIC_ACQUIRE); }
std::uint64_t Claim(const Slot& s) { return __atomic_load_n(&s.claim, __ATOMIC_ACQUIRE); }

// A slot still waiting for its write (not made, not taken by a writer at work).
bool Active(const Slot& s) { return Pid(s) != 0 && Ticket(s) != 0 && State(s) != kDone && Claim(s) == 0; }

// The oldest waiting slot (read atomically; under the guard the answer stays true).
Slot* OldestActive(Block* b) {
    Slot* head = nullptr;
    for (Slot& s : b->slots)
        if (Active(s) && (!head || Ticket(s) < Ticket(*head))) head = &s;
    return head;
}

// When nobody holds the head: gives it to the oldest waiter needing a turn of its own, or tells the
// oldest offering writer to take it (under the guard). A running writer that comes first takes it
// before that one: all it changes is who makes the writes, never their order.
void Decide(Block* b) {
    if (AtWork(b) != 0) return;
    Slot* head = OldestActive(b);
    if (!head) return;
    if (head->state == kOwnTurn) {
        if (SwapAtWork(b, 0, head->ticket)) Signal(head, kTurn);
    } else {
        Signal(head, kTry);
    }
}

// Takes the head for an offering writer whose write waits, when it is free and no writer needing
// its own turn is at the front. Without the guard: the head is taken by swapping its holder from 0,
// and the groups are claimed under the guard afterwards.
bool TakeHead(Block* b, const Slot& me) {
    if (AtWork(b) != 0 || State(me) != kOffered || Claim(me) != 0) return false;
    Slot* head = OldestActive(b);
    return head && State(*head) == kOffered && SwapAtWork(b, 0, me.ticket);
}

void Free(Slot& s) {
    s.turn.store(kWaiting, std::memory_order_relaxed);
    __atomic_store_n(&s.ticket, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&s.pid, 0, __ATOMIC_RELEASE);
}

// Frees the slot of a writer that died (under the guard): the head it held is free again, and the
// writes it was making for others go back to their owners' slots. The caller decides next.
void Drop(Block* b, Slot& s) {
    if (const std::uint64_t ticket = Ticket(s)) {
        SwapAtWork(b, ticket, 0);
        for (Slot& o : b->slots)
            if (Pid(o) != 0 && Claim(o) == ticket && State(o) != kDone) __atomic_store_n(&o.claim, 0, __ATOMIC_RELEASE);
    }
    Free(s);
}

// Frees the slots, older than ticket, of processes that no longer run (under the guard).
bool ReapDead(Block* b, std::uint64_t ticket) {
    bool any = false;
    const int self = static_cast<int>(::getpid());
    for (Slot& s : b->slots) {
        const std::int32_t pid = Pid(s);
        const std::uint64_t t = Ticket(s);
        if (pid == 0 || pid == self || t >= ticket) continue;
        // One still being filled in is known by its pid alone (its start time may be stale).
        if (!wce::kernel::ProcessAlive(pid, t == 0 ? 0 : s.start)) {
            Drop(b, s);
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

// The owners of the slots older than ticket and of the one at work, other than this process. Read
// without the guard, which the writer at work takes for every group: a waiter queueing for it would
// stay behind them, however long ago its write was made. A slot that changes hands meanwhile is
// read as it was; FreeIfOwner checks again under the guard.
int OwnersAhead(Block* b, std::uint64_t ticket, Owner* out) {
    int n = 0;
    const int self = static_cast<int>(::getpid());
    const std::uint64_t atWork = AtWork(b);
    for (int i = 0; i < kSlots; ++i) {
        const Slot& s = b->slots[i];
        const std::int32_t pid = Pid(s);
        const std::uint64_t t = Ticket(s);
        if (pid != 0 && pid != self && t != 0 && (t < ticket || t == atWork))
            out[n++] = {i, pid, __atomic_load_n(&s.start, __ATOMIC_RELAXED), t};
    }
    return n;
}

// Frees the slot of a writer found dead, unless it has changed hands since it was read (under the
// guard).
bool FreeIfOwner(Block* b, const Owner& o) {
    Slot& s = b->slots[o.slot];
    if (Pid(s) != o.pid || s.start != o.start || Ticket(s) != o.ticket) return false;
    Drop(b, s);
    return true;
}

// Takes a free slot for this process, without the guard: a slot is taken by setting its pid from 0.
int TakeSlot(Block* b) {
    const std::int32_t self = static_cast<std::int32_t>(::getpid());
    for (int i = 0; i < kSlots; ++i) {
        std::int32_t expected = 0;
        if (Pid(b->slots[i]) == 0 &&
            __atomic_compare_exchange_n(&b->slots[i].pid, &expected, self, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
            return i;
    }
    return -1;
}

// Takes a place in the queue without the guard, so that a writer that keeps coming back while
// running cannot keep sleeping ones from arriving (the guard is no fair lock). The slot is filled
// in, then given its ticket: the others count it from then on. -1 when the table is full.
int Arrive(Block* b, std::uint32_t state, const Write* w) {
    int me = TakeSlot(b);
    if (me < 0) {
        Guard g(b);
        if (g.Held() && ReapDead(b, UINT64_MAX)) me = TakeSlot(b);
        if (me < 0) return -1;
    }
    Slot& s = b->slots[me];
    s.turn.store(kWaiting, std::memory_order_relaxed);
    s.start = wce::kernel::SelfStartTime();
    s.claim = 0;
    s.state = state;
    s.result = 0;
    if (w) {
        s.key = w->key;
        s.type = w->type;
        s.nameUnits = static_cast<std::uint32_t>(w->name.size());
        s.dataBytes = static_cast<std::uint32_t>(w->data.size());
        if (!w->name.empty()) std::memcpy(s.payload, w->name.data(), w->name.size() * 2);
        if (!w->data.empty()) std::memcpy(s.payload + w->name.size() * 2, w->data.data(), w->data.size());
    }
    __atomic_store_n(&s.ticket, __atomic_fetch_add(&b->nextTicket, 1, __ATOMIC_SEQ_CST), __ATOMIC_SEQ_CST);
    return me;
}

}  // namespace

Pass::Pass() {
    Block* b = Gate();
    if (!b) return;
    slot_ = Arrive(b, kOwnTurn, nullptr);
    if (slot_ < 0) return;  // more writers than slots: this one goes ahead on SQLite's lock
    {
        Guard g(b);
        Decide(b);
    }
    Wait(false, nullptr);
}

Pass::Pass(const Write& w, Maker& maker) {
    Block* b = Gate();
    if (!b || !Fits(w.name.size(), w.data.size())) return;
    slot_ = Arrive(b, kOffered, &w);
    if (slot_ < 0) return;
    // Already running: the head, when free, is taken here rather than handed to a waiter still
    // asleep; while it is held, its holder makes this write or leaves it to the next.
    Wait(true, &maker);
}

// Waits until this slot's turn, or, offering, until its write is made (taking the head when told
// it is free); false when it gave up its place.
bool Pass::Wait(bool offered, Maker* maker) {
    Block* b = Gate();
    Slot& s = b->slots[slot_];
    const long start = MonoMs();
    long checked = start;
    for (;;) {
        std::uint32_t t = s.turn.load(std::memory_order_acquire);
        if (t == kTurn) return true;
        if (t == kMade) {
            // Nobody touches a made slot but its owner, and a free one is taken by swapping its pid
            // from 0: given back without the guard, so that the writers told at once do not queue
            // for it.
            result_ = s.result;
            done_ = true;
            Free(s);
            slot_ = -1;
            return true;
        }
        if (offered && (t == kTry || AtWork(b) == 0)) {
            if (t == kTry) s.turn.compare_exchange_strong(t, kWaiting, std::memory_order_acq_rel);
            if (TakeHead(b, s)) {
                if (MakeGroups(*maker)) return true;  // else a writer of its own is at the front
            } else if (AtWork(b) == 0) {
                Guard g(b);
                Decide(b);  // a writer of its own at the front
            }
            t = s.turn.load(std::memory_order_acquire);
            if (t != kWaiting) continue;
        }
        FutexWait(&s.turn, t, kCheckMs);
        t = s.turn.load(std::memory_order_acquire);
        if (t == kTurn || t == kMade || t == kTry) continue;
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
        if (freed) Decide(b);
        // A write taken by a live writer is waited for: it is being made.
        t = s.turn.load(std::memory_order_acquire);
        if (givingUp && t != kTurn && t != kMade && Claim(s) == 0) {
            Free(s);
            Decide(b);  // whoever was told it is next after this slot
            slot_ = -1;
            return false;
        }
    }
}

// Holding the head: makes the offered writes waiting, in arrival order up to the first writer
// needing its own turn, in groups; then gives the head up. True once this writer's own write is
// made (its slot is then given back).
bool Pass::MakeGroups(Maker& maker) {
    Block* b = Gate();
    const std::uint64_t mine = b->slots[slot_].ticket;
    std::vector<Write> group;
    std::vector<Owner> owners;
    std::vector<std::int32_t> results;
    for (int made = 0; made < kGroups || !done_; ++made) {
        group.clear();
        owners.clear();
        {
            Guard g(b);
            if (!g.Held()) break;
            for (int i = 0; i < kSlots; ++i)
                if (Active(b->slots[i])) owners.push_back({i, Pid(b->slots[i]), b->slots[i].start, Ticket(b->slots[i])});
            std::sort(owners.begin(), owners.end(), [](const Owner& x, const Owner& y) { return x.ticket < y.ticket; });
            size_t n = 0;
            while (n < owners.size() && b->slots[owners[n].slot].state == kOffered) {
                Slot& o = b->slots[owners[n].slot];
                __atomic_store_n(&o.claim, mine, __ATOMIC_RELEASE);
                Write& w = group.emplace_back();
                w.key = o.key;
                w.type = o.type;
                // Lengths as read from the shared file, kept inside the slot whatever they say.
                const std::size_t units = std::min<std::size_t>(o.nameUnits, kPayload / 2);
                const std::size_t bytes = std::min<std::size_t>(o.dataBytes, kPayload - units * 2);
                w.name.assign(reinterpret_cast<const char16_t*>(o.payload), units);
                w.data.assign(reinterpret_cast<const char*>(o.payload) + units * 2, bytes);
                ++n;
            }
            owners.resize(n);
        }
        if (group.empty()) break;
        results.assign(group.size(), 0);
        maker.Make(group, results);
        Guard g(b);
        for (size_t k = 0; k < owners.size(); ++k) {
            Slot& o = b->slots[owners[k].slot];
            if (Pid(o) != owners[k].pid || Ticket(o) != owners[k].ticket || o.claim != mine) continue;
            o.result = results[k];
            __atomic_store_n(&o.state, kDone, __ATOMIC_RELEASE);
            if (o.ticket == mine) {
                result_ = results[k];
                done_ = true;
            } else {
                Signal(&o, kMade);
            }
        }
    }
    Guard g(b);
    SwapAtWork(b, mine, 0);
    if (done_) {
        Free(b->slots[slot_]);
        slot_ = -1;
    }
    Decide(b);
    return done_;
}

Pass::~Pass() {
    if (slot_ < 0) return;
    Block* b = Gate();
    Guard g(b);  // should it fail, the slot is still given up: the head must move on
    SwapAtWork(b, b->slots[slot_].ticket, 0);
    Free(b->slots[slot_]);
    Decide(b);
}

int OccupiedSlots() {
    Block* b = Gate();
    if (!b) return -1;
    Guard g(b);
    int n = 0;
    for (const Slot& s : b->slots) n += Pid(s) != 0 && Ticket(s) != 0;  // queued, not being filled in
    return n;
}

}  // namespace wce::reg::gate

// Post rings (post_ring.h): a program's rings to other programs' threads, and a receiving thread's
// rings from them.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/core/debug.h"
#include "platform/core/post_quota.h"
#include "platform/core/threads.h"
#include "platform/windowing/client.h"
#include "platform/windowing/marshal.h"
#include "platform/windowing/post_ring.h"

namespace wce::wm::client {

static_assert(kPostRingSlots > kPostQuota, "a writer within the quota never finds its ring full");
static_assert(kPostRingSlots % kPostRingFreeBlock == 0 && kPostRingSlots - kPostQuota >= 2 * kPostRingFreeBlock,
              "the block just taken is one no writer within the quota is writing");

namespace {

constexpr std::size_t kMaxRingsPerPeer = 256;  // rings one program may have to one thread

std::uint64_t RingKey(std::uint32_t pid, std::uint32_t tid) { return (static_cast<std::uint64_t>(pid) << 32) | tid; }

void WakeReceiver(int fd) {
    const FrameHeader h{0, Op::ChanRingWake, 0, 0};
    // Not waited on: a full inbox is one its thread has yet to read, and it looks at its rings then.
    (void)::send(fd, &h, sizeof h, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// A ring this program writes to thread `tid` of program `pid`. It is unmapped when the last of the
// program's threads that used it lets it go.
struct OutRing {
    PostRingHeader* hdr = nullptr;
    int wake = -1;  // the receiving thread's inbox
    std::uint32_t pid = 0;
    std::atomic<bool> dead{false};  // the receiving thread or program has ended

    // The receiver has ended: the ring's pages go at once. Other threads may be writing it still, so
    // the range stays mapped (private zero pages in place of the ring's) until the last of them
    // lets the ring go; what they write there is lost with the receiver.
    void Retire() {
        if (dead.exchange(true, std::memory_order_acq_rel)) return;
        (void)::mmap(hdr, kPostRingBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    }
    ~OutRing() {
        if (hdr) ::munmap(hdr, kPostRingBytes);
        if (wake >= 0) ::close(wake);
    }
};

// The program's rings by receiving thread.
struct OutSet {
    std::unordered_map<std::uint64_t, std::shared_ptr<OutRing>> rings;
    DWORD pid = 0;  // the process that made them (a forked child writes none of its parent's)
};
// gOutMu guards the set and is held only briefly: a peer's end takes it on the connection's reader
// with the program's lock held, so it is never held across a call to the server (which needs that
// reader). gMakeMu keeps the making of rings one at a time, so that threads posting to the same
// thread at once share the ring the first of them makes.
std::mutex gOutMu;
std::mutex gMakeMu;
OutSet gOut;
// The ring being made (under gMakeMu): the receiving program, and whether its end came meanwhile.
struct Making {
    std::uint32_t pid = 0;
    bool ended = false;
};
Making gMaking;

// Each thread's route to each receiving thread: the program's ring, or null for the server. A
// thread keeps the route its first post there took, so that its posts stay in order.
struct RouteSet {
    std::unordered_map<std::uint64_t, std::shared_ptr<OutRing>> routes;
    DWORD pid = 0;
};
thread_local RouteSet tRoutes;

// Makes a ring for posts to window `hwnd` of thread (pid, tid); the server checks the window and
// hands the ring to its owner. Null without a ring (no memory, the window or its thread gone, no
// inbox yet).
std::shared_ptr<OutRing> OpenRing(HWND hwnd, std::uint32_t pid, std::uint32_t tid) {
    int fd = ::memfd_create("wce-post-ring", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return nullptr;
    void* p = MAP_FAILED;
    if (::ftruncate(fd, static_cast<off_t>(kPostRingBytes)) == 0 &&
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0)
        p = ::mmap(nullptr, kPostRingBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    auto* h = static_cast<PostRingHeader*>(p);  // fresh pages: every index, flag and stamp is zero
    h->magic = kPostRingMagic;
    h->slots = kPostRingSlots;
    Writer w;
    w.U32(H32(hwnd));
    w.U32(ThisThread());
    int wake = -1;
    auto reply = Call(Op::PostRing, w, false, INFINITE, nullptr, fd, &wake);
    ::close(fd);
    std::uint32_t ok = 0, rpid = 0, rtid = 0;
    if (reply) {
        Reader rd(reply->data(), reply->size());
        if (!rd.U32(&ok) || !rd.U32(&rpid) || !rd.U32(&rtid)) ok = 0;
    }
    if (!ok || wake < 0 || rpid != pid || rtid != tid) {
        ::munmap(p, kPostRingBytes);
        if (wake >= 0) ::close(wake);
        return nullptr;
    }
    auto r = std::make_shared<OutRing>();
    r->hdr = h;
    r->wake = wake;
    r->pid = pid;
    return r;
}

// The program's ring to thread (pid, tid), made at the first post of any of its threads there.
std::shared_ptr<OutRing> ProgramRing(HWND hwnd, std::uint32_t pid, std::uint32_t tid, DWORD self) {
    std::lock_guard make(gMakeMu);
    const std::uint64_t key = RingKey(pid, tid);
    {
        std::lock_guard lk(gOutMu);
        if (gOut.pid != self) {  // this process's copies of a parent's mappings and descriptors only
            gOut.rings.clear();
            gOut.pid = self;
        }
        if (auto it = gOut.rings.find(key); it != gOut.rings.end() && !it->second->dead.load(std::memory_order_acquire))
            return it->second;
        // Rings to threads that have ended go when the next ring is made (that thread's id may be
        // another's now).
        std::erase_if(gOut.rings, [](const auto& e) {
            if (!e.second->hdr->readerGone.load(std::memory_order_acquire) && !e.second->dead.load(std::memory_order_acquire))
                return false;
            e.second->Retire();
            return true;
        });
        gMaking = Making{pid, false};
    }
    if (g_ringOpenHookForTests) g_ringOpenHookForTests();
    // Without a ring (no memory, the window or its thread gone, no inbox yet) the calling thread's
    // posts there go through the server; the next thread to post there tries again.
    auto r = OpenRing(hwnd, pid, tid);
    std::lock_guard lk(gOutMu);
    const bool ended = gMaking.ended;
    gMaking = Making{};
    if (!r) return r;
    if (ended) {  // the receiving program ended while the ring was made: its posts go to the server
        r->Retire();
        return r;
    }
    gOut.rings[key] = r;
    return r;
}

// The receiving thread's side of one ring.
void TakeSlot(ThreadQ& q, const Sender& from, const PostRingSlot& s, DWORD self) {
    int entry = -1;
    if (s.charged && wce::kernel::PostQueueOfProcess(static_cast<int>(s.charged) - 1, self))
        entry = static_cast<int>(s.charged) - 1;
    auto w = Local(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(s.hwnd)));
    // As a post through the server: only to a window of this thread, only plain values.
    const bool value = CrossCarry(s.msg, s.wParam, s.lParam) == Carry::Value;
    auto& g = G();
    if (!w && value && g.creating > 0 && !g.destroyed.count(s.hwnd)) {
        // The server hands the ring over as soon as it has the window, which may be before its
        // creating thread has entered it here: kept with the server's early posts until it has.
        Delivery d;
        d.kind = DeliverPost;
        d.sendId = entry >= 0 ? static_cast<std::uint32_t>(entry) + 1 : 0;
        d.hwnd = s.hwnd;
        d.msg = s.msg;
        d.wParam = s.wParam;
        d.lParam = s.lParam;
        d.senderPid = from.pid;
        g.early.push_back({std::move(d), from});
        return;
    }
    if (!w || w->tid != q.tid || w->destroying || !value) {
        if (entry >= 0) wce::kernel::UnchargePost(entry);
        return;
    }
    MSG m{};
    m.hwnd = w->hwnd;
    m.message = s.msg;
    m.wParam = static_cast<WPARAM>(s.wParam);
    m.lParam = static_cast<LPARAM>(s.lParam);
    m.time = GetTickCount();
    QueuePosted(q, m, from, entry);
}

// Takes what one ring holds, up to the first slot still being written; false when the ring is to go
// (its writer has said it writes no more, or it wrote past what the ring holds).
bool DrainRing(ThreadQ& q, InRing& r, DWORD self) {
    const bool writerGone = r.hdr->writerGone.load(std::memory_order_acquire);  // before head: then all is there
    const std::uint64_t head = r.hdr->head.load(std::memory_order_acquire);
    if (head - r.tail > kPostRingSlots) {
        NKDbgPrintfW(u"windowing: program %u wrote past its post ring's end; its ring is let go\r\n",
                     static_cast<unsigned>(r.peer.pid));
        return false;
    }
    if (head != r.tail) {
        const std::uint64_t before = r.tail;
        PostRingSlot* slots = RingSlots(r.hdr);
        for (; r.tail != head; ++r.tail) {
            PostRingSlot& at = slots[r.tail % kPostRingSlots];
            if (StampOf(at).load(std::memory_order_acquire) != SlotStamp(r.tail)) break;  // still being written
            PostRingSlot s;
            std::memcpy(&s, &at, sizeof s);
            TakeSlot(q, r.peer, s, self);
        }
        r.hdr->tail.store(r.tail, std::memory_order_release);
        const std::uint64_t blockEnd = r.tail / kPostRingFreeBlock * kPostRingFreeBlock;
        if (blockEnd > before && blockEnd >= kPostRingFreeBlock) {
            // The pages of the block just passed (whole pages only: the header's stays).
            const std::size_t first = sizeof(PostRingHeader) + (blockEnd - kPostRingFreeBlock) % kPostRingSlots * sizeof(PostRingSlot);
            static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
            const std::size_t from = (first + page - 1) / page * page;
            const std::size_t to = (first + kPostRingFreeBlock * sizeof(PostRingSlot)) / page * page;
            if (to > from) ::madvise(reinterpret_cast<std::uint8_t*>(r.hdr) + from, to - from, MADV_REMOVE);
        }
    }
    return !writerGone;
}

}  // namespace

void (*g_ringOpenHookForTests)() = nullptr;

InRing::~InRing() {
    if (hdr) ::munmap(hdr, kPostRingBytes);
}

int RingPost(std::uint32_t pid, std::uint32_t tid, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, int charged) {
    RouteSet& set = tRoutes;
    const DWORD self = GetCurrentProcessId();
    if (set.pid != self) {  // first use, or a child forked by this thread: its parent's rings are not its own
        set.routes.clear();
        set.pid = self;
    }
    const std::uint64_t key = RingKey(pid, tid);
    auto it = set.routes.find(key);
    if (it == set.routes.end()) {
        // Posts without a unit of that thread's quota (it has no entry, or its entry went with it)
        // go through the server, which charges them if it can; a thread whose first post there is
        // one of them keeps that route, so that its posts stay in order.
        it = set.routes.emplace(key, charged < 0 ? nullptr : ProgramRing(hwnd, pid, tid, self)).first;
    }
    OutRing* r = it->second.get();
    if (!r || charged < 0) return 0;
    PostRingHeader* h = r->hdr;
    if (r->dead.load(std::memory_order_acquire) || h->readerGone.load(std::memory_order_acquire)) {
        r->Retire();
        it->second.reset();  // that thread has ended: the server knows what became of the window
        return 0;
    }
    std::uint64_t at = h->head.load(std::memory_order_relaxed);
    do {
        // (`at` may be behind the receiver's tail by now, when other writers and the receiver moved
        // on: then the exchange fails and brings the head.)
        if (at >= h->tail.load(std::memory_order_acquire) + kPostRingSlots) return -1;
    } while (!h->head.compare_exchange_weak(at, at + 1, std::memory_order_relaxed));
    PostRingSlot& slot = RingSlots(h)[at % kPostRingSlots];
    slot.hwnd = H32(hwnd);
    slot.msg = msg;
    slot.wParam = static_cast<std::uint64_t>(wp);
    slot.lParam = static_cast<std::int64_t>(lp);
    slot.charged = static_cast<std::uint32_t>(charged + 1);
    StampOf(slot).store(SlotStamp(at), std::memory_order_seq_cst);
    if (h->sleeping.load(std::memory_order_seq_cst) && h->sleeping.exchange(0, std::memory_order_seq_cst))
        WakeReceiver(r->wake);
    return 1;
}

void AddRing(const Sender& sender, std::uint32_t tid, std::uint32_t senderTid, int fd) {
    auto& g = G();
    auto it = g.threads.find(tid);
    struct stat st {};
    const int seals = ::fcntl(fd, F_GET_SEALS);
    void* p = MAP_FAILED;
    if (it != g.threads.end() && ::fstat(fd, &st) == 0 && st.st_size == static_cast<off_t>(kPostRingBytes) &&
        seals >= 0 && (seals & F_SEAL_SHRINK))
        p = ::mmap(nullptr, kPostRingBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) return;  // that thread has ended, or this is no ring
    auto* h = static_cast<PostRingHeader*>(p);
    ThreadQ& q = *it->second;
    std::size_t ofPeer = 0;
    for (auto e = q.rings.lower_bound(RingKey(sender.pid, 0)); e != q.rings.end() && (e->first >> 32) == sender.pid; ++e)
        ++ofPeer;
    if (h->magic != kPostRingMagic || h->slots != kPostRingSlots || ofPeer >= kMaxRingsPerPeer) {
        NKDbgPrintfW(u"windowing: a post ring from program %u refused\r\n", static_cast<unsigned>(sender.pid));
        h->readerGone.store(1, std::memory_order_release);
        ::munmap(p, kPostRingBytes);
        return;
    }
    const std::uint64_t key = RingKey(sender.pid, senderTid);
    if (auto old = q.rings.find(key); old != q.rings.end()) {
        DrainRing(q, *old->second, GetCurrentProcessId());
        q.rings.erase(old);
    }
    auto r = std::make_shared<InRing>();
    r->hdr = h;
    r->tail = h->tail.load(std::memory_order_acquire);
    r->peer = sender;
    q.rings.emplace(key, std::move(r));
    Wake(q);  // what it holds already, its writer did not wake the thread for
}

void DrainRings(ThreadQ& q) {
    const DWORD self = GetCurrentProcessId();
    for (auto it = q.rings.begin(); it != q.rings.end();)
        it = DrainRing(q, *it->second, self) ? std::next(it) : q.rings.erase(it);
}

bool ArmRings(ThreadQ& q) {
    for (auto& [key, r] : q.rings) r->hdr->sleeping.store(1, std::memory_order_seq_cst);
    for (auto& [key, r] : q.rings) {
        // The slot at the tail stamped: a post is there (one taken but not yet stamped wakes the
        // thread when its writer stamps it).
        PostRingSlot& next = RingSlots(r->hdr)[r->tail % kPostRingSlots];
        if (StampOf(next).load(std::memory_order_seq_cst) == SlotStamp(r->tail) ||
            r->hdr->writerGone.load(std::memory_order_seq_cst)) {
            DisarmRings(q);
            return true;
        }
    }
    return false;
}

void DisarmRings(ThreadQ& q) {
    for (auto& [key, r] : q.rings)
        if (r->hdr->sleeping.load(std::memory_order_relaxed)) r->hdr->sleeping.store(0, std::memory_order_relaxed);
}

void CloseRings(ThreadQ& q) {
    for (auto& [key, r] : q.rings) r->hdr->readerGone.store(1, std::memory_order_release);
    q.rings.clear();
}

void RingPeerEnded(std::uint32_t pid) {
    auto& g = G();
    // Its posts that came before it ended are still taken; its rings go.
    const DWORD self = GetCurrentProcessId();
    for (auto& [tid, q] : g.threads) {
        bool took = false;
        for (auto it = q->rings.lower_bound(RingKey(pid, 0)); it != q->rings.end() && (it->first >> 32) == pid;) {
            DrainRing(*q, *it->second, self);
            it = q->rings.erase(it);
            took = true;
        }
        if (took) Wake(*q);
    }
    std::lock_guard lk(gOutMu);
    if (gMaking.pid == pid) gMaking.ended = true;
    std::erase_if(gOut.rings, [pid](const auto& e) {
        if (e.second->pid != pid) return false;
        e.second->Retire();
        return true;
    });
}

}  // namespace wce::wm::client

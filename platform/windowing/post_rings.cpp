// Post rings (post_ring.h): a posting thread's rings to other programs' threads, and a receiving
// thread's rings from them.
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

// A ring this thread writes to thread `tid` of program `pid`; without `hdr` that pair's posts go
// through the server.
struct OutRing {
    PostRingHeader* hdr = nullptr;
    std::uint64_t head = 0;
    int wake = -1;  // the receiving thread's inbox
    std::uint32_t pid = 0;
    std::atomic<bool> dead{false};  // the receiving program has ended

    // The writing thread ends: the receiver takes what is left and lets the ring go.
    void Retire() {
        if (!hdr) return;
        hdr->writerGone.store(1, std::memory_order_seq_cst);
        if (hdr->sleeping.exchange(0, std::memory_order_seq_cst)) WakeReceiver(wake);
    }
    void Drop() {
        if (hdr) ::munmap(hdr, kPostRingBytes);
        hdr = nullptr;
        if (wake >= 0) ::close(wake);
        wake = -1;
    }
    ~OutRing() { Drop(); }
};

// Every live ring this program writes, for PeerEnded (any thread's).
std::mutex gOutMu;
std::vector<std::weak_ptr<OutRing>> gOut;

struct RingSet {
    std::unordered_map<std::uint64_t, std::shared_ptr<OutRing>> rings;
    DWORD pid = 0;  // the process that made them (a forked child writes none of its parent's)
    ~RingSet() {
        if (pid == GetCurrentProcessId())
            for (auto& [key, r] : rings) r->Retire();
    }
};
thread_local RingSet tRings;

// Makes the ring for this thread's posts to window `hwnd` of thread (pid, tid); the server checks
// the window and hands the ring to its owner. Without a ring (no memory, the window or its thread
// gone, no inbox yet) the pair's posts go through the server.
std::shared_ptr<OutRing> OpenRing(HWND hwnd, std::uint32_t pid, std::uint32_t tid) {
    auto r = std::make_shared<OutRing>();
    r->pid = pid;
    int fd = ::memfd_create("wce-post-ring", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return r;
    void* p = MAP_FAILED;
    if (::ftruncate(fd, static_cast<off_t>(kPostRingBytes)) == 0 &&
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0)
        p = ::mmap(nullptr, kPostRingBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        ::close(fd);
        return r;
    }
    auto* h = static_cast<PostRingHeader*>(p);  // fresh pages: every index and flag is zero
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
        return r;
    }
    r->hdr = h;
    r->wake = wake;
    std::lock_guard lk(gOutMu);
    std::erase_if(gOut, [](const std::weak_ptr<OutRing>& o) { return o.expired(); });
    gOut.push_back(r);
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

// Takes what one ring holds; false when the ring is to go (its writer has ended and everything it
// wrote is taken, or it wrote past what the ring holds).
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
            PostRingSlot s;
            std::memcpy(&s, &slots[r.tail % kPostRingSlots], sizeof s);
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

InRing::~InRing() {
    if (hdr) ::munmap(hdr, kPostRingBytes);
}

int RingPost(std::uint32_t pid, std::uint32_t tid, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, int charged) {
    RingSet& set = tRings;
    const DWORD self = GetCurrentProcessId();
    if (set.pid != self) {  // first use, or a child forked by this thread: its parent's rings are not its own
        set.rings.clear();  // (this process's copies of the mappings and descriptors only)
        set.pid = self;
    }
    const std::uint64_t key = RingKey(pid, tid);
    auto it = set.rings.find(key);
    if (it == set.rings.end()) {
        // Posts without a unit of that thread's quota (it has no entry, or its entry went with it)
        // go through the server, which charges them if it can; a pair whose first post is one of
        // them keeps that route, so that its posts stay in order.
        it = set.rings.emplace(key, charged < 0 ? std::make_shared<OutRing>() : OpenRing(hwnd, pid, tid)).first;
    }
    OutRing& r = *it->second;
    if (!r.hdr || charged < 0) return 0;
    if (r.dead.load(std::memory_order_relaxed) || r.hdr->readerGone.load(std::memory_order_acquire)) {
        r.Drop();  // that thread has ended: the server knows what became of the window
        return 0;
    }
    if (r.head - r.hdr->tail.load(std::memory_order_acquire) >= kPostRingSlots) return -1;
    const PostRingSlot s{H32(hwnd), msg, static_cast<std::uint64_t>(wp), static_cast<std::int64_t>(lp),
                         static_cast<std::uint32_t>(charged + 1), 0};
    std::memcpy(&RingSlots(r.hdr)[r.head % kPostRingSlots], &s, sizeof s);
    r.hdr->head.store(++r.head, std::memory_order_seq_cst);
    if (r.hdr->sleeping.load(std::memory_order_seq_cst) && r.hdr->sleeping.exchange(0, std::memory_order_seq_cst))
        WakeReceiver(r.wake);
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
        if (r->hdr->head.load(std::memory_order_seq_cst) != r->tail || r->hdr->writerGone.load(std::memory_order_seq_cst)) {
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
    for (auto& w : gOut)
        if (auto r = w.lock(); r && r->pid == pid) r->dead.store(true, std::memory_order_relaxed);
}

}  // namespace wce::wm::client

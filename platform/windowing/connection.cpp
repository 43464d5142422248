// The program's connection to the window server: connecting, requests (answered and one-way) and
// replies, and the reader thread that queues what the server delivers (posted and sent messages
// with their senders, window state, repaints).
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>

#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/kernel.h"
#include "platform/core/post_quota.h"
#include "platform/core/threads.h"
#include "platform/windowing/client.h"
#include "platform/windowing/server_start.h"

namespace wce::wm::client {

Globals& G() {
    static Globals* g = new Globals;  // never destroyed: the reader thread may outlive main
    return *g;
}

bool ReadInfo(Reader& r, WinInfo* o) {
    return r.U32(&o->hwnd) && r.U32(&o->parent) && r.U32(&o->owner) && r.U32(&o->style) && r.U32(&o->exStyle) &&
           r.Rect(&o->rect) && r.U32(&o->pid) && r.U32(&o->tid) && r.U32(&o->id) && r.U32(&o->classStyle) &&
           r.U32(&o->z) && r.Text(&o->cls) && r.Text(&o->title);
}

namespace {

// Frees the queue of a thread that ends (its inbox, its channels to other programs) unless one of
// its windows still lives; the queue of a thread that keeps its windows stays for them.
void ForgetThread(DWORD tid) {
    auto& g = G();
    std::shared_ptr<ThreadQ> q;
    {
        std::lock_guard lk(g.mu);
        auto it = g.threads.find(tid);
        if (it == g.threads.end()) return;
        for (const auto& [h, w] : g.wnds)
            if (w->tid == tid) return;
        for (const auto& [seq, p] : g.pending)
            if (p->q == it->second.get()) return;
        q = std::move(it->second);
        g.threads.erase(it);
    }
    CloseInbox(*q);
}

// Armed by the first queue a thread makes for itself; runs when the thread ends.
struct ThreadExit {
    DWORD tid = 0;
    ~ThreadExit() {
        if (tid) ForgetThread(tid);
    }
};
thread_local ThreadExit tExit;

}  // namespace

ThreadQ& QueueOf(DWORD tid) {
    auto& g = G();
    auto& q = g.threads[tid];
    if (!q) {
        q = std::make_shared<ThreadQ>();
        q->tid = tid;
        // The thread's inbox: the kernel stamps every write with the writing process.
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
            const int on = 1;
            ::setsockopt(pair[0], SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
            q->inbox = pair[0];
            q->inboxTx = pair[1];
        }
        q->quota = wce::kernel::PostQueueOfThread(tid);
        if (tid == GetCurrentThreadId()) tExit.tid = tid;
    }
    return *q;
}

std::shared_ptr<LocalWnd> Local(HWND h) {
    auto& g = G();
    auto it = g.wnds.find(reinterpret_cast<std::uintptr_t>(h));
    return it == g.wnds.end() ? nullptr : it->second;
}

namespace {
// Set by the reader while it queues the deliveries of one read (lock held): the threads to wake
// are gathered and woken once at the end.
thread_local bool tDeferWakes = false;
thread_local std::vector<ThreadQ*> tDeferred;
}  // namespace

void Wake(ThreadQ& q) {
    if (tDeferWakes) {
        if (q.waiting && std::find(tDeferred.begin(), tDeferred.end(), &q) == tDeferred.end()) tDeferred.push_back(&q);
        return;
    }
    // The owner checks its queues under the lock before it waits, so only a waiting owner needs a
    // wake-up in its inbox (one however many messages arrive meanwhile; a full inbox wakes it anyway).
    if (!q.waiting) return;
    q.waiting = false;
    const FrameHeader h{0, Op::ChanWake, 0, 0};
    [[maybe_unused]] ssize_t n = ::send(q.inboxTx, &h, sizeof h, MSG_DONTWAIT | MSG_NOSIGNAL);
}

namespace {
thread_local DWORD tTid = 0;
}

DWORD ThisThread() {
    if (!tTid) {
        tTid = GetCurrentThreadId();
        // A child made by fork runs on with the forking thread, under another id.
        static const bool once = (::pthread_atfork(nullptr, nullptr, [] { tTid = 0; }), true);
        (void)once;
    }
    return tTid;
}

std::uint32_t NextSeq() {
    auto& g = G();
    std::uint32_t seq = g.nextSeq.fetch_add(1);
    while (seq == 0) seq = g.nextSeq.fetch_add(1);
    return seq;
}

namespace {

void FailAllLocked() {
    auto& g = G();
    g.lost = true;
    for (auto& [seq, p] : g.pending) {
        p->done = true;
        p->ok = false;
        if (p->q) Wake(*p->q);
    }
    for (auto& [tid, q] : g.threads) Wake(*q);
}

// A post comes with the quota entry the server charged for it (sendId - 1; 0: none): the entry, or -1.
int ChargedEntry(const Delivery& d) {
    if (d.kind == DeliverPost && d.sendId &&
        wce::kernel::PostQueueOfProcess(static_cast<int>(d.sendId) - 1, GetCurrentProcessId()))
        return static_cast<int>(d.sendId) - 1;
    return -1;
}

// Queues a delivery on the thread of its window (lock held); false when the window is not (or no
// longer) this program's.
bool QueueDeliveryLocked(Delivery& d, const Sender& from) {
    HWND hwnd = HW(d.hwnd);
    auto w = Local(hwnd);
    if (!w || w->destroying) return false;
    ThreadQ& q = QueueOf(w->tid);
    if (d.kind == DeliverPost) {
        MSG m{};
        m.hwnd = hwnd;
        m.message = d.msg;
        m.wParam = static_cast<WPARAM>(d.wParam);
        m.lParam = static_cast<LPARAM>(d.lParam);
        m.time = GetTickCount();
        QueuePosted(q, m, from, ChargedEntry(d));
        return true;
    }
    auto s = std::make_shared<Sent>();
    s->d = std::move(d);
    s->from = from;
    q.sent.push_back(std::move(s));
    Wake(q);
    return true;
}

// A delivery for a window that is gone: a send is answered 0, a post dropped (lock not held) as a
// post to a destroyed window is, without a word: a broadcast meeting a window that just closed is
// the ordinary case, not a fault worth a line in every program's log.
void RefuseDelivery(const Delivery& d) {
    if (const int charged = ChargedEntry(d); charged >= 0) wce::kernel::UnchargePost(charged);
    if (d.kind == DeliverSend) {
        Writer res;
        res.U32(d.sendId);
        res.I64(0);
        Tell(Op::Result, res);
    }
}

// The deliveries of one read, queued together: the program's lock is taken once for them all and
// each receiving thread is woken once, after the last (a flood of posts would otherwise hand the
// lock back and forth between the reader and the thread taking them off its queue).
void OnDeliveries(std::vector<Delivery>& batch) {
    if (batch.empty()) return;
    auto& g = G();
    std::vector<Delivery> refused;
    {
        std::lock_guard lk(g.mu);
        tDeferWakes = true;
        for (Delivery& d : batch) {
            Sender from{d.senderPid, InternPath(std::move(d.senderPath))};
            if (QueueDeliveryLocked(d, from)) continue;
            // Another program may post to a new window as soon as the server has it, before the
            // creating thread has entered it here: kept until that thread has.
            if (g.creating > 0 && !g.destroyed.count(d.hwnd)) g.early.push_back({std::move(d), std::move(from)});
            else refused.push_back(std::move(d));
        }
        tDeferWakes = false;
        for (ThreadQ* q : tDeferred) Wake(*q);
        tDeferred.clear();
    }
    batch.clear();
    for (const Delivery& d : refused) RefuseDelivery(d);
}

void OnDeliver(const std::uint8_t* p, std::size_t n, std::vector<Delivery>& batch) {
    Delivery d;
    if (!ParseDelivery(p, n, &d)) {
        NKDbgPrintfW(u"windowing: a malformed message from the window server was dropped\r\n");
        return;
    }
    batch.push_back(std::move(d));
}

void OnState(Reader& r) {
    std::uint32_t hwnd, style, exStyle, id, parent;
    RECT rc;
    if (!r.U32(&hwnd) || !r.U32(&style) || !r.U32(&exStyle) || !r.Rect(&rc) || !r.U32(&id) || !r.U32(&parent)) return;
    auto& g = G();
    std::lock_guard lk(g.mu);
    if (auto w = Local(HW(hwnd))) {
        w->style = style;
        w->exStyle = exStyle;
        w->rect = rc;
        w->id = id;
        w->parent = HW(parent);
    }
}

void OnForeignChild(Reader& r) {
    std::uint32_t hwnd;
    if (!r.U32(&hwnd)) return;
    std::lock_guard lk(G().mu);
    if (auto w = Local(HW(hwnd))) w->foreignChild = true;
}

void OnRepaint(Reader& r) {
    std::uint32_t hwnd, hasRect, erase;
    RECT rc;
    if (!r.U32(&hwnd) || !r.U32(&hasRect) || !r.Rect(&rc) || !r.U32(&erase)) return;
    auto& g = G();
    std::lock_guard lk(g.mu);
    if (auto w = Local(HW(hwnd))) InvalidateLocked(*w, hasRect ? &rc : nullptr, erase != 0);
}

void OnGone(Reader& r) {
    std::uint32_t hwnd;
    if (!r.U32(&hwnd)) return;
    auto& g = G();
    std::lock_guard lk(g.mu);
    auto w = Local(HW(hwnd));
    if (!w || w->destroying) return;
    w->destroying = true;
    auto s = std::make_shared<Sent>();
    s->d.hwnd = hwnd;
    s->d.msg = WM_DESTROY;
    s->d.kind = DeliverNotify;
    s->gone = true;
    ThreadQ& q = QueueOf(w->tid);
    q.sent.push_back(std::move(s));
    Wake(q);
}

// Reads what the socket has (blocking for the first bytes) onto `in`, collecting descriptors that
// came with them; false at end of stream or on an error.
bool ReadSome(int fd, std::vector<std::uint8_t>* in, std::deque<int>* fds) {
    std::uint8_t buf[1 << 16];
    for (;;) {
        alignas(cmsghdr) char ctrl[CMSG_SPACE(sizeof(int) * 4)];
        iovec iov{buf, sizeof buf};
        msghdr mh{};
        mh.msg_iov = &iov;
        mh.msg_iovlen = 1;
        mh.msg_control = ctrl;
        mh.msg_controllen = sizeof ctrl;
        ssize_t r = ::recvmsg(fd, &mh, MSG_CMSG_CLOEXEC);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        for (cmsghdr* cm = CMSG_FIRSTHDR(&mh); cm; cm = CMSG_NXTHDR(&mh, cm)) {
            if (cm->cmsg_level != SOL_SOCKET || cm->cmsg_type != SCM_RIGHTS) continue;
            std::size_t count = (cm->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int got;
                std::memcpy(&got, CMSG_DATA(cm) + i * sizeof(int), sizeof got);
                fds->push_back(got);
            }
        }
        in->insert(in->end(), buf, buf + r);
        return true;
    }
}

// Descriptors come in stream order with the frames that carry them (a ChannelOpen, the reply to a
// Channel request that worked), so each such frame takes the oldest one.
int TakeFd(std::deque<int>& fds) {
    if (fds.empty()) return -1;
    int fd = fds.front();
    fds.pop_front();
    return fd;
}

void HandleFrame(const FrameHeader& h, const std::uint8_t* p, std::deque<int>& fds, std::vector<Delivery>& batch) {
    if (h.type == Op::Deliver) {
        OnDeliver(p, h.size, batch);
        return;
    }
    OnDeliveries(batch);  // what came before this frame is queued before it is handled
    Reader r(p, h.size);
    switch (h.type) {
        case Op::Reply: {
            auto& g = G();
            std::lock_guard lk(g.mu);
            auto it = g.pending.find(h.seq);
            if (it == g.pending.end()) break;
            Globals::Pending& pend = *it->second;
            pend.reply.assign(p, p + h.size);
            std::uint32_t first = 0;
            if (pend.wantFd && Reader(p, h.size).U32(&first) && first) pend.fd = TakeFd(fds);
            pend.ok = true;
            pend.done = true;
            if (pend.q) Wake(*pend.q);
            g.pending.erase(it);
            break;
        }
        case Op::ChannelOpen:
        case Op::RingOpen: {  // another program's channel or post ring to one of this program's threads
            int fd = TakeFd(fds);
            std::uint32_t senderPid, tid, senderTid;
            std::u16string path;
            if (fd < 0 || !r.U32(&senderPid) || !r.U32(&tid) || !r.U32(&senderTid) || !r.Text(&path, 1024)) {
                if (fd >= 0) ::close(fd);
                break;
            }
            std::lock_guard lk(G().mu);
            Sender sender{senderPid, InternPath(std::move(path))};
            if (h.type == Op::ChannelOpen) AddSender(sender, tid, senderTid, fd);
            else AddRing(sender, tid, senderTid, fd);
            break;
        }
        case Op::PeerEnded: {
            std::uint32_t pid;
            if (!r.U32(&pid)) break;
            std::lock_guard lk(G().mu);
            PeerEnded(pid);
            break;
        }
        case Op::State: OnState(r); break;
        case Op::Repaint: OnRepaint(r); break;
        case Op::Gone: OnGone(r); break;
        case Op::ForeignChild: OnForeignChild(r); break;
        default: break;
    }
}

void ReaderLoop(int fd) {
    std::vector<std::uint8_t> in;
    std::deque<int> fds;
    std::vector<Delivery> batch;
    bool alive = true;
    while (alive) {
        alive = ReadSome(fd, &in, &fds);
        std::size_t off = 0;
        while (in.size() - off >= sizeof(FrameHeader)) {
            FrameHeader h;
            std::memcpy(&h, in.data() + off, sizeof h);
            if (h.size > kMaxPayload) {
                alive = false;
                break;
            }
            if (in.size() - off - sizeof h < h.size) break;
            HandleFrame(h, in.data() + off + sizeof h, fds, batch);
            off += sizeof h + h.size;
        }
        OnDeliveries(batch);
        in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(off));
        while (fds.size() > 8) {  // descriptors no frame claimed
            ::close(fds.front());
            fds.pop_front();
        }
    }
    for (int f : fds) ::close(f);
    std::lock_guard lk(G().mu);
    FailAllLocked();
}

}  // namespace

void (*g_createAnsweredHookForTests)(HWND) = nullptr;

void BeginCreate() {
    std::lock_guard lk(G().mu);
    ++G().creating;
}

void EndCreate(std::unique_lock<std::mutex>& lk) {
    auto& g = G();
    std::vector<Globals::Early> kept;
    for (auto& e : g.early)
        if (!QueueDeliveryLocked(e.d, e.from)) kept.push_back(std::move(e));
    g.early.clear();
    if (--g.creating > 0) {
        g.early.swap(kept);  // for the windows still being created
        return;
    }
    lk.unlock();
    for (auto& e : kept) RefuseDelivery(e.d);
    lk.lock();
}

// Connects to the server. A program started while the server comes up (the boot's launcher, started
// beside it: ServerStarting, server_start.h) waits for that server to accept, and fails as any other once
// that process has ended without accepting.
static bool ConnectOrAwaitStart(int fd, const sockaddr_un& addr, socklen_t len) {
    const auto* sa = reinterpret_cast<const sockaddr*>(&addr);
    if (::connect(fd, sa, len) == 0) return true;
    if (errno != ECONNREFUSED && errno != ENOENT) return false;
    int pid = 0;
    std::uint64_t start = 0;
    // A hang guard only: the wait ends when the server accepts, ends, or its starter gives up on it.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    auto step = std::chrono::microseconds(100);
    while (ServerStarting(&pid, &start) && std::chrono::steady_clock::now() < guard) {
        std::this_thread::sleep_for(step);
        step = std::min(step * 2, std::chrono::microseconds(1000));
        if (::connect(fd, sa, len) == 0) return true;
        if (errno != ECONNREFUSED && errno != ENOENT) return false;
    }
    // The start ended meanwhile: the server listens now, or never will.
    if (::connect(fd, sa, len) == 0) return true;
    return false;
}

bool Connect() {
    auto& g = G();
    if (g.connected.load()) return !g.lost.load();
    {
        std::lock_guard lk(g.mu);
        if (g.connected) return !g.lost;
    }
    static std::mutex connectMu;
    std::lock_guard cl(connectMu);
    {
        std::lock_guard lk(g.mu);
        if (g.connected) return !g.lost;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string name = SocketName();
    std::memcpy(addr.sun_path, name.data(), name.size());
    socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    if (!ConnectOrAwaitStart(fd, addr, len)) {
        ::close(fd);
        SetLastError(ERROR_NOT_READY);
        return false;
    }
    // The hello's answer is not waited for: the server answers it or, refusing the program, closes
    // the connection, and then the reader finds the stream ended and every request fails as it
    // would with a server gone. The reader drops the answer (no request waits for seq 1).
    Writer hello;
    hello.U32(GetCurrentProcessId());
    hello.U64(wce::kernel::SelfStartTime());
    if (!WriteFrame(fd, Op::Hello, 1, hello.buf)) {
        ::close(fd);
        SetLastError(ERROR_NOT_READY);
        return false;
    }
    {
        std::lock_guard lk(g.mu);
        g.fd = fd;
        g.nextSeq = 2;
        g.connected = true;
    }
    std::thread(ReaderLoop, fd).detach();
    return true;
}

static bool WriteWithFd(int fd, std::uint16_t op, std::uint32_t seq, const Writer& w, int passFd) {
    if (passFd < 0) return WriteFrame(fd, op, seq, w.buf);
    std::vector<std::uint8_t> all(sizeof(FrameHeader) + w.buf.size());
    FrameHeader h{static_cast<std::uint32_t>(w.buf.size()), op, 0, seq};
    std::memcpy(all.data(), &h, sizeof h);
    if (!w.buf.empty()) std::memcpy(all.data() + sizeof h, w.buf.data(), w.buf.size());
    ssize_t n;
    do n = SendWithFd(fd, all.data(), all.size(), passFd, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    // The rest of the frame (if the first write was short) goes without the descriptor.
    std::size_t off = static_cast<std::size_t>(n);
    while (off < all.size()) {
        ssize_t m = ::send(fd, all.data() + off, all.size() - off, MSG_NOSIGNAL);
        if (m < 0 && errno == EINTR) continue;
        if (m <= 0) return false;
        off += static_cast<std::size_t>(m);
    }
    return true;
}

bool Tell(std::uint16_t op, const Writer& w, int passFd) {
    if (!Connect()) return false;
    auto& g = G();
    std::uint32_t seq = NextSeq();
    std::lock_guard wl(g.writeMu);
    return WriteWithFd(g.fd, op, seq, w, passFd);
}

bool TellSmall(std::uint16_t op, const void* payload, std::size_t size) {
    if (size > 256 || !Connect()) return false;
    auto& g = G();
    std::uint8_t frame[sizeof(FrameHeader) + 256];
    FrameHeader h{static_cast<std::uint32_t>(size), op, 0, NextSeq()};
    std::memcpy(frame, &h, sizeof h);
    std::memcpy(frame + sizeof h, payload, size);
    // A stream socket queues a write this small as one piece, whole or not at all (it waits for
    // room before it copies anything), so writers of such frames need no turn among themselves;
    // only a longer write, which may go out in pieces, must not have one slip in between.
    std::shared_lock wl(g.writeMu);
    for (;;) {
        ssize_t w = ::send(g.fd, frame, sizeof h + size, MSG_NOSIGNAL);
        if (w == static_cast<ssize_t>(sizeof h + size)) return true;
        if (w < 0 && errno == EINTR) continue;  // nothing was written
        return false;  // the server is gone (a part of the frame is never written)
    }
}

std::optional<std::vector<std::uint8_t>> Call(std::uint16_t op, const Writer& w, bool serve, DWORD timeoutMs,
                                              bool* timedOut, int passFd, int* recvFd) {
    if (timedOut) *timedOut = false;
    if (recvFd) *recvFd = -1;
    if (!Connect()) return std::nullopt;
    auto& g = G();
    Globals::Pending p;
    std::unique_lock lk(g.mu);
    if (g.lost) return std::nullopt;
    ThreadQ& q = QueueOf(ThisThread());
    p.q = &q;
    p.wantFd = recvFd != nullptr;
    std::uint32_t seq = NextSeq();
    g.pending[seq] = &p;
    lk.unlock();
    bool written;
    {
        std::lock_guard wl(g.writeMu);
        written = WriteWithFd(g.fd, op, seq, w, passFd);
    }
    lk.lock();
    if (!written) {
        g.pending.erase(seq);
        return std::nullopt;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs == INFINITE ? 0 : timeoutMs);
    wce::BlockingScope blocking;
    if (!WaitServing(lk, q, serve, timeoutMs, deadline, timedOut, [&] { return p.done; }, [] { return false; })) {
        g.pending.erase(seq);  // the time is up
        return std::nullopt;
    }
    if (p.fd >= 0) {
        if (recvFd && p.ok) *recvFd = p.fd;
        else ::close(p.fd);
    }
    if (!p.ok) return std::nullopt;
    return std::move(p.reply);
}

bool GetInfo(HWND h, WinInfo* out) {
    {
        auto& g = G();
        std::lock_guard lk(g.mu);
        if (auto w = Local(h)) {
            out->hwnd = H32(h);
            out->parent = H32(w->parent);
            out->owner = H32(w->owner);
            out->style = w->style;
            out->exStyle = w->exStyle;
            out->rect = w->rect;
            out->pid = GetCurrentProcessId();
            out->tid = w->tid;
            out->id = w->id;
            out->classStyle = w->cls ? w->cls->wc.style : 0;
            return true;
        }
    }
    if (!h || H32(h) != reinterpret_cast<std::uintptr_t>(h)) return false;
    Writer w;
    w.U32(H32(h));
    auto r = Call(Op::Info, w);
    if (!r) return false;
    Reader rd(r->data(), r->size());
    std::uint32_t ok = 0;
    return rd.U32(&ok) && ok && ReadInfo(rd, out);
}

}  // namespace wce::wm::client

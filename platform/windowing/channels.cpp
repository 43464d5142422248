// Direct channels between programs (sends without data skip the server) and each thread's inbox:
// the one socket a waiting thread reads, where sends, replies and wake-ups come to it.
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/core/debug.h"
#include "platform/core/threads.h"
#include "platform/windowing/client.h"

namespace wce::wm::client {

namespace {
constexpr std::uint32_t kMaxChanPayload = 64;  // inbox frames are small and fixed
constexpr std::size_t kSendPayload = 4 + 4 + 4 + 8 + 8;
constexpr std::size_t kReplyPayload = 4 + 8;
constexpr std::size_t kHelloPayload = 4 + 4;

std::uint64_t Key(std::uint32_t pid, std::uint32_t tid) { return (static_cast<std::uint64_t>(pid) << 32) | tid; }

// One read of an inbox: the bytes of one writing process (the kernel never joins two writers' bytes
// in one read) and that process's id. Returns the byte count, 0 when the inbox has nothing (only
// without waiting), -1 when it is shut or the read failed.
ssize_t ReadInbox(int fd, int flags, std::uint8_t* buf, std::size_t size, std::uint32_t* pid) {
    for (;;) {
        alignas(cmsghdr) char ctrl[CMSG_SPACE(sizeof(ucred))];
        iovec iov{buf, size};
        msghdr mh{};
        mh.msg_iov = &iov;
        mh.msg_iovlen = 1;
        mh.msg_control = ctrl;
        mh.msg_controllen = sizeof ctrl;
        ssize_t n = ::recvmsg(fd, &mh, flags | MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        if (n <= 0) return -1;
        *pid = 0;
        for (cmsghdr* cm = CMSG_FIRSTHDR(&mh); cm; cm = CMSG_NXTHDR(&mh, cm)) {
            if (cm->cmsg_level != SOL_SOCKET || cm->cmsg_type != SCM_CREDENTIALS) continue;
            ucred uc;
            std::memcpy(&uc, CMSG_DATA(cm), sizeof uc);
            *pid = static_cast<std::uint32_t>(uc.pid);
        }
        return n;
    }
}

// Writes one whole frame (a write this small is queued whole or not at all) without waiting; false
// when the inbox is shut, its program gone, or it is full: a thread reads its inbox whenever it
// waits and has at most a few frames coming, so only a program that stopped reading fills it, and
// no thread here waits on such a program.
bool WriteWhole(int fd, const void* p, std::size_t n) {
    for (;;) {
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (w == static_cast<ssize_t>(n)) return true;
        if (w < 0 && errno == EINTR) continue;
        return false;
    }
}

// One frame from process `pid`; false when it is one that process may not write.
bool TakeFrame(ThreadQ& q, std::uint32_t pid, const FrameHeader& h, const std::uint8_t* p) {
    Reader r(p, h.size);
    if (h.type == Op::ChanRingWake) return h.size == 0;  // posts in a ring: the rings are looked at after every read
    if (pid == GetCurrentProcessId()) return h.type == Op::ChanWake && h.size == 0;  // a wake-up: looked at anyway
    if (h.type == Op::ChanSend) {
        std::uint32_t tid, hwnd, msg;
        std::uint64_t wp;
        std::int64_t lp;
        if (!r.U32(&tid) || !r.U32(&hwnd) || !r.U32(&msg) || !r.U64(&wp) || !r.I64(&lp) || !r.AtEnd()) return false;
        auto it = q.senders.find(Key(pid, tid));
        if (it == q.senders.end() || it->second->dead) return true;  // not introduced: no reply could go back
        auto s = std::make_shared<Sent>();
        s->d.hwnd = hwnd;
        s->d.msg = msg;
        s->d.wParam = wp;
        s->d.lParam = lp;
        s->d.kind = DeliverSend;
        s->chanId = h.seq;
        // Only plain values cross a channel: an address from the peer never reaches a procedure.
        s->refuse = CrossCarry(msg, wp, lp) != Carry::Value;
        s->from = it->second->peer;
        s->chan = it->second;
        q.sent.push_back(std::move(s));
        return true;
    }
    if (h.type == Op::ChanHello) {
        std::uint32_t tid, ok;
        if (!r.U32(&tid) || !r.U32(&ok) || !r.AtEnd() || ok > 1) return false;
        const std::uint64_t key = Key(pid, tid);
        // (A channel given up on is about to be made again: its answer is the new one's.)
        if (auto o = q.outbound.find(key); o != q.outbound.end() && !o->second->dead) {
            if (o->second->hello == 0) o->second->hello = ok ? 1 : 2;
            return true;
        }
        // The receiving program may answer before the server's answer has reached this thread: kept
        // for the channel about to be made (a few per program).
        auto from = q.hellos.lower_bound(Key(pid, 0));
        std::size_t ofPid = 0;
        for (auto e = from; e != q.hellos.end() && (e->first >> 32) == pid; ++e) ++ofPid;
        if (ofPid < 4) q.hellos[key] = ok;
        return true;
    }
    if (h.type == Op::ChanReply) {
        std::uint32_t status;
        std::int64_t result;
        if (!r.U32(&status) || !r.I64(&result) || !r.AtEnd()) return false;
        auto a = q.awaiting.find(h.seq);
        if (a == q.awaiting.end() || a->second != pid) return true;  // given up on, or not that program's to answer
        q.awaiting.erase(a);
        q.answers[h.seq] = {status, result};
        return true;
    }
    return false;
}

// Splits what one read brought from process `pid` into frames (with what it left incomplete before).
// A process that writes a malformed frame or one it may not write is heard no more.
void TakeFrames(ThreadQ& q, std::uint32_t pid, const std::uint8_t* data, std::size_t n) {
    if (pid == 0) return;
    std::vector<std::uint8_t>* held = nullptr;
    if (auto it = q.partial.find(pid); it != q.partial.end()) {
        held = &it->second;
        held->insert(held->end(), data, data + n);
        data = held->data();
        n = held->size();
    }
    std::size_t off = 0;
    bool bad = false;
    while (n - off >= sizeof(FrameHeader)) {
        FrameHeader h;
        std::memcpy(&h, data + off, sizeof h);
        if (h.size > kMaxChanPayload || h.flags != 0) {
            bad = true;
            break;
        }
        if (n - off - sizeof h < h.size) break;
        if (!TakeFrame(q, pid, h, data + off + sizeof h)) {
            bad = true;
            break;
        }
        off += sizeof h + h.size;
    }
    if (bad) {
        q.partial.erase(pid);
        for (auto it = q.senders.begin(); it != q.senders.end();)
            it = (it->first >> 32) == pid ? q.senders.erase(it) : std::next(it);
        NKDbgPrintfW(u"windowing: program %u wrote a malformed message to a thread's inbox; it is heard no more\r\n",
                     static_cast<unsigned>(pid));
        return;
    }
    if (held) {
        if (off == held->size()) q.partial.erase(pid);
        else held->erase(held->begin(), held->begin() + static_cast<std::ptrdiff_t>(off));
    } else if (off < n) {
        q.partial[pid].assign(data + off, data + n);
    }
}
}  // namespace

Chan::~Chan() {
    if (fd >= 0) ::close(fd);
}

int MsUntil(std::chrono::steady_clock::time_point deadline) {
    auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return 0;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left + std::chrono::microseconds(999)).count();
    return static_cast<int>(std::min<long long>(ms, 1 << 30));
}

void WaitQ(std::unique_lock<std::mutex>& lk, ThreadQ& q, int timeoutMs) {
    if (q.inbox < 0) {  // no inbox could be made (no descriptors left): look again now and then
        lk.unlock();
        if (timeoutMs != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs < 0 ? 5 : std::min(timeoutMs, 5)));
        lk.lock();
        return;
    }
    if (!q.rings.empty()) {
        const std::size_t before = q.posted.size();
        DrainRings(q);
        if (timeoutMs != 0 && q.posted.size() != before) return;
    }
    // A wait takes one read, as a blocking read on a socket would: whatever came after it is found
    // at once by the next. Without a wait, the inbox is emptied (within bounds).
    for (int round = 0; round < 64; ++round) {
        const bool wait = timeoutMs != 0 && round == 0;
        const bool armed = wait && !q.rings.empty();
        if (armed && ArmRings(q)) {  // a post came into a ring meanwhile
            DrainRings(q);
            return;
        }
        const int fd = q.inbox;
        q.waiting = wait;
        lk.unlock();
        std::uint8_t buf[2048];
        std::uint32_t pid = 0;
        ssize_t n = 0;
        if (!wait) {
            n = ReadInbox(fd, MSG_DONTWAIT, buf, sizeof buf, &pid);
        } else if (timeoutMs < 0) {
            n = ReadInbox(fd, 0, buf, sizeof buf, &pid);
        } else {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) > 0) n = ReadInbox(fd, MSG_DONTWAIT, buf, sizeof buf, &pid);
        }
        lk.lock();
        q.waiting = false;
        if (armed) DisarmRings(q);
        if (!q.rings.empty()) DrainRings(q);
        if (n <= 0) return;
        TakeFrames(q, pid, buf, static_cast<std::size_t>(n));
        if (timeoutMs != 0) return;
    }
}

void GiveInbox() {
    auto& g = G();
    std::uint32_t tid;
    int tx;
    {
        std::lock_guard lk(g.mu);
        ThreadQ& q = QueueOf(ThisThread());
        if (q.inboxGiven || q.inboxTx < 0) return;
        q.inboxGiven = true;
        tid = q.tid;
        tx = q.inboxTx;
    }
    Writer w;
    w.U32(tid);
    if (!Tell(Op::Inbox, w, tx)) {
        std::lock_guard lk(g.mu);
        QueueOf(ThisThread()).inboxGiven = false;
    }
}

void AddSender(const Sender& sender, std::uint32_t tid, std::uint32_t senderTid, int fd) {
    auto& g = G();
    auto c = std::make_shared<Chan>();
    c->fd = fd;
    c->peer = sender;
    c->tid = senderTid;
    auto it = g.threads.find(tid);
    // The sending thread writes its sends once it hears that the receiving thread has it: before
    // that they could come ahead of this introduction.
    std::uint8_t frame[sizeof(FrameHeader) + kHelloPayload];
    const FrameHeader h{static_cast<std::uint32_t>(kHelloPayload), Op::ChanHello, 0, 0};
    const std::uint32_t fields[2] = {tid, it == g.threads.end() ? 0u : 1u};
    std::memcpy(frame, &h, sizeof h);
    std::memcpy(frame + sizeof h, fields, sizeof fields);
    if (it == g.threads.end()) {  // that thread has ended: the sender asks the server
        WriteWhole(fd, frame, sizeof frame);
        return;
    }
    ThreadQ& q = *it->second;
    // Inboxes of threads that have ended since (their sockets hang up) are let go here.
    EraseHungUp(q.senders, [](const std::shared_ptr<Chan>& sc) { return sc->fd; }, [](const std::shared_ptr<Chan>&) {});
    q.senders[Key(sender.pid, senderTid)] = c;
    if (!WriteWhole(fd, frame, sizeof frame)) c->dead = true;
}

void PeerEnded(std::uint32_t pid) {
    auto& g = G();
    for (auto& [tid, q] : g.threads) {
        bool waits = false;
        for (auto it = q->outbound.begin(); it != q->outbound.end();) {
            if (it->second->peer.pid != pid) {
                ++it;
                continue;
            }
            it->second->dead = true;
            it = q->outbound.erase(it);
            waits = true;
        }
        for (auto it = q->senders.begin(); it != q->senders.end();)
            it = (it->first >> 32) == pid ? q->senders.erase(it) : std::next(it);
        q->partial.erase(pid);
        for (auto e = q->hellos.begin(); e != q->hellos.end();) e = (e->first >> 32) == pid ? q->hellos.erase(e) : std::next(e);
        if (waits) Wake(*q);
    }
    RingPeerEnded(pid);
}

void CloseInbox(ThreadQ& q) {
    CloseRings(q);
    if (q.inbox >= 0) {
        // Writers fail from now on; what they wrote before is still read and answered.
        ::shutdown(q.inbox, SHUT_RD);
        for (int i = 0; i < 4096; ++i) {
            std::uint8_t buf[2048];
            std::uint32_t pid = 0;
            ssize_t n = ReadInbox(q.inbox, MSG_DONTWAIT, buf, sizeof buf, &pid);
            if (n <= 0) break;
            TakeFrames(q, pid, buf, static_cast<std::size_t>(n));
        }
        ::close(q.inbox);
        q.inbox = -1;
    }
    if (q.inboxTx >= 0) ::close(q.inboxTx);
    q.inboxTx = -1;
    for (auto& s : q.sent)
        if (s->chan) ChannelReply(*s->chan, s->chanId, ChanNotMine, 0);
    q.sent.clear();
}

void ChannelReply(Chan& c, std::uint32_t id, std::uint32_t status, LRESULT result) {
    if (c.dead) return;
    std::uint8_t frame[sizeof(FrameHeader) + kReplyPayload];
    const FrameHeader h{static_cast<std::uint32_t>(kReplyPayload), Op::ChanReply, 0, id};
    const auto value = static_cast<std::int64_t>(result);
    std::memcpy(frame, &h, sizeof h);
    std::memcpy(frame + sizeof h, &status, 4);
    std::memcpy(frame + sizeof h + 4, &value, 8);
    if (!WriteWhole(c.fd, frame, sizeof frame)) c.dead = true;
}

bool ChannelSend(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, DWORD timeoutMs, LRESULT* result, bool* ok,
                 bool* timedOut) {
    auto& g = G();
    if (CrossCarry(msg, static_cast<std::uint64_t>(wp), static_cast<std::int64_t>(lp)) != Carry::Value) return false;
    std::unique_lock lk(g.mu);
    if (g.lost) return false;
    ThreadQ& me = QueueOf(ThisThread());
    if (me.inbox < 0) return false;
    std::shared_ptr<Chan> ch;
    const std::uint32_t h = H32(hwnd);
    if (auto rt = me.routes.find(h); rt != me.routes.end()) {
        auto o = me.outbound.find(rt->second);
        if (o != me.outbound.end() && !o->second->dead) ch = o->second;
        else me.routes.erase(rt);
    }
    if (!ch) {
        // The server checks the window and tells who owns it; it hands each side the other's inbox.
        const int myInbox = me.inboxTx;
        const std::uint32_t myTid = me.tid;
        lk.unlock();
        Writer w;
        w.U32(h);
        w.U32(myTid);
        int fd = -1;
        auto r = Call(Op::Channel, w, false, INFINITE, nullptr, myInbox, &fd);
        std::uint32_t okServer = 0, pid = 0, tid = 0;
        if (r) {
            Reader rd(r->data(), r->size());
            if (!rd.U32(&okServer) || !rd.U32(&pid) || !rd.U32(&tid)) okServer = 0;
        }
        if (!okServer || fd < 0) {
            if (fd >= 0) ::close(fd);
            return false;
        }
        lk.lock();
        const std::uint64_t key = Key(pid, tid);
        auto& slot = me.outbound[key];
        if (slot && !slot->dead) {
            ::close(fd);  // a channel to that thread exists already
        } else {
            slot = std::make_shared<Chan>();
            slot->fd = fd;
            slot->peer.pid = pid;
            slot->tid = tid;
            if (auto e = me.hellos.find(key); e != me.hellos.end()) {
                slot->hello = e->second ? 1 : 2;
                me.hellos.erase(e);
            }
        }
        ch = slot;
        me.routes[h] = key;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs == INFINITE ? 0 : timeoutMs);
    wce::BlockingScope blocking;
    // Waits, serving what is sent to this thread, until `done` holds or the channel's program ends
    // (false) or the time is up (false, *timedOut).
    auto waitFor = [&](auto done) {
        return WaitServing(lk, me, true, timeoutMs, deadline, timedOut, done, [&] { return ch->dead.load(); });
    };
    if (ch->hello == 0 && !waitFor([&] { return ch->hello != 0; })) {
        me.routes.erase(h);
        *ok = false;
        return true;  // that program ended, or the time is up
    }
    if (ch->hello == 2) {  // that thread has ended: the server knows what became of the window
        ch->dead = true;
        me.routes.erase(h);
        return false;
    }
    std::uint32_t id = ++me.nextSendId;
    if (id == 0) id = ++me.nextSendId;
    me.awaiting[id] = ch->peer.pid;
    std::uint8_t frame[sizeof(FrameHeader) + kSendPayload];
    {
        const FrameHeader fh{static_cast<std::uint32_t>(kSendPayload), Op::ChanSend, 0, id};
        const std::uint32_t fields[3] = {me.tid, h, msg};
        const auto w64 = static_cast<std::uint64_t>(wp);
        const auto l64 = static_cast<std::int64_t>(lp);
        std::memcpy(frame, &fh, sizeof fh);
        std::memcpy(frame + sizeof fh, fields, sizeof fields);
        std::memcpy(frame + sizeof fh + 12, &w64, 8);
        std::memcpy(frame + sizeof fh + 20, &l64, 8);
    }
    lk.unlock();
    bool written = WriteWhole(ch->fd, frame, sizeof frame);
    lk.lock();
    if (!written) {  // the thread has ended, its program too, or it reads nothing: ask the server
        ch->dead = true;
        me.routes.erase(h);
        me.awaiting.erase(id);
        return false;
    }
    ChanAnswer a;
    const bool answered = waitFor([&] {
        auto it = me.answers.find(id);
        if (it == me.answers.end()) return false;
        a = it->second;
        me.answers.erase(it);
        return true;
    });
    if (!answered) {  // the receiving program ended, or the time is up: its reply, if it comes, is dropped
        me.awaiting.erase(id);
        me.routes.erase(h);
        *ok = false;
        return true;
    }
    if (a.status != ChanDone) {
        me.routes.erase(h);  // not (or no longer) that thread's window: ask the server
        return false;
    }
    *result = static_cast<LRESULT>(a.result);
    *ok = true;
    return true;
}

}  // namespace wce::wm::client

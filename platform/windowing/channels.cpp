// Direct channels between programs (sends without data skip the server) and the wait of a thread
// that serves them: its eventfd, its channels and the channel it waits on for a reply.
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/core/threads.h"
#include "platform/windowing/client.h"

namespace wce::wm::client {

namespace {
constexpr std::uint32_t kMaxChanPayload = 64;  // channel frames are small and fixed

struct ChanFrame {
    FrameHeader h;
    std::vector<std::uint8_t> payload;
};

// Reads what the channel holds without blocking and splits it into frames; false at end of stream,
// on an error or on a malformed frame (the channel is then closed). Called when a poll found the
// channel readable.
bool PumpChan(Chan& c, std::vector<ChanFrame>* frames) {
    bool alive = true;
    for (;;) {
        std::uint8_t buf[4096];
        ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            c.in.insert(c.in.end(), buf, buf + n);
            // A short read emptied the socket: what comes later (or its end) wakes the next poll.
            if (static_cast<std::size_t>(n) < sizeof buf) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) alive = false;
        break;
    }
    std::size_t off = 0;
    while (c.in.size() - off >= sizeof(FrameHeader)) {
        ChanFrame f;
        std::memcpy(&f.h, c.in.data() + off, sizeof f.h);
        if (f.h.size > kMaxChanPayload || f.h.flags != 0) {
            alive = false;
            break;
        }
        if (c.in.size() - off - sizeof f.h < f.h.size) break;
        f.payload.assign(c.in.begin() + static_cast<std::ptrdiff_t>(off + sizeof f.h),
                         c.in.begin() + static_cast<std::ptrdiff_t>(off + sizeof f.h + f.h.size));
        frames->push_back(std::move(f));
        off += sizeof f.h + f.h.size;
    }
    c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(off));
    return alive;
}

// Sends that arrived on an inbound channel go on the thread's queue of sent messages.
bool TakeSends(ThreadQ& q, const std::shared_ptr<Chan>& c) {
    std::vector<ChanFrame> frames;
    bool alive = PumpChan(*c, &frames);
    for (auto& f : frames) {
        Reader r(f.payload.data(), f.payload.size());
        std::uint32_t hwnd, msg;
        std::uint64_t wp;
        std::int64_t lp;
        if (f.h.type != Op::ChanSend || !r.U32(&hwnd) || !r.U32(&msg) || !r.U64(&wp) || !r.I64(&lp) || !r.AtEnd()) {
            alive = false;
            break;
        }
        auto s = std::make_shared<Sent>();
        s->d.hwnd = hwnd;
        s->d.msg = msg;
        s->d.wParam = wp;
        s->d.lParam = lp;
        s->d.kind = DeliverSend;
        s->from = c->peer;
        s->chan = c;
        s->chanId = f.h.seq;
        // Only plain values cross a channel: an address from the peer never reaches a procedure.
        s->refuse = CrossCarry(msg, wp, lp) != Carry::Value;
        q.sent.push_back(std::move(s));
    }
    return alive;
}

// Replies that arrived on a channel this thread sends on.
void TakeReplies(Chan& c) {
    std::vector<ChanFrame> frames;
    bool alive = PumpChan(c, &frames);
    for (auto& f : frames) {
        Reader r(f.payload.data(), f.payload.size());
        std::uint32_t status;
        std::int64_t result;
        if (f.h.type != Op::ChanReply || !r.U32(&status) || !r.I64(&result) || !r.AtEnd()) {
            alive = false;
            break;
        }
        if (c.abandoned.erase(f.h.seq)) continue;
        c.replies[f.h.seq] = {status, result};
    }
    if (!alive) c.dead = true;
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

void WaitQ(std::unique_lock<std::mutex>& lk, ThreadQ& q, int timeoutMs, Chan* also) {
    std::vector<pollfd> fds;
    std::vector<std::shared_ptr<Chan>> chans = q.inbound;
    fds.reserve(chans.size() + 2);
    fds.push_back({q.wakeFd, POLLIN, 0});
    for (auto& c : chans) fds.push_back({c->fd, POLLIN, 0});
    if (also && !also->dead) fds.push_back({also->fd, POLLIN, 0});
    q.waiting = true;
    lk.unlock();
    int n = ::poll(fds.data(), fds.size(), timeoutMs);
    lk.lock();
    q.waiting = false;
    if (n <= 0) return;
    if (fds[0].revents) {
        std::uint64_t v;
        [[maybe_unused]] ssize_t r = ::read(q.wakeFd, &v, sizeof v);
    }
    for (std::size_t i = 0; i < chans.size(); ++i) {
        if (!fds[i + 1].revents) continue;
        if (!TakeSends(q, chans[i])) {
            chans[i]->dead = true;
            q.inbound.erase(std::remove(q.inbound.begin(), q.inbound.end(), chans[i]), q.inbound.end());
        }
    }
    if (also && fds.size() > chans.size() + 1 && fds.back().revents) TakeReplies(*also);
}

void AddInbound(const Sender& sender, std::uint32_t tid, int fd) {
    auto c = std::make_shared<Chan>();
    c->fd = fd;
    c->peer = sender;
    ThreadQ& q = QueueOf(tid);
    q.inbound.push_back(std::move(c));
    Wake(q);  // a waiting owner polls again, now with this channel
}

void ChannelReply(Chan& c, std::uint32_t id, std::uint32_t status, LRESULT result) {
    if (c.dead) return;
    Writer w;
    w.U32(status);
    w.I64(static_cast<std::int64_t>(result));
    if (!WriteFrame(c.fd, Op::ChanReply, id, w.buf)) c.dead = true;
}

bool ChannelSend(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, DWORD timeoutMs, LRESULT* result, bool* ok,
                 bool* timedOut) {
    auto& g = G();
    if (CrossCarry(msg, static_cast<std::uint64_t>(wp), static_cast<std::int64_t>(lp)) != Carry::Value) return false;
    std::unique_lock lk(g.mu);
    if (g.lost) return false;
    ThreadQ& me = QueueOf(ThisThread());
    std::shared_ptr<Chan> ch;
    const std::uint32_t h = H32(hwnd);
    if (auto rt = me.routes.find(h); rt != me.routes.end()) {
        auto o = me.outbound.find(rt->second);
        if (o != me.outbound.end() && !o->second->dead) ch = o->second;
        else me.routes.erase(rt);
    }
    if (!ch) {
        // The server checks the window and tells who owns it; it makes the channel.
        lk.unlock();
        Writer w;
        w.U32(h);
        int fd = -1;
        auto r = Call(Op::Channel, w, false, INFINITE, nullptr, -1, &fd);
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
        std::uint64_t key = (static_cast<std::uint64_t>(pid) << 32) | tid;
        auto& slot = me.outbound[key];
        if (slot && !slot->dead) {
            ::close(fd);  // a channel to that thread exists already; the peer sees this one close
        } else {
            slot = std::make_shared<Chan>();
            slot->fd = fd;
            slot->peer.pid = pid;
        }
        ch = slot;
        me.routes[h] = key;
    }
    std::uint32_t id = ++ch->nextId;
    if (id == 0) id = ++ch->nextId;
    Writer w;
    w.U32(h);
    w.U32(msg);
    w.U64(static_cast<std::uint64_t>(wp));
    w.I64(static_cast<std::int64_t>(lp));
    lk.unlock();
    bool written = WriteFrame(ch->fd, Op::ChanSend, id, w.buf);
    lk.lock();
    if (!written) {
        ch->dead = true;
        me.routes.erase(h);
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs == INFINITE ? 0 : timeoutMs);
    wce::BlockingScope blocking;
    for (;;) {
        if (auto it = ch->replies.find(id); it != ch->replies.end()) {
            auto [status, value] = it->second;
            ch->replies.erase(it);
            if (status != ChanDone) {
                me.routes.erase(h);  // not (or no longer) that thread's window: ask the server
                return false;
            }
            *result = static_cast<LRESULT>(value);
            *ok = true;
            return true;
        }
        if (ch->dead) {  // the receiving program ended
            me.routes.erase(h);
            *ok = false;
            return true;
        }
        if (!me.sent.empty()) {
            ServeSent(lk, me);
            continue;
        }
        int ms = -1;
        if (timeoutMs != INFINITE) {
            ms = MsUntil(deadline);
            if (ms == 0) {
                ch->abandoned.insert(id);
                if (timedOut) *timedOut = true;
                *ok = false;
                return true;
            }
        }
        WaitQ(lk, me, ms, ch.get());
    }
}

}  // namespace wce::wm::client

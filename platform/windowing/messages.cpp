// Messages: per-thread queues, the message loop, posting, sending (also across programs, with
// WM_COPYDATA marshalled), broadcasts, timers and registered messages.
#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/core/clock.h"
#include "platform/core/threads.h"
#include "platform/core/utf.h"
#include "platform/windowing/client.h"

namespace wce::wm::client {

namespace {
thread_local std::uint32_t tSenderPid = 0;
thread_local int tInSend = 0;
thread_local DWORD tMsgTime = 0;
constexpr DWORD kBroadcastSendTimeoutMs = 5000;

std::uint64_t NowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

bool Matches(HWND filter, UINT min, UINT max, HWND hwnd, UINT msg) {
    if (filter && filter != hwnd) return false;
    if (min == 0 && max == 0) return true;
    return msg >= min && msg <= max;
}
}  // namespace

LRESULT CallProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    WNDPROC proc = nullptr;
    {
        std::lock_guard lk(G().mu);
        if (auto w = Local(h)) proc = w->proc;
    }
    return proc ? proc(h, msg, wp, lp) : 0;
}

void ServeSent(std::unique_lock<std::mutex>& lk, ThreadQ& q, bool notifiesOnly) {
    std::size_t i = 0;
    while (i < q.sent.size()) {
        if (notifiesOnly && q.sent[i]->kind != DeliverNotify) {
            ++i;
            continue;
        }
        std::shared_ptr<Sent> s = q.sent[i];
        q.sent.erase(q.sent.begin() + static_cast<std::ptrdiff_t>(i));
        if (s->chan) {
            // Only a live window of this thread is handled here; else the sender asks the server.
            auto w = Local(s->hwnd);
            if (!w || w->destroying || w->tid != q.tid) {
                lk.unlock();
                ChannelReply(*s->chan, s->chanId, ChanNotMine, 0);
                lk.lock();
                continue;
            }
        }
        lk.unlock();
        COPYDATASTRUCT cds{};
        LPARAM lp = s->lp;
        if (s->dataKind == DataCopy) {
            cds.dwData = static_cast<ULONG_PTR>(s->dwData);
            cds.cbData = static_cast<DWORD>(s->data.size());
            cds.lpData = s->data.empty() ? nullptr : s->data.data();
            lp = reinterpret_cast<LPARAM>(&cds);
        } else if (s->dataKind == DataPointer) {
            lp = reinterpret_cast<LPARAM>(s->data.data());
        }
        std::uint32_t savedPid = tSenderPid;
        tSenderPid = s->senderPid;
        ++tInSend;
        LRESULT result = CallProc(s->hwnd, s->msg, s->wp, lp);
        --tInSend;
        tSenderPid = savedPid;
        if (s->chan) {
            ChannelReply(*s->chan, s->chanId, ChanDone, result);
        } else if (s->kind == DeliverSend) {
            Writer res;
            res.U32(s->sendId);
            res.I64(result);
            Tell(Op::Result, res);
        }
        lk.lock();
        if (s->gone) DropWindowLocked(s->hwnd);
        if (s->local) {
            s->local->result = result;
            s->local->done = true;
            if (s->local->waiter) Wake(*s->local->waiter);
        }
        if (notifiesOnly) i = 0;
    }
}

// Takes the next message for the calling thread; waits when `wait`.
static BOOL NextMessage(LPMSG out, HWND filter, UINT min, UINT max, UINT remove, bool wait) {
    auto& g = G();
    std::unique_lock lk(g.mu);
    ThreadQ& q = QueueOf(GetCurrentThreadId());
    for (;;) {
        if (!q.inbound.empty()) WaitQ(lk, q, 0);  // sends waiting on this thread's channels
        ServeSent(lk, q);
        for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
            if (!Matches(filter, min, max, it->hwnd, it->message)) continue;
            *out = *it;
            if (remove & PM_REMOVE) {
                q.posted.erase(it);
                NoteKeyMessage(out->message, out->wParam);
            }
            tMsgTime = out->time;
            return TRUE;
        }
        if (q.quit && (min == 0 && max == 0)) {
            *out = MSG{};
            out->message = WM_QUIT;
            out->wParam = static_cast<WPARAM>(q.quitCode);
            if (remove & PM_REMOVE) q.quit = false;
            return TRUE;
        }
        if (Matches(nullptr, min, max, nullptr, WM_PAINT)) {
            // Parents paint before their children (they share one surface).
            std::shared_ptr<LocalWnd> best;
            int bestDepth = 1 << 30;
            for (auto& [k, w] : g.wnds) {
                if (w->tid != q.tid || !w->invalid || w->destroying || (filter && w->hwnd != filter)) continue;
                if (!(w->style & WS_VISIBLE)) continue;
                int depth = 0;
                bool visible = true;
                for (auto p = Local(w->parent); p; p = Local(p->parent)) {
                    ++depth;
                    if (!(p->style & WS_VISIBLE)) visible = false;
                }
                if (visible && depth < bestDepth) {
                    best = w;
                    bestDepth = depth;
                }
            }
            if (best) {
                *out = MSG{};
                out->hwnd = best->hwnd;
                out->message = WM_PAINT;
                out->time = GetTickCount();
                return TRUE;
            }
        }
        std::uint64_t now = NowMs();
        std::uint64_t nextDue = UINT64_MAX;
        if (Matches(nullptr, min, max, nullptr, WM_TIMER)) {
            for (auto& t : q.timers) {
                if (filter && t.hwnd != filter) continue;
                if (t.due <= now) {
                    *out = MSG{};
                    out->hwnd = t.hwnd;
                    out->message = WM_TIMER;
                    out->wParam = t.id;
                    out->lParam = reinterpret_cast<LPARAM>(t.proc);
                    out->time = GetTickCount();
                    if (remove & PM_REMOVE) t.due = now + t.ms;
                    return TRUE;
                }
                nextDue = std::min(nextDue, t.due);
            }
        }
        if (!wait) return FALSE;
        wce::BlockingScope blocking;
        WaitQ(lk, q, nextDue == UINT64_MAX ? -1 : static_cast<int>(std::min<std::uint64_t>(nextDue - now, 1 << 30)));
    }
}

void InvalidateLocked(LocalWnd& w, const RECT* rc, bool erase) {
    RECT full{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
    RECT r = full;
    if (rc) IntersectRect(&r, rc, &full);
    if (rc && IsRectEmpty(&r)) return;
    if (w.invalid) UnionRect(&w.update, &w.update, &r);
    else w.update = r;
    w.invalid = true;
    w.erase = w.erase || erase;
    // Children share the parent's surface: what the parent repaints, they repaint over it.
    RECT screen = r;
    OffsetRect(&screen, w.rect.left, w.rect.top);
    for (auto& [k, c] : G().wnds) {
        if (c->parent != w.hwnd || !(c->style & WS_VISIBLE)) continue;
        RECT cr;
        if (!IntersectRect(&cr, &screen, &c->rect)) continue;
        OffsetRect(&cr, -c->rect.left, -c->rect.top);
        InvalidateLocked(*c, &cr, erase);
    }
    Wake(QueueOf(w.tid));
}

}  // namespace wce::wm::client

using namespace wce::wm;
using namespace wce::wm::client;

DWORD wce::GetMessageSenderProcessId() { return tSenderPid ? tSenderPid : GetCurrentProcessId(); }

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    NextMessage(msg, hwnd, filterMin, filterMax, PM_REMOVE, true);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
    if (!msg) return FALSE;
    return NextMessage(msg, hwnd, filterMin, filterMax, remove, false);
}

BOOL WaitMessage() {
    auto& g = G();
    std::unique_lock lk(g.mu);
    ThreadQ& q = QueueOf(GetCurrentThreadId());
    if (!q.inbound.empty()) WaitQ(lk, q, 0);
    ServeSent(lk, q);
    if (q.posted.empty() && !q.quit) WaitQ(lk, q, 50);
    return TRUE;
}

DWORD GetQueueStatus(UINT) {
    auto& g = G();
    std::lock_guard lk(g.mu);
    ThreadQ& q = QueueOf(GetCurrentThreadId());
    return static_cast<DWORD>(q.posted.size() + q.sent.size());
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || msg->message != WM_KEYDOWN) return FALSE;
    UINT vk = static_cast<UINT>(msg->wParam);
    WCHAR ch = 0;
    if (vk == VK_BACK || vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_SPACE || vk == VK_TAB) ch = static_cast<WCHAR>(vk);
    else if (vk >= '0' && vk <= '9') ch = static_cast<WCHAR>(vk);
    else if (vk >= 'A' && vk <= 'Z') ch = static_cast<WCHAR>(vk + 32);
    if (!ch) return FALSE;
    return PostMessageW(msg->hwnd, WM_CHAR, ch, msg->lParam);
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd) return 0;
    tMsgTime = msg->time;
    std::uint32_t paints = 0;
    if (msg->message == WM_PAINT) {
        std::lock_guard lk(G().mu);
        if (auto w = Local(msg->hwnd)) paints = w->paints;
    }
    LRESULT r = CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT) {
        // A procedure that did not paint at all must not be asked again and again.
        std::lock_guard lk(G().mu);
        if (auto w = Local(msg->hwnd); w && w->paints == paints) w->invalid = false;
    }
    return r;
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto& g = G();
    if (!hwnd) {
        std::lock_guard lk(g.mu);
        ThreadQ& q = QueueOf(GetCurrentThreadId());
        q.posted.push_back(MSG{nullptr, msg, wParam, lParam, GetTickCount(), POINT{}});
        Wake(q);
        return TRUE;
    }
    if (hwnd != HWND_BROADCAST) {
        std::lock_guard lk(g.mu);
        if (auto w = Local(hwnd)) {
            ThreadQ& q = QueueOf(w->tid);
            q.posted.push_back(MSG{hwnd, msg, wParam, lParam, GetTickCount(), POINT{}});
            Wake(q);
            return TRUE;
        }
    }
    Writer w;
    w.U32(H32(hwnd));
    w.U32(msg);
    w.U64(static_cast<std::uint64_t>(wParam));
    w.I64(static_cast<std::int64_t>(lParam));
    auto r = Call(Op::Post, w);
    std::uint32_t ok = 0;
    if (r) Reader(r->data(), r->size()).U32(&ok);
    if (!ok) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return ok ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode) {
    auto& g = G();
    std::lock_guard lk(g.mu);
    ThreadQ& q = QueueOf(GetCurrentThreadId());
    q.quit = true;
    q.quitCode = exitCode;
    Wake(q);
}

BOOL InSendMessage() { return tInSend > 0; }

// One send; false with the error set on failure or time-out.
static bool SendOne(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT* result) {
    *result = 0;
    auto& g = G();
    const COPYDATASTRUCT* cds = msg == WM_COPYDATA ? reinterpret_cast<const COPYDATASTRUCT*>(lParam) : nullptr;
    if (msg == WM_COPYDATA && (!cds || (cds->cbData && !cds->lpData))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::unique_lock lk(g.mu);
    auto w = Local(hwnd);
    if (w) {
        DWORD self = GetCurrentThreadId();
        if (w->tid == self) {
            lk.unlock();
            *result = CallProc(hwnd, msg, wParam, lParam);
            return true;
        }
        // Another thread of this program: queue it there and keep serving our own sends.
        auto s = std::make_shared<Sent>();
        s->hwnd = hwnd;
        s->msg = msg;
        s->wp = wParam;
        s->lp = lParam;
        s->kind = 3;
        s->senderPid = GetCurrentProcessId();
        if (cds) {
            s->dataKind = DataCopy;
            s->dwData = cds->dwData;
            auto* b = static_cast<const std::uint8_t*>(cds->lpData);
            s->data.assign(b, b + cds->cbData);
        }
        ThreadQ& me = QueueOf(self);
        s->local = std::make_shared<LocalSend>();
        s->local->waiter = &me;
        auto local = s->local;
        ThreadQ& target = QueueOf(w->tid);
        target.sent.push_back(s);
        Wake(target);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        wce::BlockingScope blocking;
        while (!local->done) {
            if (!me.sent.empty()) {
                ServeSent(lk, me);
                continue;
            }
            if (!Local(hwnd)) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return false;
            }
            int ms = -1;
            if (timeoutMs != INFINITE) {
                ms = MsUntil(deadline);
                if (ms == 0) {
                    local->waiter = nullptr;
                    SetLastError(ERROR_TIMEOUT);
                    return false;
                }
            }
            WaitQ(lk, me, ms);
        }
        *result = local->result;
        return true;
    }
    lk.unlock();
    if (!cds) {
        bool ok = false, timedOut = false;
        if (ChannelSend(hwnd, msg, wParam, lParam, timeoutMs, result, &ok, &timedOut)) {
            if (!ok) SetLastError(timedOut ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
            return ok;
        }
    }
    Writer wr;
    wr.U32(H32(hwnd));
    wr.U32(msg);
    wr.U64(static_cast<std::uint64_t>(wParam));
    wr.I64(static_cast<std::int64_t>(lParam));
    if (cds) {
        wr.U32(DataCopy);
        wr.U64(cds->dwData);
        wr.Blob(cds->lpData, cds->cbData);
    } else {
        wr.U32(DataNone);
    }
    bool timedOut = false;
    auto r = Call(Op::Send, wr, true, timeoutMs, &timedOut);
    if (!r) {
        SetLastError(timedOut ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    Reader rd(r->data(), r->size());
    std::uint32_t ok = 0;
    std::int64_t res = 0;
    if (!rd.U32(&ok) || !rd.I64(&res) || !ok) {
        SetLastError(msg == WM_COPYDATA ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    *result = static_cast<LRESULT>(res);
    return true;
}

// A broadcast send goes to every top-level window of every program, each with a bounded wait so
// that a hung program cannot block the sender for ever; the result is that of the last receiver.
static LRESULT SendBroadcast(UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs) {
    Writer w;
    w.U32(0);
    auto r = Call(Op::Enum, w);
    if (!r) return 0;
    Reader rd(r->data(), r->size());
    std::uint32_t n = 0;
    rd.U32(&n);
    LRESULT last = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t h;
        if (!rd.U32(&h)) break;
        LRESULT res;
        if (SendOne(HW(h), msg, wParam, lParam, timeoutMs, &res)) last = res;
    }
    return last;
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST) return SendBroadcast(msg, wParam, lParam, kBroadcastSendTimeoutMs);
    LRESULT r = 0;
    SendOne(hwnd, msg, wParam, lParam, INFINITE, &r);
    return r;
}

LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                           PDWORD_PTR result) {
    if (hwnd == HWND_BROADCAST) {
        LRESULT r = SendBroadcast(msg, wParam, lParam, std::min<DWORD>(timeoutMs, kBroadcastSendTimeoutMs));
        if (result) *result = static_cast<DWORD_PTR>(r);
        return 1;
    }
    LRESULT r = 0;
    bool ok = SendOne(hwnd, msg, wParam, lParam, timeoutMs, &r);
    if (result) *result = static_cast<DWORD_PTR>(r);
    return ok ? 1 : 0;
}

BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    {
        std::lock_guard lk(G().mu);
        auto w = Local(hwnd);
        if (!w || w->tid != GetCurrentThreadId()) goto post;
    }
    CallProc(hwnd, msg, wParam, lParam);
    return TRUE;
post:
    return PostMessageW(hwnd, msg, wParam, lParam);
}

UINT RegisterWindowMessageW(LPCWSTR name) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Writer w;
    w.Text(std::u16string(name, wce::U16Len(name)));
    auto r = Call(Op::RegisterMessage, w);
    std::uint32_t id = 0;
    if (r) Reader(r->data(), r->size()).U32(&id);
    return id;
}

DWORD GetMessagePos() {
    Writer w;
    auto r = Call(Op::GetState, w);
    std::uint32_t f, fo, c;
    std::int32_t x = 0, y = 0;
    if (r) {
        Reader rd(r->data(), r->size());
        rd.U32(&f) && rd.U32(&fo) && rd.U32(&c) && rd.I32(&x) && rd.I32(&y);
    }
    return static_cast<DWORD>((x & 0xFFFF) | ((y & 0xFFFF) << 16));
}

LONG GetMessageTime() { return static_cast<LONG>(tMsgTime); }

// ---- timers ----
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    auto& g = G();
    std::lock_guard lk(g.mu);
    DWORD tid = GetCurrentThreadId();
    if (hwnd) {
        auto w = Local(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        tid = w->tid;
    }
    ThreadQ& q = QueueOf(tid);
    if (!hwnd) {
        static UINT_PTR nextId = 0x7000;
        bool known = false;
        for (auto& t : q.timers) known = known || (!t.hwnd && t.id == id);
        if (!known || id == 0) id = ++nextId;
    }
    elapseMs = std::max<UINT>(elapseMs, 10);
    std::uint64_t due = NowMs() + elapseMs;
    for (auto& t : q.timers)
        if (t.hwnd == hwnd && t.id == id) {
            t.ms = elapseMs;
            t.proc = proc;
            t.due = due;
            Wake(q);
            return hwnd ? (id ? id : 1) : id;
        }
    q.timers.push_back(Timer{hwnd, id, elapseMs, proc, due});
    Wake(q);
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    auto& g = G();
    std::lock_guard lk(g.mu);
    for (auto& [tid, q] : g.threads) {
        auto it = std::find_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
        if (it != q->timers.end()) {
            q->timers.erase(it);
            return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

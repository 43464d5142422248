// Messages: per-thread queues, the message loop, posting (one-way across programs), sending (also
// across programs, with pointer messages copied or refused), senders, broadcasts, timers and
// registered messages.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "platform/core/post_quota.h"
#include "platform/core/threads.h"
#include "platform/core/utf.h"
#include "platform/windowing/client.h"

namespace wce::wm::client {

namespace {
// The sender of the message this thread is handling (a sent message, or a posted one being
// dispatched), and of the posted message it took off its queue last.
thread_local const Sender* tHandling = nullptr;
// tHandling while a procedure runs for a message its own thread sent: this program.
const Sender kOwnSend{};
thread_local Posted tTaken{};
thread_local bool tHasTaken = false;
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

bool SameMessage(const MSG& a, const MSG& b) {
    return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam &&
           a.time == b.time;
}

void Take(const MSG& m, const Sender& from) {
    tTaken.msg = m;
    tTaken.from = from;
    tHasTaken = true;
}

}  // namespace

void DropLine(const char16_t* why, UINT msg, HWND hwnd) {
    static std::atomic<std::uint64_t> lastMs{0};
    static std::atomic<std::uint32_t> skipped{0};
    std::uint64_t now = NowMs(), last = lastMs.load();
    if (now - last < 250 || !lastMs.compare_exchange_strong(last, now)) {
        ++skipped;
        return;
    }
    NKDbgPrintfW(u"windowing: message 0x%x to window %x dropped: %s (%u more not shown)\r\n", msg, H32(hwnd), why,
                 skipped.exchange(0));
}

Sender SelfSender() {
    static std::mutex mu;
    static Sender self;
    std::lock_guard lk(mu);
    std::uint32_t pid = GetCurrentProcessId();
    if (self.pid != pid || !self.path) {
        self.pid = pid;
        self.path = std::make_shared<const std::u16string>(ExecutableDevicePath("/proc/self/exe"));
    }
    return self;
}

std::shared_ptr<const std::u16string> InternPath(std::u16string path) {
    static std::shared_ptr<const std::u16string> recent[8];
    static unsigned next = 0;
    if (path.empty()) return nullptr;
    for (auto& r : recent)
        if (r && *r == path) return r;
    auto p = std::make_shared<const std::u16string>(std::move(path));
    recent[next++ % 8] = p;
    return p;
}

Sender CurrentSender() {
    if (tHandling == &kOwnSend) return SelfSender();
    if (tHandling) return *tHandling;
    if (tHasTaken) return tTaken.from;
    return SelfSender();
}

bool QueuePosted(ThreadQ& q, const MSG& m, const Sender& from, int charged) {
    if (charged == kChargeHere) {
        charged = -1;
        bool full;
        if (q.quota >= 0) {
            full = !wce::kernel::ChargePost(q.quota, kPostQuota);
            if (!full) charged = q.quota;
        } else {
            full = q.posted.size() >= kPostQuota;
        }
        if (full) {
            DropLine(u"the receiving thread's queue is full", m.message, m.hwnd);
            return false;
        }
    } else if (q.posted.size() >= 2 * static_cast<std::size_t>(kPostQuota)) {
        // Posts from other programs were admitted by their charge; only a poster that bypassed it
        // can come this far.
        if (charged >= 0) wce::kernel::UnchargePost(charged);
        DropLine(u"the receiving thread's queue is full", m.message, m.hwnd);
        return false;
    }
    q.posted.push_back(Posted{m, from, charged});
    Wake(q);
    return true;
}

bool WellFormedHandle(HWND h) {
    auto v = reinterpret_cast<std::uintptr_t>(h);
    return v >= kFirstHwnd && v < kWindowLimit && (v - kFirstHwnd) % 4 == 0;
}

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
        if (notifiesOnly && q.sent[i]->d.kind != DeliverNotify) {
            ++i;
            continue;
        }
        std::shared_ptr<Sent> s = q.sent[i];
        q.sent.erase(q.sent.begin() + static_cast<std::ptrdiff_t>(i));
        if (s->chan) {
            // Only a live window of this thread is handled here; else the sender asks the server.
            auto w = Local(s->hwnd());
            if (s->refuse || !w || w->destroying || w->tid != q.tid) {
                lk.unlock();
                ChannelReply(*s->chan, s->chanId, s->refuse ? ChanRefused : ChanNotMine, 0);
                lk.lock();
                continue;
            }
        }
        if (s->d.kind == DeliverNotify) {
            if (s->d.msg == WM_SETFOCUS) q.focus = s->hwnd();
            else if (s->d.msg == WM_KILLFOCUS && q.focus == s->hwnd()) q.focus = nullptr;
        }
        lk.unlock();
        Params params;
        RebuildParams(s->d, &params);
        const Sender* saved = tHandling;
        tHandling = &s->from;
        ++tInSend;
        LRESULT result = CallProc(s->hwnd(), s->d.msg, params.wParam, params.lParam);
        --tInSend;
        tHandling = saved;
        if (s->chan) {
            ChannelReply(*s->chan, s->chanId, ChanDone, result);
        } else if (s->d.kind == DeliverSend) {
            Writer res;
            res.U32(s->d.sendId);
            res.I64(result);
            if (s->d.dataKind == DataOut) {
                auto answer = TextAnswer(s->d);
                res.Blob(answer.data(), answer.size());
            }
            Tell(Op::Result, res);
        }
        lk.lock();
        if (s->gone) DropWindowLocked(s->hwnd());
        if (s->local) {
            s->local->result = result;
            s->local->done = true;
            if (s->local->waiter) Wake(*s->local->waiter);
        }
        if (notifiesOnly) i = 0;
    }
}

// A key from the keys or the remote (the system's post) goes to the thread's focus window as it
// is when the thread takes the key, not as it was when the key came: a key pressed right after a
// tap reaches the control the tap focused, however late the thread handles the tap. A key the
// server gave the thread while its focus was elsewhere keeps its window. Lock held.
static void ToFocus(ThreadQ& q, MSG* m) {
    if (m->message != WM_KEYDOWN && m->message != WM_KEYUP && m->message != WM_CHAR) return;
    if (!q.focus || q.focus == m->hwnd) return;
    auto w = Local(q.focus);
    if (w && !w->destroying && w->tid == q.tid) m->hwnd = q.focus;
}

// Takes the next message for the calling thread; waits when `wait`.
static BOOL NextMessage(LPMSG out, HWND filter, UINT min, UINT max, UINT remove, bool wait) {
    auto& g = G();
    std::unique_lock lk(g.mu);
    ThreadQ& q = QueueOf(ThisThread());
    bool waited = false;  // the last pass ended in a wait, which read the inbox
    for (;;) {
        // Sends waiting in this thread's inbox; while posts queue up, every millisecond or so
        // (one system call each time).
        if (!q.senders.empty() && !waited) {
            std::uint64_t now = NowMs();
            if (q.posted.empty() || now != q.inboxCheckedMs) {
                q.inboxCheckedMs = now;
                WaitQ(lk, q, 0);
            }
        }
        waited = false;
        if (!q.rings.empty()) DrainRings(q);
        ServeSent(lk, q);
        for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
            if (it->from.pid == 0) ToFocus(q, &it->msg);
            if (!Matches(filter, min, max, it->msg.hwnd, it->msg.message)) continue;
            *out = it->msg;
            if (remove & PM_REMOVE) {
                Take(it->msg, it->from);
                if (it->charged >= 0) wce::kernel::UnchargePost(it->charged);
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
            if (remove & PM_REMOVE) {
                q.quit = false;
                Take(*out, SelfSender());
            }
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
                if (remove & PM_REMOVE) Take(*out, SelfSender());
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
                    if (remove & PM_REMOVE) {
                        t.due = now + t.ms;
                        Take(*out, SelfSender());
                    }
                    return TRUE;
                }
                nextDue = std::min(nextDue, t.due);
            }
        }
        if (!wait) return FALSE;
        wce::BlockingScope blocking;
        WaitQ(lk, q, nextDue == UINT64_MAX ? -1 : static_cast<int>(std::min<std::uint64_t>(nextDue - now, 1 << 30)));
        waited = true;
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

DWORD wce::GetMessageSenderProcessId() { return CurrentSender().pid; }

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
    ThreadQ& q = QueueOf(ThisThread());
    if (!q.senders.empty()) WaitQ(lk, q, 0);
    ServeSent(lk, q);
    if (!q.rings.empty()) DrainRings(q);
    if (q.posted.empty() && !q.quit) WaitQ(lk, q, 50);
    return TRUE;
}

DWORD GetQueueStatus(UINT) {
    auto& g = G();
    std::lock_guard lk(g.mu);
    ThreadQ& q = QueueOf(ThisThread());
    if (!q.rings.empty()) DrainRings(q);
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
    // The sender of the message taken off the queue; a message the program made up is its own.
    Sender from = tHasTaken && SameMessage(tTaken.msg, *msg) ? tTaken.from : SelfSender();
    const Sender* saved = tHandling;
    tHandling = &from;
    struct Restore {
        const Sender* saved;
        ~Restore() { tHandling = saved; }
    } restore{saved};
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only a callback this thread set for that timer is called; any other address (a WM_TIMER
        // posted by someone else) is never jumped to.
        TIMERPROC proc = nullptr;
        {
            std::lock_guard lk(G().mu);
            for (auto& t : QueueOf(ThisThread()).timers)
                if (t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc &&
                    reinterpret_cast<LPARAM>(t.proc) == msg->lParam)
                    proc = t.proc;
        }
        if (proc) {
            proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
            return 0;
        }
        if (!msg->hwnd) return 0;
        return CallProc(msg->hwnd, WM_TIMER, msg->wParam, 0);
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

// Posts to this program's windows go straight to their thread's queue; posts to other programs'
// windows go into the calling thread's ring to the window's thread (post_ring.h), or else are
// one-way frames the server stamps with this program's id and queues in order. Either takes a unit
// of the receiving thread's quota first: a full queue fails the post with ERROR_NOT_ENOUGH_QUOTA,
// so no post is dropped while the call reports success.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto& g = G();
    if (msg == WM_COPYDATA) {  // its record lives only as long as a send
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool known = false;
    Globals::PostTarget target;
    if (hwnd && hwnd != HWND_BROADCAST) {
        // Another program's window posted to before: neither this program's windows nor its queues
        // are looked at (a window found there never becomes one of this program's).
        std::shared_lock lk(g.postMu);
        auto it = g.postTargets.find(H32(hwnd));
        if (it != g.postTargets.end()) {
            known = true;
            target = it->second;
        }
    }
    if (!known && (!hwnd || hwnd != HWND_BROADCAST)) {
        std::lock_guard lk(g.mu);
        DWORD tid = 0;
        if (!hwnd) {
            tid = ThisThread();
        } else if (auto w = Local(hwnd)) {
            tid = w->tid;
        } else if (!WellFormedHandle(hwnd) || g.destroyed.count(H32(hwnd))) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (tid) {
            if (QueuePosted(QueueOf(tid), MSG{hwnd, msg, wParam, lParam, GetTickCount(), POINT{}}, SelfSender()))
                return TRUE;
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return FALSE;
        }
    }
    if (CrossCarry(msg, static_cast<std::uint64_t>(wParam), static_cast<std::int64_t>(lParam)) != Carry::Value) {
        SetLastError(ERROR_INVALID_PARAMETER);  // an address means nothing in another program
        return FALSE;
    }
    int charged = -1;
    if (hwnd != HWND_BROADCAST) {
        if (!known) {
            // First post to this window: who owns it (asked once; the answer never changes).
            WinInfo info;
            if (!GetInfo(hwnd, &info)) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return FALSE;
            }
            target.pid = info.pid;
            target.tid = info.tid;
            if (info.pid == GetCurrentProcessId()) {
                // A window of this program that its creating thread has not entered yet (another
                // thread found it through the server): queued here like every later post to it, so
                // that they arrive in the order they were posted.
                std::lock_guard lk(g.mu);
                auto w = Local(hwnd);
                if (w || g.creating > 0) {
                    if (QueuePosted(QueueOf(w ? w->tid : info.tid), MSG{hwnd, msg, wParam, lParam, GetTickCount(), POINT{}},
                                    SelfSender()))
                        return TRUE;
                    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
                    return FALSE;
                }
            }
            target.quota = wce::kernel::FindPostQueue(info.pid, info.tid);
            if (info.pid != GetCurrentProcessId()) {  // (a window of this program that is gone is not kept)
                std::lock_guard lk(g.postMu);
                if (g.postTargets.size() >= 4096) g.postTargets.clear();
                g.postTargets[H32(hwnd)] = target;
            }
        } else if (target.quota >= 0 && !wce::kernel::PostQueueIs(target.quota, target.pid, target.tid)) {
            target.quota = -1;  // the owner's entry went with its thread: the server charges, if it can
        }
        if (target.quota >= 0) {
            if (!wce::kernel::ChargePost(target.quota, kPostQuota)) {
                DropLine(u"the receiving thread's queue is full", msg, hwnd);
                SetLastError(ERROR_NOT_ENOUGH_QUOTA);
                return FALSE;
            }
            charged = target.quota;
        }
        // This thread's posts to another program's thread go through a ring of their own (post_ring.h).
        const int ring = target.pid == GetCurrentProcessId()
                             ? 0
                             : RingPost(target.pid, target.tid, hwnd, msg, wParam, lParam, charged);
        if (ring > 0) return TRUE;
        if (ring < 0) {
            wce::kernel::UnchargePost(charged);
            DropLine(u"the receiving thread's queue is full", msg, hwnd);
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return FALSE;
        }
    }
    struct {
        std::uint32_t hwnd, msg;
        std::uint64_t wp;
        std::int64_t lp;
        std::uint32_t charged;
    } __attribute__((packed)) frame{H32(hwnd), msg, static_cast<std::uint64_t>(wParam), static_cast<std::int64_t>(lParam),
                                    static_cast<std::uint32_t>(charged + 1)};
    static_assert(sizeof frame == 28);
    if (!TellSmall(Op::Post, &frame, sizeof frame)) {
        if (charged >= 0) wce::kernel::UnchargePost(charged);
        SetLastError(ERROR_NOT_READY);
        return FALSE;
    }
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    auto& g = G();
    std::lock_guard lk(g.mu);
    ThreadQ& q = QueueOf(ThisThread());
    q.quit = true;
    q.quitCode = exitCode;
    Wake(q);
}

BOOL InSendMessage() { return tInSend > 0; }

// A send to a window of another program through the server, its data copied as CrossCarry says.
static bool SendThroughServer(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, Carry carry, DWORD timeoutMs,
                              LRESULT* result) {
    Writer wr;
    wr.U32(H32(hwnd));
    wr.U32(msg);
    wr.U64(static_cast<std::uint64_t>(wParam));
    wr.I64(static_cast<std::int64_t>(lParam));
    std::uint32_t outUnits = 0;
    switch (carry) {
        case Carry::CopyData: {
            auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            if (cds->cbData > kMaxCopyData) {
                SetLastError(ERROR_INVALID_PARAMETER);  // larger than any record a program sends another
                return false;
            }
            wr.U32(DataCopy);
            wr.U64(cds->dwData);
            wr.Blob(cds->lpData, cds->cbData);
            break;
        }
        case Carry::Text: {
            auto* text = reinterpret_cast<LPCWSTR>(lParam);
            std::size_t n = 0;
            while (n < kMaxCrossText && text[n]) ++n;
            wr.U32(DataText);
            wr.Blob(text, n * 2);
            break;
        }
        case Carry::TextOut:
            outUnits = static_cast<std::uint32_t>(std::min<WPARAM>(wParam, kMaxCrossText));
            wr.U32(DataOut);
            wr.U32(outUnits);
            break;
        default:
            wr.U32(DataNone);
            break;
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
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    *result = static_cast<LRESULT>(res);
    if (carry == Carry::TextOut) {
        // The answer goes into the caller's buffer, cut to it and terminated; the count follows it.
        std::vector<std::uint8_t> answer;
        if (rd.AtEnd() || !rd.Blob(&answer, outUnits * 2) || answer.size() % 2) answer.clear();
        auto* buf = reinterpret_cast<LPWSTR>(lParam);
        std::size_t n = 0;
        if (wParam > 0) {
            n = std::min<std::size_t>(answer.size() / 2, wParam - 1);
            if (n) std::memcpy(buf, answer.data(), n * 2);
            buf[n] = 0;
        }
        *result = static_cast<LRESULT>(std::clamp<std::int64_t>(res, 0, static_cast<std::int64_t>(n)));
    }
    return true;
}

// One send; false with the error set on failure or time-out.
// A message this thread sends to its own window: the procedure runs now, and the message is this
// program's own whatever message the thread was handling when it sent it.
static LRESULT CallOwnProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const Sender* saved = tHandling;
    tHandling = &kOwnSend;
    struct Restore {
        const Sender* saved;
        ~Restore() { tHandling = saved; }
    } restore{saved};
    return CallProc(hwnd, msg, wParam, lParam);
}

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
        DWORD self = ThisThread();
        if (w->tid == self) {
            lk.unlock();
            *result = CallOwnProc(hwnd, msg, wParam, lParam);
            return true;
        }
        // Another thread of this program: queue it there and keep serving our own sends. Addresses
        // stay valid in the program; only WM_COPYDATA's record is copied, as across programs.
        auto s = std::make_shared<Sent>();
        s->d.hwnd = H32(hwnd);
        s->d.msg = msg;
        s->d.wParam = static_cast<std::uint64_t>(wParam);
        s->d.lParam = static_cast<std::int64_t>(lParam);
        s->d.kind = kDeliverLocal;
        s->from = SelfSender();
        if (cds) {
            s->d.dataKind = DataCopy;
            s->d.dwData = cds->dwData;
            auto* b = static_cast<const std::uint8_t*>(cds->lpData);
            if (cds->cbData) s->d.data.assign(b, b + cds->cbData);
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
    Carry carry = CrossCarry(msg, static_cast<std::uint64_t>(wParam), static_cast<std::int64_t>(lParam));
    if (carry == Carry::Refused) {
        SetLastError(ERROR_INVALID_PARAMETER);  // an address means nothing in another program
        return false;
    }
    if (carry == Carry::Value) {
        bool ok = false, timedOut = false;
        if (ChannelSend(hwnd, msg, wParam, lParam, timeoutMs, result, &ok, &timedOut)) {
            if (!ok) SetLastError(timedOut ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
            return ok;
        }
    }
    return SendThroughServer(hwnd, msg, wParam, lParam, carry, timeoutMs, result);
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
        if (!w || w->tid != ThisThread()) goto post;
    }
    CallOwnProc(hwnd, msg, wParam, lParam);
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
    DWORD tid = ThisThread();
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

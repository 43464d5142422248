// The client side of the window system inside each program: the connection to the window server,
// the program's own windows and classes, per-thread message queues, timers and paint state.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/handles.h"
#include "platform/core/threads.h"
#include "platform/windowing/marshal.h"
#include "platform/windowing/post_ring.h"
#include "platform/windowing/protocol.h"
#include "platform/windowing/winuser.h"
#include "platform/windowing/wire.h"

namespace wce::wm {
struct WindowRecord;
}

namespace wce::wm::client {

struct ThreadQ;

// Who a message came from: the process id and executable's device path the server recorded with
// it (pid 0 and no path: the system), or this program.
struct Sender {
    std::uint32_t pid = 0;
    std::shared_ptr<const std::u16string> path;
};
// This program as a sender.
Sender SelfSender();
// One shared copy of each sender path seen lately (messages from one sender share it); lock held.
std::shared_ptr<const std::u16string> InternPath(std::u16string path);
// The sender of the message the calling thread is handling (a sent message in its procedure, the
// posted message it dispatches or took last off its queue); this program when none.
Sender CurrentSender();

// The write end of another program's thread's inbox (see protocol.h): where this thread's sends to
// it, or its replies to that thread's sends, go. Used only by the thread that holds it.
struct Chan {
    int fd = -1;
    Sender peer;  // as the server reported it
    std::uint32_t tid = 0;  // the thread whose inbox it is
    std::atomic<bool> dead{false};  // that program ended or the inbox is shut
    // A channel this thread sends on: 0 until the receiving thread has taken it in (ChanHello), then
    // 1, or 2 when that thread had ended.
    std::atomic<int> hello{0};
    ~Chan();
};

// A send from another thread of this program: the sender waits on `done`.
struct LocalSend {
    bool done = false;
    LRESULT result = 0;
    ThreadQ* waiter = nullptr;
};

constexpr std::uint32_t kDeliverLocal = 3;  // a send from another thread of this program

// A message sent to a window of this thread, waiting to be handled. d.kind is DeliverSend (remote,
// answer d.sendId), DeliverNotify, or kDeliverLocal (lParam is this program's own address then).
struct Sent {
    Delivery d;
    Sender from;
    std::shared_ptr<LocalSend> local;
    bool gone = false;  // the server destroyed the window: forget it after WM_DESTROY
    std::shared_ptr<Chan> chan;  // a send that came on a channel: the reply goes there with chanId
    std::uint32_t chanId = 0;
    bool refuse = false;  // a channel send of a message that may not cross: answered ChanRefused
    HWND hwnd() const { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(d.hwnd)); }
};

// A posted message on a thread's queue with its sender, and the entry of the post-quota table
// whose unit it holds (-1: none), given back when the message leaves the queue.
struct Posted {
    MSG msg;
    Sender from;
    int charged = -1;
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT ms = 0;
    TIMERPROC proc = nullptr;
    std::uint64_t due = 0;
};

// A reply that came to this thread's inbox.
struct ChanAnswer {
    std::uint32_t status = 0;
    std::int64_t result = 0;
};

// A post ring another program's threads write to this thread (post_ring.h).
struct InRing {
    PostRingHeader* hdr = nullptr;
    std::uint64_t tail = 0;  // slots taken
    Sender peer;             // its writer, as the server reported it
    InRing() = default;
    InRing(const InRing&) = delete;
    InRing& operator=(const InRing&) = delete;
    ~InRing();
};

struct ThreadQ {
    DWORD tid = 0;
    int inbox = -1;      // the read end of the thread's inbox (protocol.h); only the owner reads it
    int inboxTx = -1;    // its write end: Wake() writes ChanWake there; the server hands out copies
    bool inboxGiven = false;  // the server has the write end
    bool waiting = false;  // the owner is in (or entering) its wait: only then Wake() writes
    int quota = -1;  // the thread's entry in the post-quota table (-1: none, the queue's length counts)
    std::deque<Posted> posted;
    std::deque<std::shared_ptr<Sent>> sent;
    std::vector<Timer> timers;
    bool quit = false;
    int quitCode = 0;
    std::map<std::uint32_t, std::vector<std::uint8_t>> partial;  // pid -> bytes of its incomplete frame
    std::map<std::uint64_t, std::shared_ptr<Chan>> senders;      // (pid << 32 | tid) that may send here
    std::uint64_t inboxCheckedMs = 0;                            // when the inbox was last looked at
    std::map<std::uint64_t, std::shared_ptr<Chan>> outbound;     // (pid << 32 | tid) of the receiving thread
    std::map<std::uint32_t, std::uint64_t> routes;               // window -> its thread's key in outbound
    std::map<std::uint64_t, std::uint32_t> hellos;               // ChanHello ok by key that came before the
                                                                 // server's answer made the channel
    std::uint32_t nextSendId = 0;
    std::map<std::uint32_t, std::uint32_t> awaiting;             // send id -> the pid whose reply it waits for
    std::map<std::uint32_t, ChanAnswer> answers;                 // replies that came, by send id
    std::map<std::uint64_t, std::shared_ptr<InRing>> rings;      // (pid << 32 | tid) of the thread that made it
    HWND focus = nullptr;  // the thread's window that has the focus, as the server's notices tell
};

struct Class {
    WNDCLASSW wc{};
    std::u16string name;
};

struct SurfaceMap {
    int fd = -1;
    std::uint8_t* pixels = nullptr;
    int width = 0, height = 0;
};

struct LocalWnd {
    HWND hwnd = nullptr;
    DWORD tid = 0;
    WNDPROC proc = nullptr;
    LONG userData = 0;
    LONG_PTR userDataPtr = 0;
    std::shared_ptr<Class> cls;
    std::uint32_t style = 0, exStyle = 0, id = 0;
    HWND parent = nullptr, owner = nullptr;
    RECT rect{};  // screen
    std::vector<std::uint8_t> extra;
    bool invalid = false;
    std::uint32_t paints = 0;  // BeginPaint / ValidateRect calls, to tell a procedure that painted
    bool erase = false;
    RECT update{};  // window coordinates
    bool destroying = false;
    HICON icons[2] = {nullptr, nullptr};  // WM_SETICON: ICON_SMALL, ICON_BIG
    bool shaped = false;  // a region set through SetWindowRgn: its paint clip is asked of the server
    bool foreignChild = false;  // another program made a child of it: its paint clip is asked of the server
    bool privateText = false;  // its text stays in its procedure: the server holds none (password boxes)
    SurfaceMap surface;
    std::vector<SurfaceMap> oldSurfaces;  // kept mapped while DCs may still use them
};

// What the server reports of any window.
struct WinInfo {
    std::uint32_t hwnd = 0, parent = 0, owner = 0, style = 0, exStyle = 0;
    RECT rect{};
    std::uint32_t pid = 0, tid = 0, id = 0, classStyle = 0, z = 0;
    std::u16string cls, title;
};
bool ReadInfo(Reader& r, WinInfo* out);
// The server's answer to List: every window, parents before their children, each child's depth
// worked out from its parent's.
bool ReadWindowList(Reader& r, std::vector<WindowRecord>* out);

// A lock taken shared or alone (std::shared_lock / std::lock_guard) that lets no one in shared
// while someone waits to have it alone, so that a steady flow of shared holders never starves that
// one.
class WriterFirstLock {
public:
    WriterFirstLock() {
        pthread_rwlockattr_t a;
        pthread_rwlockattr_init(&a);
        pthread_rwlockattr_setkind_np(&a, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        pthread_rwlock_init(&rw_, &a);
        pthread_rwlockattr_destroy(&a);
    }
    ~WriterFirstLock() { pthread_rwlock_destroy(&rw_); }
    WriterFirstLock(const WriterFirstLock&) = delete;
    WriterFirstLock& operator=(const WriterFirstLock&) = delete;
    void lock() { pthread_rwlock_wrlock(&rw_); }
    void unlock() { pthread_rwlock_unlock(&rw_); }
    void lock_shared() { pthread_rwlock_rdlock(&rw_); }
    void unlock_shared() { pthread_rwlock_unlock(&rw_); }

private:
    pthread_rwlock_t rw_;
};

struct Globals {
    std::mutex mu;  // guards everything below but the socket writes and postTargets
    // The connection's writes: a small one-way frame (TellSmall) goes out in one piece that the
    // socket never splits or mixes with another, so such frames are written side by side (shared);
    // any other write, which may take several pieces or carry a descriptor, has the socket alone.
    WriterFirstLock writeMu;
    int fd = -1;  // set once, before `connected`
    std::atomic<bool> connected{false};
    std::atomic<bool> lost{false};
    std::atomic<std::uint32_t> nextSeq{1};
    struct Pending {
        bool done = false;
        bool ok = false;
        std::vector<std::uint8_t> reply;
        int fd = -1;  // a descriptor that came with the reply
        bool wantFd = false;  // the request's reply brings a descriptor when its first field is not 0
        ThreadQ* q = nullptr;
    };
    std::map<std::uint32_t, Pending*> pending;
    std::set<std::uint32_t> destroyed;  // this program's windows that are gone (handles are never reused)
    std::map<DWORD, std::shared_ptr<ThreadQ>> threads;
    std::map<std::uintptr_t, std::shared_ptr<LocalWnd>> wnds;
    std::map<std::u16string, std::shared_ptr<Class>> classes;
    // Windows being created: between a Create request and the entry of its window in `wnds`,
    // deliveries for windows not entered yet are kept in `early` (see BeginCreate).
    int creating = 0;
    struct Early {
        Delivery d;
        Sender from;
    };
    std::vector<Early> early;
    // Other programs' windows this program posted to: their owner thread and its post-quota entry
    // (a window never changes owner, and handles are never reused). Under postMu, not mu: a post to
    // a window found here touches nothing else of the program, so posting threads never wait for
    // one another or for the reader.
    struct PostTarget {
        std::uint32_t pid = 0, tid = 0;
        int quota = -1;
    };
    WriterFirstLock postMu;
    std::map<std::uint32_t, PostTarget> postTargets;
};
Globals& G();

inline std::uint32_t H32(HWND h) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(h)); }
inline HWND HW(std::uint32_t v) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(v)); }

// Connects on first use; false (ERROR_NOT_READY set) when no server runs for this device root.
bool Connect();
// A request and its reply; nullopt when the server is gone. With `serve`, the calling thread
// handles messages sent to it while it waits, up to timeoutMs (INFINITE = no limit; nullopt and
// *timedOut on time-out).
std::optional<std::vector<std::uint8_t>> Call(std::uint16_t op, const Writer& w, bool serve = false,
                                              DWORD timeoutMs = INFINITE, bool* timedOut = nullptr, int passFd = -1,
                                              int* recvFd = nullptr);
// Writes a frame that has no reply; with passFd >= 0 the descriptor travels with it.
bool Tell(std::uint16_t op, const Writer& w, int passFd = -1);
// Writes a one-way frame of up to 256 payload bytes without allocating (posts).
bool TellSmall(std::uint16_t op, const void* payload, std::size_t size);

// Around a Create request: a window is known to every program once the server has it, before its
// creating thread has entered it in `wnds`, and another program may post or send to it at once.
// BeginCreate before the request; EndCreate (lock held, released meanwhile) once the window is
// entered or the create failed: what came for it meanwhile is queued, in order, and what came for
// no window of this program is refused once no create is left.
void BeginCreate();
void EndCreate(std::unique_lock<std::mutex>& lk);
// Tests only: called on the creating thread between the server's answer to a Create and the entry
// of the window (the moment another program's message may come first).
extern void (*g_createAnsweredHookForTests)(HWND);

// A request number (never 0).
std::uint32_t NextSeq();
// The calling thread's id, without a system call after the first.
DWORD ThisThread();

// Caller holds G().mu.
ThreadQ& QueueOf(DWORD tid);
std::shared_ptr<LocalWnd> Local(HWND h);
void Wake(ThreadQ& q);
// Queues a posted message on a thread (lock held). kChargeHere takes a unit of the thread's quota
// first (false past it, with a debug line); any other value is the entry whose unit the message
// already holds (a post from another program, charged by its poster or the server).
constexpr int kChargeHere = -2;
bool QueuePosted(ThreadQ& q, const MSG& m, const Sender& from, int charged = kChargeHere);
// A line in the debug log for a dropped message, a few a second at most (a flood is counted).
void DropLine(const char16_t* why, UINT msg, HWND hwnd);
// A well-formed window handle the server may have handed out.
bool WellFormedHandle(HWND h);
// Waits (lock released meanwhile) until the queue is woken, something comes to the thread's inbox
// or timeoutMs passes (-1: no limit; 0: only takes what the inbox holds). Sends that came are put
// on q.sent, replies into q.answers. Only the thread that owns q calls it.
void WaitQ(std::unique_lock<std::mutex>& lk, ThreadQ& q, int timeoutMs);
// Milliseconds until a steady-clock deadline, rounded up (0 when past).
int MsUntil(std::chrono::steady_clock::time_point deadline);
// Gives the server the write end of the calling thread's inbox once, before its first window (lock
// not held).
void GiveInbox();
// A program the server introduced may send to thread `tid` (reader thread; lock held): `fd` is the
// write end of the sending thread's inbox.
void AddSender(const Sender& sender, std::uint32_t tid, std::uint32_t senderTid, int fd);
// A program ended (reader thread; lock held): sends waiting on it fail, its channels are let go.
void PeerEnded(std::uint32_t pid);
// Shuts the inbox of a thread that ends (lock not held; q no longer reachable by others): later
// writes to it fail, and the sends it had not served are answered ChanNotMine.
void CloseInbox(ThreadQ& q);
// A send without data to a window of another program over a direct channel. Returns false when no
// channel can be used (the caller then goes through the server); otherwise *ok says whether it
// worked (false: receiver died, or time-out with *timedOut).
bool ChannelSend(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, DWORD timeoutMs, LRESULT* result, bool* ok,
                 bool* timedOut);
// Answers a send that came on a channel.
// Post rings (post_ring.h). The posting side: 1 when the post went into this program's ring to
// thread (pid, tid) (made at the first post of any of its threads there), 0 when the calling
// thread's posts there go through the server, -1 when the ring is full (the caller gives the unit
// it took back).
int RingPost(std::uint32_t pid, std::uint32_t tid, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, int charged);
// The receiving side, lock held: a ring the server brought for thread `tid` (the descriptor is taken).
void AddRing(const Sender& sender, std::uint32_t tid, std::uint32_t senderTid, int fd);
// Queues what the thread's rings hold.
void DrainRings(ThreadQ& q);
// Before the thread blocks on its inbox: asks the rings' writers for a wake-up; true (nothing asked)
// when a ring already holds something.
bool ArmRings(ThreadQ& q);
void DisarmRings(ThreadQ& q);
// The thread ends: its rings' writers post through the server from now on.
void CloseRings(ThreadQ& q);
// Program `pid` has ended: what its rings hold is queued and they go; rings to it are not written.
void RingPeerEnded(std::uint32_t pid);
// Tests only: called on a posting thread just before it asks the server for a ring to another
// program's thread (the moment another program's end may come first).
extern void (*g_ringOpenHookForTests)();
void ChannelReply(Chan& c, std::uint32_t id, std::uint32_t status, LRESULT result);
// Handles waiting sent messages of the calling thread (lock held; released around each call).
// With notifiesOnly, only the server's notifications (focus, activation, size).
void ServeSent(std::unique_lock<std::mutex>& lk, ThreadQ& q, bool notifiesOnly = false);
// Waits in the thread's inbox (lock held; released while waiting) until done() holds: true. What is
// sent to the thread meanwhile is served when `serve` is set. False once giveUp() holds, or once the
// deadline has passed when there is a time-out (timeoutMs not INFINITE; *timedOut then set).
template <class Done, class GiveUp>
bool WaitServing(std::unique_lock<std::mutex>& lk, ThreadQ& q, bool serve, DWORD timeoutMs,
                 std::chrono::steady_clock::time_point deadline, bool* timedOut, Done done, GiveUp giveUp) {
    for (;;) {
        if (done()) return true;
        if (giveUp()) return false;
        if (serve && !q.sent.empty()) {
            ServeSent(lk, q);
            continue;
        }
        int ms = -1;
        if (timeoutMs != INFINITE) {
            ms = MsUntil(deadline);
            if (ms == 0) {
                if (timedOut) *timedOut = true;
                return false;
            }
        }
        WaitQ(lk, q, ms);
    }
}
// Calls a window's procedure on the calling thread (no lock held).
LRESULT CallProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
// Marks a window (and its local descendants) for repainting; lock held.
void InvalidateLocked(LocalWnd& w, const RECT* rc, bool erase);
std::vector<std::shared_ptr<LocalWnd>> LocalDescendants(HWND h);  // lock held, parents first
bool GetInfo(HWND h, WinInfo* out);
// Stores a title at the server without WM_SETTEXT (the default procedure's part).
bool StoreText(HWND h, LPCWSTR text);  // from the cache for own windows (without texts), else the server
void DropWindowLocked(HWND h);
// Follows the key and button state from a message taken off a queue (GetKeyState).
void NoteKeyMessage(UINT message, WPARAM wParam);

}  // namespace wce::wm::client

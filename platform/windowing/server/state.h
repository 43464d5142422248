// The window server's state: clients, windows, z-order, focus, hot keys, atoms, the screen.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/types.h"
#include "platform/windowing/display/display.h"
#include "platform/windowing/wire.h"

namespace wce::wm::server {

// A posted message queued for a client and not yet written to it.
struct PostMark {
    std::size_t end = 0;  // offset in Client::out just past the frame
    std::uint32_t tid = 0;  // the receiving thread
    std::uint32_t bytes = 0;
};

struct Surface {
    int fd = -1;
    std::uint16_t* pixels = nullptr;
    int width = 0, height = 0;
    std::size_t bytes = 0;
};

struct Client {
    int id = 0;
    int fd = -1;
    std::uint32_t pid = 0;  // from the kernel (SO_PEERCRED)
    std::u16string path;    // identity of its program (wce::ProgramIdentityOf), from /proc when it connected
    std::uint64_t group = 0;  // the program its windows and connections count against
    bool system = false;    // the device's own tool (devicectl beside the server): may send system notices
    bool starter = false;   // the process that started the server (it may stop it, as the tool may)
    std::uint64_t acceptedMs = 0;
    bool hello = false;
    bool dead = false;     // to be dropped when the round ends (its stream ended, or see discarded)
    bool discarded = false;  // dropped by the server: nothing more it sent is carried out
    std::vector<std::uint8_t> in;
    std::uint64_t partialSinceMs = 0;  // when the half-written frame in `in` began (0: none)
    bool handling = false;             // its frames are being carried out (they point into `in`)
    std::uint32_t windows = 0;         // windows it owns
    std::vector<std::uint8_t> out;
    std::size_t outOff = 0;
    std::deque<int> fds;  // descriptors received and not yet taken by a request
    std::deque<std::pair<std::size_t, int>> outFds;  // descriptors to send with the byte at out[offset]
    std::deque<PostMark> outPosts;                   // posted messages in out, oldest first
    std::map<std::uint32_t, std::uint32_t> postsByTid;  // unwritten posts per receiving thread
    std::size_t postBytes = 0;                          // bytes of those posts
    std::map<std::uint32_t, Surface> sharedFrames;        // registered shared overlay frame buffers by slot
    std::uint64_t* sharedRelease = nullptr;                // its release word (mapped), if it gave one
    int sharedReleaseFd = -1;
    std::uint64_t sharedLastSeq = 0;                       // the last shared frame's seq it sent
    std::map<std::uint32_t, int> inboxes;  // thread id -> the write end of that thread's inbox (Inbox)
    std::set<int> introducedTo;            // clients given one of its inboxes: told when it ends
    std::size_t Unsent() const { return out.size() - outOff; }
    // Unwritten bytes that are not posts (posts have their own quota). The oldest post may be half
    // written: only its unwritten part is still out, so postBytes alone would count too much.
    std::size_t UnsentOtherThanPosts() const {
        std::size_t posts = postBytes;
        if (!outPosts.empty()) {
            const std::size_t start = outPosts.front().end - outPosts.front().bytes;
            if (outOff > start) posts -= outOff - start;
        }
        return Unsent() - posts;
    }
};

struct Window {
    std::uint32_t hwnd = 0, parent = 0, owner = 0;
    std::uint32_t style = 0, exStyle = 0, id = 0, classStyle = 0;
    RECT rect{};  // screen coordinates
    int client = 0;
    std::uint64_t group = 0;  // its owner's program (Client::group)
    std::uint32_t pid = 0, tid = 0;
    std::u16string cls, title;
    std::vector<RECT> region;  // window coordinates; empty = none
    bool hasRegion = false;
    std::vector<std::uint32_t> children;  // top first
    std::uint32_t lastPopup = 0;
    Surface surface;
    int quota = -1;  // the owner thread's post-quota entry, as last found
};

struct HotKey {
    std::uint32_t hwnd = 0;
    std::int32_t id = 0;
    std::uint32_t mods = 0, vk = 0;
    int client = 0;  // the registering program: its keys go with its connection
};
// The modifier bits a key press is matched on (MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN); MOD_KEYUP
// only says which edge fires, so two keys that differ in it alone are the same key.
constexpr std::uint32_t kHotKeyMatchMods = 0x0F;

struct PendingSend {
    int sender = 0;
    std::uint32_t seq = 0;
    int receiver = 0;
    bool textOut = false;  // WM_GETTEXT across programs: the answer comes back with the result
    std::uint32_t outUnits = 0;
};

class Server {
public:
    Server(std::unique_ptr<display::Display> display);
    ~Server();
    // Binds the socket; false when another server holds it.
    bool Listen(std::string* error);
    // Runs until Shutdown.
    void Run();
    // Ends the server when process `pid` ends (false when it is not running).
    bool EndWith(int pid);
    // The process that started the server: besides the device's own tool, only it may stop the
    // server or close every window.
    void SetStarter(int pid);

    // A connected socket as a client (Accept does this; the fuzz target feeds a socket pair).
    // Returns the client's id.
    int Adopt(int fd, std::uint32_t pid);
    // Bytes read from a client: its complete frames are checked and carried out in order.
    void Feed(int client, const std::uint8_t* p, std::size_t n);
    // Writes what is queued, then drops the clients found dead (as each round of Run ends).
    void EndRound();
    // Drops a client at the end of the round, as if its connection had closed.
    void Disconnect(int client);

private:
    // net.cpp
    void Accept();
    void ReadClient(Client& c);
    void HandleFrames(Client& c);
    void FlushClient(Client& c);
    void FlushAll();
    void DropClient(int id);
    // Keeps the write end of a client's thread's inbox (a later one for the thread replaces it; those
    // of threads that have ended are let go).
    static void KeepInbox(Client& c, std::uint32_t tid, int fd);
    // Marks a client dead and frees what was queued for it.
    void Discard(Client& c, const char* why);
    // Queues a frame; with passFd >= 0 the descriptor travels with it (and is closed once sent).
    // A client whose unread output passes its cap, or its share of the overall budget while that is
    // exceeded, is dropped.
    void Queue(int client, std::uint16_t type, std::uint32_t seq, const Writer& w, int passFd = -1);
    // Queues a reply whose one field is a blob, written straight into the client's output (a
    // screen is not first copied into a buffer of its own); the same limits as Queue.
    void QueueBlobReply(int client, std::uint32_t seq, const void* blob, std::uint32_t bytes);
    // Queues a posted message for thread `tid` of a client; false (dropped) past the thread's quota
    // or the overall budget. Posts never get their receiver dropped.
    bool QueuePost(Client& c, std::uint32_t tid, const Writer& w);
    void Append(Client& c, std::uint16_t type, std::uint32_t seq, const Writer& w);
    void EnforceBudget();
    bool HandleFrame(Client& c, const FrameHeader& h, const std::uint8_t* p);  // false: drop the client

    // ops.cpp
    bool Dispatch(Client& c, std::uint16_t type, std::uint32_t seq, Reader& r);
    static constexpr std::uint32_t kZUnknown = 0xFFFFFFFF;
    // A window's information; z (its place among its siblings) is looked up when not given.
    void WriteInfo(Writer& w, const Window& win, std::uint32_t z = kZUnknown, std::size_t textMax = kMaxText);
    // A window and its descendants for the list of every window (texts cut to kListText units).
    void ListInto(Writer& w, std::uint32_t hwnd, std::uint32_t z, std::uint32_t* count);
    std::vector<std::uint32_t> DestroyTree(std::uint32_t hwnd);
    // Queues a message for the owner of a window; `from` is the sending client (nullptr: the system,
    // sender id 0). For DataOut, dwData holds the buffer's units. Posts go through Post().
    void Deliver(std::uint32_t hwnd, std::uint32_t kind, std::uint32_t msg, std::uint64_t wp, std::int64_t lp,
                 const Client* from, std::uint32_t sendId = 0, std::uint32_t dataKind = 0,
                 std::uint64_t dwData = 0, const std::vector<std::uint8_t>* data = nullptr);
    // A posted message to one window, or to every top-level window with kBroadcast. `claimed` is
    // the post-quota entry (+1) whose unit the poster took (0: none).
    void Post(std::uint32_t hwnd, std::uint32_t msg, std::uint64_t wp, std::int64_t lp, const Client* from,
              std::uint32_t claimed = 0);
    void PostOne(Window& win, std::uint32_t msg, std::uint64_t wp, std::int64_t lp, const Client* from,
                 std::uint32_t claimed = 0);
    bool ChargeFor(Window& win, std::uint32_t claimed, int* charged);
    void Notify(std::uint32_t hwnd, std::uint32_t msg, std::uint64_t wp, std::int64_t lp) {
        Deliver(hwnd, DeliverNotify, msg, wp, lp, nullptr);
    }
    // What the screen shows: the composed windows with overlay and cursor, or black while the
    // display is off; with `changed`, the area that changed since the last call that asked.
    const std::uint16_t* ShownFrame(RECT* changed = nullptr);
    void SendState(const Window& w);
    void Repaint(std::uint32_t hwnd, const RECT* rc);

    // windows.cpp: tree, z-order, geometry
    Window* Find(std::uint32_t hwnd);
    std::vector<std::uint32_t>& Siblings(const Window& w);
    bool Visible(const Window& w);  // itself and every ancestor
    Window* TopOf(std::uint32_t hwnd);
    void Restack(Window& w, std::uint32_t after);  // after: 0 top, 1 bottom, else a sibling
    void RaiseTopLevel(Window& w);
    void MoveBy(Window& w, int dx, int dy);
    std::uint32_t HitTest(int x, int y);
    std::vector<RECT> PaintClip(const Window& w);
    std::uint32_t FindWindowFn(std::uint32_t parent, std::uint32_t after, const std::u16string* cls,
                               const std::u16string* title);
    std::uint32_t RelatedFn(std::uint32_t hwnd, std::uint32_t cmd);

    // focus.cpp: activation, focus, input
    void Activate(std::uint32_t hwnd, std::uint32_t how, bool raise = true);
    void SendStateTree(const Window& w);
    void ActivateNext(std::uint32_t except);
    bool CanActivate(const Window& w);
    bool SetFocusTo(std::uint32_t hwnd);
    void Input(std::uint32_t kind, int x, int y, std::uint32_t vk);
    void Touch(std::uint32_t msg, int x, int y);
    void Key(bool down, std::uint32_t vk);
    // The window a key goes to: the focus of the program in front (inside the foreground window),
    // else the foreground window.
    std::uint32_t KeyTarget();
    void Forget(std::uint32_t hwnd);  // a window went away: focus, capture, hot keys

    // compose.cpp
    void Damage(const RECT& screen);
    void DamageWindow(const Window& w);
    void Flush();
    void UpdateCursor();
    bool OpenScreenShm();

    int listenFd_ = -1;
    int watchFd_ = -1;  // pidfd of the process whose end ends the server
    std::unique_ptr<RootRemoval> root_;  // the device root going away ends the server
    int starterPid_ = 0;
    std::uint64_t starterStart_ = 0;
    bool running_ = true;
    bool listenPaused_ = false;      // out of descriptors
    // Connections per process and per program, and windows per program (Client::group).
    std::map<std::uint32_t, std::uint32_t> connectionsByPid_;
    std::map<std::uint64_t, std::uint32_t> connectionsByGroup_;
    std::map<std::uint64_t, std::uint32_t> windowsByGroup_;
    // Whether a process may have one more connection; logs why not.
    bool MayConnect(std::uint32_t pid, std::uint64_t group);
    std::uint64_t GroupOf(std::uint32_t pid, const std::u16string& identity) const;
    std::uint32_t freedWindows_ = 0;  // windows destroyed since the heap was last given back
    std::uint64_t listenRetryMs_ = 0;  // when to try accepting again (0: when a client goes)
    std::size_t totalOut_ = 0;       // unwritten output of every client
    std::size_t totalIn_ = 0;        // half-written frames of every client
    void EnforceInBudget();
    void ReleaseInput(Client& c);  // forgets what a client wrote (not while its frames are carried out)
    bool displayOn_ = true;
    std::vector<std::uint16_t> black_;  // the frame shown while the display is off
    int nextClient_ = 1;
    std::map<int, std::unique_ptr<Client>> clients_;
    std::uint32_t nextHwnd_ = kFirstHwnd;
    std::map<std::uint32_t, std::unique_ptr<Window>> windows_;
    std::vector<std::uint32_t> top_;  // top-level windows, top first (topmost band first)
    std::uint32_t nextSend_ = 1;
    std::map<std::uint32_t, PendingSend> sends_;
    std::vector<HotKey> hotKeys_;
    std::map<std::uint16_t, std::pair<std::u16string, int>> atoms_;
    std::uint16_t nextAtom_ = 0xC000;
    std::map<std::u16string, std::uint32_t> messages_;
    std::uint32_t nextMessage_ = 0xC000;

    std::uint32_t foreground_ = 0, focus_ = 0, capture_ = 0;
    std::map<std::uint32_t, std::uint32_t> focusOf_;  // each program's (pid's) last focus window
    std::set<std::uint32_t> keysDown_;
    POINT cursorPos_{400, 240};
    std::uint32_t cursor_ = 0, cursorFrames_ = 0, cursorFrameMs_ = 0;
    std::vector<std::uint32_t> cursorImages_;  // the animated cursor's frames, when it brought them
    std::uint32_t cursorImageW_ = 0, cursorImageH_ = 0;
    std::uint64_t cursorStartMs_ = 0;
    std::uint32_t lastDownHwnd_ = 0;
    std::uint64_t lastDownMs_ = 0;
    POINT lastDownPt_{};

    int overlayOwner_ = 0;  // the client that enabled the overlay plane feeds its frames
    RECT overlayDest_{};
    Surface overlayBuf_[2];
    void DropOverlayFrames();
    // The overlay shows a client's shared frame buffer in place: whose, which slot, which frame.
    struct SharedView {
        int client = 0;
        std::uint32_t slot = 0;
        std::uint64_t seq = 0;
        display::OverlayFrame frame;
    } sharedView_;
    // The overlay stops showing a shared buffer: its client learns that every buffer it sent is free.
    void EndSharedView();
    // Stores `seq` in a client's release word.
    static void StoreRelease(Client& c, std::uint64_t seq);
    // Unmaps a client's shared frame buffers and release word (the overlay shows none of them).
    static void FreeShared(Client& c);
    bool SharedFrameOp(Client& c, std::uint16_t type, Reader& r);

    std::unique_ptr<display::Display> display_;
    display::Compositor compositor_;
    RECT damage_{};
    bool damaged_ = false;
    std::string screenShmName_;
    std::uint16_t* screenShm_ = nullptr;  // the compositor composes into it once it exists
};

// Asks the running server to end (async-signal-safe).
void RequestStop();
// A line in the server's log, a few a second at most for each kind of event (each call site keeps
// its own lastMs and skipped).
void Log(std::uint64_t* lastMs, std::uint32_t* skipped, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

RECT Intersect(const RECT& a, const RECT& b);
bool Empty(const RECT& r);
RECT Union(const RECT& a, const RECT& b);
// Removes `cut` from every rectangle of `rects`.
void Subtract(std::vector<RECT>& rects, const RECT& cut);
std::uint64_t NowMs();
std::u16string Lower(const std::u16string& s);

}  // namespace wce::wm::server

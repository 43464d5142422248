// The window server's wire protocol: frames between a program (client) and the server over the
// root's Unix stream socket.
//
// The socket is the abstract name "\0wce-win-<DeviceRootKey>". Every frame is a 12-byte header
// (payload size, type, sequence number; little-endian) and a payload of fixed-width little-endian
// fields in the order each type lists below: u32/i32/u64/i64 integers, RECT as four i32, text as a
// u32 count of UTF-16 units followed by the units, a blob as a u32 byte count and the bytes. The
// server checks every field (sizes, counts, window handles, the sender's rights); a client whose
// frame does not parse is dropped and only its windows vanish. Every complete frame a client wrote
// is handled before it is dropped, also when the frames arrive together with the end of its stream
// (a program that posts and ends at once has all its posts delivered).
//
// Requests are of two sorts, marked below: answered ("-> fields") and one-way ("=|", no reply).
// Every request carries a non-zero seq; the server answers an answered request with a Reply frame
// with the same seq, in order, except for Send whose reply comes when the receiver has handled the
// message (or died: then ok = 0). Unsolicited frames (server -> client) carry seq 0. A client need
// not wait for an answer it has no use for: it may write the next request at once and drop the
// reply when it comes (the client library so writes Hello, SetSurface, and Damage of a window that
// is not shown); requests of one connection are handled in the order written all the same.
//
// Connections: the first frame (Hello) must come within 3 s of connecting, or the server closes
// the connection. A request is at most kMaxRequest bytes; a frame begun must be complete within
// 10 s, and the half-written frames of all clients together are held up to 64 MB (past that the
// client holding the most is dropped), so clients that stop in the middle of a frame cannot make
// the server hold memory for them. The server serves at most 1024 connections; beyond that, and while it is out of
// descriptors, it stops accepting until a connection or a descriptor is freed (waiting connections
// stay queued). Output queued for clients has an overall budget (64 MB) and a per-client cap
// (32 MB): a client over the cap, or over its share of the budget while the budget is exceeded, is
// dropped (it stopped reading). Posted messages do not count towards that: see Posts.
//
// Posts: Post is one-way. The server stamps each posted message with the poster's process id and
// executable's device path taken from its connection (never from the frame) and queues it for the
// window's owner; posts from one connection to one window keep their order. A post to a window
// that no longer exists is dropped with a line in the server's log. Each receiving thread holds at
// most kPostQuota posts that it has not read yet, counted in the device's post-quota table
// (platform/core/post_quota.h): the poster takes a unit of the thread's quota before it writes the
// frame (PostMessageW fails with ERROR_NOT_ENOUGH_QUOTA when none is left) and names the entry in
// the frame; the server takes the unit itself for input, notices, broadcasts and posts that name
// no entry of the window's thread (dropping them with a log line when the queue is full), and
// hands the entry to the receiver in Deliver's sendId (entry + 1), which gives the unit back when
// the message leaves its queue. Whoever drops a post gives its unit back. The server keeps its own
// cap of kPostQuota unwritten posts per thread for posters that bypass the table; the receiver is
// never dropped for posts. A posted HWND_BROADCAST is fanned out to every top-level window (hidden
// ones included, never a child). Touch, keys and hot keys reach their windows as posts too, under
// the same quota; a key goes to the thread of the focus window as the server routes it, and there
// to that thread's focus window as it is when the thread takes the key. A program's posts to another program's thread go through its post ring to that
// thread instead (post_ring.h), made through the server (PostRing) at the first post of any of its
// threads there, with the same stamping, quota and checks; only posts without a ring use Post.
//
// Senders: every Deliver carries the sender's process id and device path, recorded by the server
// when it handled the message, so a sender that has ended since is still known. Input (touch,
// keys, hot keys), the server's own notifications (activation, focus, size) and system notices
// (Notice, DeviceChange) carry process id 0 and an empty path; nothing else does. Notice and
// DeviceChange are honoured only from the device's own tool: a client whose executable is the
// `devicectl` beside the server's own executable (compared by file identity through /proc);
// anyone else is refused (Notice answers ERROR_ACCESS_DENIED, DeviceChange 0xFFFFFFFF).
//
// Pointer messages: a system message (below WM_USER) whose parameters are addresses reaches a
// window of another program only with its data copied by the server, or not at all (see
// marshal.h): WM_COPYDATA is sent with DataCopy, WM_SETTEXT with DataText, WM_GETTEXT with DataOut
// (the receiver's answer comes back with the Result and the Reply); WM_DEVICECHANGE records come
// only from DeviceChange; a WM_TIMER from another program carries lParam 0. Any other such message
// (and any of them posted) is refused: a Send gets ok = 0, a Post is dropped with a log line.
//
// Sent messages: the sender's Send is forwarded as Deliver(kind Send, sendId) to the owner of the
// window; the owner's window thread handles it and answers with Result(sendId, value); the server
// then replies to the sender. While waiting, the sender's thread keeps handling messages sent to it,
// so two programs sending to each other at once do not deadlock. When the receiver's connection
// closes, every send waiting on it is answered with ok = 0 at once.
//
// Broadcasts: a sent broadcast is made by the sender as one send per top-level window, each waiting
// at most 5 s, so a hung program delays it but never blocks it for ever; its result is the last
// receiver's.
//
// Display power: while the display is off (DisplayPower), the final frame (what the screen and a
// screenshot show) is black and touch and key input is dropped; switched on, input comes back and
// the screen is composed again.
//
// Window surfaces: each top-level window's pixels (RGB565, at least 800 x 480 or the window's size,
// at most 4096 on a side) are a sealed memfd that the owning program draws into and hands to the
// server with SetSurface; Damage says what changed and the server recomposes the screen. Windows
// have no frame: the client area is the whole window.
#pragma once

#include <cstdint>

namespace wce::wm {

struct FrameHeader {
    std::uint32_t size;  // payload bytes (at most kMaxPayload)
    std::uint16_t type;  // Op
    std::uint16_t flags;  // 0
    std::uint32_t seq;   // request number (0 for unsolicited frames)
};
static_assert(sizeof(FrameHeader) == 12);

constexpr std::uint32_t kMaxPayload = 16u << 20;  // any frame (the server's answers: a window list, a screen)
constexpr std::uint32_t kMaxText = 4096;       // UTF-16 units of a title or class name
constexpr std::uint32_t kListText = 256;       // units of each title and class name in the list of every window
constexpr std::uint32_t kMaxCopyData = 1u << 20;  // bytes of a WM_COPYDATA record between programs
constexpr std::uint32_t kMaxRegionRects = 65536;
// The largest request a client may write: WM_COPYDATA's record, a window region or an animated
// cursor (each at most 1 MiB) with the fields around it. A frame announced larger is malformed.
constexpr std::uint32_t kMaxRequest = (1u << 20) + 4096;
constexpr std::uint32_t kMaxWindowsPerProgram = 2048;  // windows one program (all its processes) may own at once
constexpr std::uint32_t kMaxWindows = 16384;          // windows of every program together
// Connections: kMaxConnections for all programs together, and kToolConnections more that only the
// device's own tool (devicectl beside the server) and the server's starter may take; one process
// holds at most kMaxConnectionsPerProcess, one program (all its processes) kMaxConnectionsPerProgram.
// A connection past a limit is closed as soon as it is accepted.
constexpr std::uint32_t kMaxConnections = 1024;
constexpr std::uint32_t kToolConnections = 32;
constexpr std::uint32_t kMaxConnectionsPerProcess = 64;
constexpr std::uint32_t kMaxConnectionsPerProgram = 256;
constexpr std::uint32_t kFirstHwnd = 0x00010000;  // handles step by 4 so that hwnd|1 stays free
constexpr std::uint32_t kWindowLimit = 0x3FFF0000;  // handles stay below (they are never reused)
constexpr std::uint32_t kBroadcast = 0xFFFF;
constexpr std::uint32_t kPostQuota = 10000;  // posts a receiving thread holds unread before more are dropped
constexpr std::uint32_t kSharedFrameSlots = 16;  // shared overlay frame buffers a client may register

enum Op : std::uint16_t {
    // client -> server (request fields; reply fields after "->")
    Hello = 1,          // u32 pid (must be the caller's, checked with SO_PEERCRED), u64 startTime -> u32 ok
    Create,             // u32 parent, u32 owner, u32 style, u32 exStyle, RECT (parent-relative), u32 id,
                        // u32 classStyle, u32 tid, text class, text title
                        //   -> u32 hwnd (0 = refused), u32 parent (with hwnd 0: the error, e.g.
                        //   ERROR_NO_MORE_USER_HANDLES past kMaxWindowsPerProgram or kMaxWindows), u32 owner,
                        //   RECT (screen)
    Destroy,            // u32 hwnd -> u32 n, n x u32 hwnd destroyed (the window, its descendants
                        //   and owned windows, parents before their children)
    SetPos,             // u32 hwnd, u32 insertAfter, i32 x, y, cx, cy, u32 flags -> u32 ok
    Show,               // u32 hwnd, u32 show(0/1), u32 activate -> u32 wasVisible (0xFFFFFFFF = bad window)
    SetLong,            // u32 hwnd, i32 index (GWL_STYLE/EXSTYLE/ID), u32 value -> u32 ok, u32 old
    SetText,            // u32 hwnd, text -> u32 ok
    Info,               // u32 hwnd -> u32 ok, [WindowInfo]
                        //   WindowInfo: u32 hwnd, parent, owner, style, exStyle, RECT (screen), u32 pid,
                        //   tid, id, classStyle, z (position among its siblings, 0 = top), text class,
                        //   text title
    Find,               // u32 parent, u32 after, u32 hasClass, text class, u32 hasTitle, text title -> u32 hwnd
    Enum,               // u32 parent (0 = top-level) -> u32 n, n x u32 hwnd (top of z-order first)
    Related,            // u32 hwnd, u32 cmd (GW_*) -> u32 hwnd
    FromPoint,          // i32 x, i32 y -> u32 hwnd
    SetForeground,      // u32 hwnd (bit 0: raise the last active owned pop-up) -> u32 ok
    GetState,           // -> u32 foreground, u32 focus, u32 capture, i32 cursorX, i32 cursorY
    SetFocus,           // u32 hwnd -> u32 ok, u32 previous
    SetCapture,         // u32 hwnd (0 = release) -> u32 previous
    Enable,             // u32 hwnd, u32 enable -> u32 wasDisabled (0xFFFFFFFF = bad window)
    SetRegion,          // u32 hwnd, u32 n, n x RECT (window coordinates; n = 0: none) -> u32 ok
    SetSurface,         // u32 hwnd, i32 width, i32 height; the frame carries a sealed memfd of at least
                        //   width * height * 2 bytes (SCM_RIGHTS) -> u32 ok
    Damage,             // u32 hwnd (top-level), RECT (window coordinates) -> u32 ok (after composing: a
                        //   client that waits for it knows its pixels are on the screen)
    PaintGeom,          // u32 hwnd -> u32 ok, u32 top, i32 ox, i32 oy, u32 n, n x RECT (surface coordinates)
    Post,               // u32 hwnd (kBroadcast: every top-level window), u32 msg, u64 wParam, i64 lParam,
                        //   u32 charged (the post-quota entry + 1 whose unit the poster took; 0: none) =|
    Send,               // u32 hwnd, u32 msg, u64 wParam, i64 lParam, u32 dataKind, then by dataKind:
                        //   DataCopy u64 dwData, blob; DataText blob; DataOut u32 units (a client's
                        //   DataPointer is refused: those records are the server's own)
                        //   -> u32 ok, i64 result, [blob answer, DataOut only]
                        //   (ok = 0: no such window, refused or receiver died)
    Result,             // u32 sendId, i64 result, [blob answer: a DataOut send only, at most units * 2
                        //   bytes] =|
    Invalidate,         // u32 hwnd, u32 hasRect, RECT, u32 erase -> u32 ok
    HotKey,             // u32 hwnd, i32 id, u32 modifiers, u32 vk, u32 register -> u32 error (0 = done)
    Input,              // u32 kind (InputKind), i32 x, i32 y, u32 vk -> u32 ok (dropped while the display
                        //   is off)
    Atom,               // u32 op (0 add, 1 delete, 2 find), u32 atom, text name -> u32 atom
    RegisterMessage,    // text name -> u32 message
    SetCursor,          // u32 cursor (0 = none), u32 frames, u32 frameMs -> u32 previous
    DeviceChange,       // u32 event (0x8000/0x8004), text device name -> u32 windows reached
                        //   (0xFFFFFFFF: refused, not the device's own tool); a system notice
    List,               // -> u32 n, n x WindowInfo (every window, top-level windows top first, each
                        //   followed by its descendants; class and title cut to kListText units)
    CloseAll,           // -> u32 windows reached (WM_CLOSE posted to every top-level window; 0xFFFFFFFF:
                        //   refused, see below)
    Shutdown,           // -> u32 ok, then the server ends (ok = 0: refused, the server goes on). CloseAll and
                        //   Shutdown are honoured only from the device's own tool and from the process
                        //   that started the server
    Frame,              // u32 final (1: with overlay and cursor) -> blob (800 x 480 RGB565)
    ScreenName,         // -> text shmName of the composed screen (800 x 480 RGB565, read-only copy); always
                        //   ScreenShmName() of the root (wire.h)
    SetOverlay,         // u32 enabled, RECT dest, u32 colour key (RGB565) -> u32 ok. Enabling makes the
                        //   caller the plane's owner (a new owner starts black); with enabled = 0, ok = 0
                        //   and nothing changes when another program owns the plane
    Channel,            // u32 hwnd, u32 senderTid; carries the write end of the sending thread's inbox
                        //   -> u32 ok, u32 receiverPid, u32 receiverTid; with ok the reply carries the
                        //   write end of the receiving thread's inbox (SCM_RIGHTS), and the window's
                        //   owner gets the sender's in a ChannelOpen frame
    SetParent,          // u32 hwnd, u32 parent (0: top-level) -> u32 ok, u32 previous parent (both windows
                        //   must be the caller's; a window never goes under itself or its descendants)
    KeyState,           // u32 vk -> u32 down (the server's input path: unit keys and keybd_event)
    OverlayFrame,       // u32 slot (0/1), i32 width, i32 height, i32 strideBytes, u32 hasFd; with hasFd the
                        //   frame carries a memfd sealed against shrinking that becomes that slot's buffer
                        //   -> u32 ok (0: not the overlay's owner or bad geometry; 2: the slot has no buffer,
                        //   send it again with the descriptor). The overlay plane shows
                        //   the slot's pixels from then on (no copy); the owner writes the other slot next.
    Notice,             // u32 hwnd (kBroadcast: every top-level window), u32 msg, u64 wParam, i64 lParam
                        //   -> u32 error (0 = posted as a system notice, sender id 0; ERROR_ACCESS_DENIED:
                        //   not the device's own tool; ERROR_INVALID_WINDOW_HANDLE; ERROR_INVALID_PARAMETER:
                        //   a message whose parameters are addresses)
    DisplayPower,       // u32 cmd (0 off, 1 on, 2 only ask) -> u32 on (the state after the request)
    SharedFrameControl, // one-way, carries a memfd of at least 8 bytes sealed against shrinking and
                        //   growing: the client's release word (below); a later one replaces it
    SharedFrameShow,    // one-way: u32 slot (< kSharedFrameSlots), i32 width, i32 height, i32 strideBytes,
                        //   u64 seq (rising), u32 hasFd; with hasFd the frame carries a memfd sealed
                        //   against shrinking that becomes the slot's buffer (kept until forgotten or the
                        //   client goes, whoever owns the plane). The overlay's owner's frame is shown
                        //   from the slot in place (no copy); anyone else's is not. After each, the
                        //   server stores in the release word the seq below which it reads none of the
                        //   client's buffers any more (the shown frame's seq, else this seq + 1), and it
                        //   stores the last seq + 1 whenever it stops showing the client's frame
    SharedFrameForget,  // one-way: u32 slot; the slot's buffer is let go (a frame shown from it is kept
                        //   as a copy)
    Inbox,              // one-way: u32 tid; carries the write end of that thread's inbox (below), which
                        //   the server hands to programs that open a channel to one of its windows; a
                        //   later one for the same thread replaces it
    PostRing,           // u32 hwnd, u32 senderTid; carries the sending program's post ring (post_ring.h) for
                        //   the thread that owns the window -> u32 ok, u32 receiverPid, u32 receiverTid;
                        //   with ok the reply carries the write end of the receiving thread's inbox (for
                        //   the ring's wake-ups), and the window's owner gets the ring in a RingOpen frame

    // server -> client
    Reply = 100,        // answer to the request with the same seq
    Deliver,            // u32 kind (DeliverKind), u32 sendId (a post: its post-quota entry + 1, 0: none),
                        //   u32 hwnd, u32 msg, u64 wParam, i64 lParam
                        //   (0 when data comes with it: the receiver points it at its copy),
                        //   u32 senderPid, text senderPath (device path; empty for the system),
                        //   u32 dataKind (DataKind), then by dataKind: DataCopy u64 dwData, blob;
                        //   DataPointer blob; DataText blob; DataOut u32 units
    State,              // u32 hwnd, u32 style, u32 exStyle, RECT (screen), u32 id, u32 parent
                        //   (a window of this client changed)
    Gone,               // u32 hwnd (a window of this client was destroyed by the server)
    Repaint,            // u32 hwnd, u32 hasRect, RECT (window coordinates), u32 erase
    ChannelOpen,        // u32 senderPid, u32 receiverTid, u32 senderTid, text senderPath; carries the
                        //   write end of the sending thread's inbox, for the replies
    ForeignChild,       // u32 hwnd (a top-level window of this client): another program made a child
                        //   window of it; from then on the client asks PaintGeom for that window's
                        //   clip (until then it subtracts its own visible children itself)
    PeerEnded,          // u32 pid: a program to whose threads this one may hold channels has ended
    RingOpen,           // u32 senderPid, u32 receiverTid, u32 senderTid, text senderPath; carries the
                        //   sending program's post ring (made by thread senderTid) for that thread of
                        //   this program

    // in a thread's inbox (see below)
    ChanSend = 200,     // seq = send id; u32 senderTid, u32 hwnd, u32 msg, u64 wParam, i64 lParam
    ChanReply,          // seq = send id; u32 status (ChanStatus), i64 result
    ChanWake,           // empty; from the thread's own program only: look at the queues again
    ChanHello,          // u32 receiverTid, u32 ok: the receiving program has taken the sending thread in
                        //   (ok = 1) or that thread of its has ended (0)
    ChanRingWake,       // empty; from a program with a post ring to the thread: it has posts there
};

// Direct channels: sends without data between two programs skip the server. Every thread that
// waits for messages has an inbox: a stream socket pair whose read end only that thread reads, in
// one call (a thread blocked there wakes for whatever comes next), and whose write end others
// write whole frames to. The kernel stamps each write with its process (SO_PASSCRED) and never
// joins the writes of two processes in one read, so the frames of each writer stay whole and
// known. A thread gives the server its inbox's write end before its first window (Inbox). A
// sending thread asks the server for a channel to the thread that owns a window (Channel, with its
// own inbox's write end); the server checks the window and hands each side the other's write end,
// telling the receiver the sender's process id, thread and device path as the server knows them.
// The receiving program answers the introduction with ChanHello in the sender's inbox; only then
// does the sender write ChanSend frames to the receiver's inbox, and it waits on its own for the
// ChanReply with the same id, handling messages sent to itself meanwhile. The receiving thread
// takes a ChanSend only from a process and thread the server introduced, checks that the window is
// one of its own and answers ChanNotMine otherwise, upon which the sender forgets the route and
// asks the server. Only plain values cross a channel: a message whose parameters are addresses
// (see marshal.h) is answered ChanRefused without reaching the window; such messages always go
// through the server. The other threads of the program wake a waiting thread with ChanWake; a
// frame another program writes that is not a send or reply it may write is dropped. When a program
// ends, the server tells those it introduced to it (PeerEnded): a send waiting on it fails at
// once. A thread that ends shuts its inbox (writes to it fail) and answers ChanNotMine to the sends
// it had not served.
enum ChanStatus : std::uint32_t { ChanNotMine = 0, ChanDone = 1, ChanRefused = 2 };

enum DeliverKind : std::uint32_t {
    DeliverPost = 0,    // queue as a posted message
    DeliverSend = 1,    // handle, then answer with Result(sendId)
    DeliverNotify = 2,  // handle as a sent message, no answer (focus, activation, device changes)
};

enum DataKind : std::uint32_t {
    DataNone = 0,
    DataCopy = 1,     // WM_COPYDATA: u64 dwData, blob; lParam becomes a COPYDATASTRUCT over a copy
    DataPointer = 2,  // blob; lParam becomes a pointer to a copy (device-change records, from the server only)
    DataText = 3,     // WM_SETTEXT: blob of UTF-16 units; lParam becomes a pointer to a NUL-ended copy
    DataOut = 4,      // WM_GETTEXT: u32 units; wParam becomes units and lParam a zeroed buffer of
                      //   units + 1; what the window wrote there comes back with the Result
};

enum InputKind : std::uint32_t { TouchDown = 0, TouchMove = 1, TouchUp = 2, KeyDown = 3, KeyUp = 4 };

}  // namespace wce::wm

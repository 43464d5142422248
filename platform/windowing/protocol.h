// The window server's wire protocol: frames between a program (client) and the server over the
// root's Unix stream socket.
//
// The socket is the abstract name "\0wce-win-<DeviceRootKey>". Every frame is a 12-byte header
// (payload size, type, sequence number; little-endian) and a payload of fixed-width little-endian
// fields in the order each type lists below: u32/i32/u64/i64 integers, RECT as four i32, text as a
// u32 count of UTF-16 units followed by the units, a blob as a u32 byte count and the bytes. The
// server checks every field (sizes, counts, window handles, the sender's rights); a client whose
// frame does not parse is dropped and only its windows vanish.
//
// A request (client -> server) carries a non-zero seq; the server answers with a Reply frame with
// the same seq, in order, except for Send whose reply comes when the receiver has handled the
// message (or died: then ok = 0). Unsolicited frames (server -> client) carry seq 0.
//
// Sent messages: the sender's Send is forwarded as Deliver(kind Send, sendId) to the owner of the
// window; the owner's window thread handles it and answers with Result(sendId, value); the server
// then replies to the sender. While waiting, the sender's thread keeps handling messages sent to it,
// so two programs sending to each other at once do not deadlock. When the receiver's connection
// closes, every send waiting on it is answered with ok = 0 at once.
//
// Broadcasts: a posted HWND_BROADCAST is fanned out by the server to every top-level window (hidden
// ones included, never a child) and never blocks. A sent broadcast is made by the sender as one
// send per top-level window, each waiting at most 5 s, so a hung program delays it but never
// blocks it for ever; its result is the last receiver's.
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

constexpr std::uint32_t kMaxPayload = 16u << 20;
constexpr std::uint32_t kMaxText = 4096;       // UTF-16 units of a title or class name
constexpr std::uint32_t kMaxRegionRects = 200000;
constexpr std::uint32_t kFirstHwnd = 0x00010000;  // handles step by 4 so that hwnd|1 stays free
constexpr std::uint32_t kBroadcast = 0xFFFF;

enum Op : std::uint16_t {
    // client -> server (request fields; reply fields after "->")
    Hello = 1,          // u32 pid (must be the caller's, checked with SO_PEERCRED), u64 startTime -> u32 ok
    Create,             // u32 parent, u32 owner, u32 style, u32 exStyle, RECT (parent-relative), u32 id,
                        // u32 classStyle, u32 tid, text class, text title
                        //   -> u32 hwnd (0 = refused), u32 parent, u32 owner, RECT (screen)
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
    Damage,             // u32 hwnd (top-level), RECT (window coordinates) -> u32 ok (after composing)
    PaintGeom,          // u32 hwnd -> u32 ok, u32 top, i32 ox, i32 oy, u32 n, n x RECT (surface coordinates)
    Post,               // u32 hwnd, u32 msg, u64 wParam, i64 lParam -> u32 ok
    Send,               // u32 hwnd, u32 msg, u64 wParam, i64 lParam, u32 dataKind, [u64 dwData], [blob]
                        //   -> u32 ok, i64 result (ok = 0: no such window, refused or receiver died)
    Result,             // u32 sendId, i64 result (no reply)
    Invalidate,         // u32 hwnd, u32 hasRect, RECT, u32 erase -> u32 ok
    HotKey,             // u32 hwnd, i32 id, u32 modifiers, u32 vk, u32 register -> u32 error (0 = done)
    Input,              // u32 kind (InputKind), i32 x, i32 y, u32 vk -> u32 ok
    Atom,               // u32 op (0 add, 1 delete, 2 find), u32 atom, text name -> u32 atom
    RegisterMessage,    // text name -> u32 message
    SetCursor,          // u32 cursor (0 = none), u32 frames, u32 frameMs -> u32 previous
    DeviceChange,       // u32 event (0x8000/0x8004), text device name -> u32 windows reached
    List,               // -> u32 n, n x WindowInfo (every window, top-level windows top first, each
                        //   followed by its descendants)
    CloseAll,           // -> u32 windows reached (WM_CLOSE posted to every top-level window)
    Shutdown,           // -> u32 ok, then the server ends
    Frame,              // u32 final (1: with overlay and cursor) -> blob (800 x 480 RGB565)
    ScreenName,         // -> text shmName of the composed screen (800 x 480 RGB565, read-only copy)
    SetOverlay,         // u32 enabled, RECT dest, u32 colour key (RGB565) -> u32 ok. Enabling makes the
                        //   caller the plane's owner (a new owner starts black); with enabled = 0, ok = 0
                        //   and nothing changes when another program owns the plane
    Channel,            // u32 hwnd -> u32 ok, u32 receiverPid, u32 receiverTid; with ok the
                        //   reply carries one end of a new socket pair (SCM_RIGHTS), the window's owner
                        //   gets the other end in a ChannelOpen frame
    SetParent,          // u32 hwnd, u32 parent (0: top-level) -> u32 ok, u32 previous parent (both windows
                        //   must be the caller's; a window never goes under itself or its descendants)
    KeyState,           // u32 vk -> u32 down (the server's input path: unit keys and keybd_event)
    OverlayFrame,       // u32 slot (0/1), i32 width, i32 height, i32 strideBytes, u32 hasFd; with hasFd the
                        //   frame carries a memfd sealed against shrinking that becomes that slot's buffer
                        //   -> u32 ok (0: not the overlay's owner or bad geometry; 2: the slot has no buffer,
                        //   send it again with the descriptor). The overlay plane shows
                        //   the slot's pixels from then on (no copy); the owner writes the other slot next.

    // server -> client
    Reply = 100,        // answer to the request with the same seq
    Deliver,            // u32 kind (DeliverKind), u32 sendId, u32 hwnd, u32 msg, u64 wParam, i64 lParam,
                        //   u32 senderPid, u32 dataKind (DataKind), [u64 dwData for DataCopy], [blob]
    State,              // u32 hwnd, u32 style, u32 exStyle, RECT (screen), u32 id, u32 parent
                        //   (a window of this client changed)
    Gone,               // u32 hwnd (a window of this client was destroyed by the server)
    Repaint,            // u32 hwnd, u32 hasRect, RECT (window coordinates), u32 erase
    ChannelOpen,        // u32 senderPid, u32 receiverTid; carries the receiver's end of a channel

    // on a direct channel (see below)
    ChanSend = 200,     // seq = send id; u32 hwnd, u32 msg, u64 wParam, i64 lParam
    ChanReply,          // seq = send id; u32 status (ChanStatus), i64 result
};

// Direct channels: sends without data between two programs skip the server. A sending thread asks
// the server for a channel to the thread that owns a window (Channel); the server checks the
// window, makes a socket pair and hands one end to each side, telling the receiver the sender's
// process id as the kernel reports it. The sender then writes ChanSend frames and waits on the
// channel for the ChanReply with the same id, handling messages sent to itself meanwhile. The
// receiving thread reads its channels itself while it waits for messages (no hand-off to another
// thread), checks that the window is one of its own and answers ChanNotMine otherwise, upon which
// the sender forgets the route and asks the server. A closed channel means the peer program ended:
// a send waiting on it fails at once. WM_COPYDATA always goes through the server (its sender check).
enum ChanStatus : std::uint32_t { ChanNotMine = 0, ChanDone = 1 };

enum DeliverKind : std::uint32_t {
    DeliverPost = 0,    // queue as a posted message
    DeliverSend = 1,    // handle, then answer with Result(sendId)
    DeliverNotify = 2,  // handle as a sent message, no answer (focus, activation, device changes)
};

enum DataKind : std::uint32_t {
    DataNone = 0,
    DataCopy = 1,     // WM_COPYDATA: u64 dwData, blob; lParam becomes a COPYDATASTRUCT over a copy
    DataPointer = 2,  // blob; lParam becomes a pointer to a copy (device notifications)
};

enum InputKind : std::uint32_t { TouchDown = 0, TouchMove = 1, TouchUp = 2, KeyDown = 3, KeyUp = 4 };

}  // namespace wce::wm

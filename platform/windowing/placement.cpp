// Window placement, relations, finding, texts, activation, focus and capture: calls answered by
// the window server (or by the cache of the program's own windows).
#include <algorithm>
#include <cstring>

#include "platform/core/utf.h"
#include "platform/windowing/client.h"
#include "platform/windowing/system.h"

using namespace wce::wm;
using namespace wce::wm::client;

namespace {

// Callers run this after the server's reply and before they return, so what the request caused to
// be sent to this thread is served first. It takes G().mu itself, so it must not be called with
// that lock held.
void ServeNotifies() {
    auto& g = G();
    std::unique_lock lk(g.mu);
    ServeSent(lk, QueueOf(GetCurrentThreadId()), true);
}

// The fallback comes back when there is no reply. A caller for which 0 is a proper answer must
// pass another value, or a failed call would look like that answer.
std::uint32_t CallU32(std::uint16_t op, const Writer& w, std::uint32_t fallback = 0) {
    auto r = Call(op, w);
    std::uint32_t v = fallback;
    if (r) Reader(r->data(), r->size()).U32(&v);
    return v;
}

// Handles travel to the server as 32-bit numbers. A wider value has to be refused, not cut:
// 0x100000005 would otherwise arrive as handle 5.
bool Valid32(HWND h) { return h && reinterpret_cast<std::uintptr_t>(h) <= 0xFFFFFFFFu; }

}  // namespace

// The result is whether the window was visible before, not whether the call worked. FALSE can mean
// either hidden or failed, and a failure also sets the last error.
BOOL ShowWindow(HWND hwnd, int cmd) {
    if (!Valid32(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Minimizing is treated as hiding. Commands missing from the activate list below, such as
    // SW_SHOWNOACTIVATE, show the window without asking for activation.
    bool show = cmd != SW_HIDE && cmd != SW_MINIMIZE;
    bool activate = cmd == SW_SHOW || cmd == SW_SHOWNORMAL || cmd == SW_SHOWMAXIMIZED || cmd == SW_RESTORE;
    Writer w;
    w.U32(H32(hwnd));
    w.U32(show ? 1 : 0);
    w.U32(activate ? 1 : 0);
    std::uint32_t was = CallU32(Op::Show, w, 0xFFFFFFFF);
    ServeNotifies();
    if (was == 0xFFFFFFFF) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return was ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    if (!Valid32(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Writer w;
    w.U32(H32(hwnd));
    // Not checked with Valid32, because this may be a special value instead of a window: HWND_TOP
    // is 0, and HWND_TOPMOST is -1, which arrives as 0xFFFFFFFF.
    w.U32(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(insertAfter)));
    w.I32(x);
    w.I32(y);
    w.I32(cx);
    w.I32(cy);
    w.U32(flags);
    std::uint32_t ok = CallU32(Op::SetPos, w);
    ServeNotifies();
    if (!ok) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return ok ? TRUE : FALSE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    // The null insertAfter has no effect because SWP_NOZORDER is set.
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL GetWindowRect(HWND hwnd, LPRECT rc) {
    WinInfo info;
    if (!rc || !GetInfo(hwnd, &info)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rc = info.rect;
    return TRUE;
}

// Windows have no frame here: the client area is the whole window.
BOOL GetClientRect(HWND hwnd, LPRECT rc) {
    // A window at (100, 50)-(300, 200) on the screen gives (0, 0)-(200, 150). When the handle is
    // bad, GetWindowRect has already set the last error; a null rc sets none.
    RECT r;
    if (!rc || !GetWindowRect(hwnd, &r)) return FALSE;
    *rc = RECT{0, 0, r.right - r.left, r.bottom - r.top};
    return TRUE;
}

// With no frame, the client origin is the window's top left corner, so adding that corner is the
// whole conversion: (10, 20) in a window at (100, 50) becomes (110, 70).
BOOL ClientToScreen(HWND hwnd, LPPOINT pt) {
    RECT r;
    if (!pt || !GetWindowRect(hwnd, &r)) return FALSE;
    pt->x += r.left;
    pt->y += r.top;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT pt) {
    RECT r;
    if (!pt || !GetWindowRect(hwnd, &r)) return FALSE;
    pt->x -= r.left;
    pt->y -= r.top;
    return TRUE;
}

// A null window stands for the screen, whose origin is (0, 0). From a window at (100, 50) to one
// at (30, 20) the shift is (70, 30), so point (5, 5) becomes (75, 35).
int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT count) {
    RECT a{}, b{};
    if (from) GetWindowRect(from, &a);
    if (to) GetWindowRect(to, &b);
    int dx = a.left - b.left, dy = a.top - b.top;
    for (UINT i = 0; pts && i < count; ++i) {
        pts[i].x += dx;
        pts[i].y += dy;
    }
    // The shift is packed as two 16-bit halves, dx in the low one. It is returned even when there
    // are no points to move.
    return MAKELONG(dx, dy);
}

// May ask the server, so it must not be called with G().mu held. It leaves the last error alone.
BOOL IsWindow(HWND hwnd) {
    if (!Valid32(hwnd)) return FALSE;
    WinInfo info;
    return GetInfo(hwnd, &info) ? TRUE : FALSE;
}

// A window counts as visible only if it and each of its ancestors have WS_VISIBLE. The walk
// follows parents, not owners, and a lookup that fails on the way gives FALSE.
BOOL IsWindowVisible(HWND hwnd) {
    WinInfo info;
    HWND cur = hwnd;
    while (cur) {
        if (!Valid32(cur) || !GetInfo(cur, &info) || !(info.style & WS_VISIBLE)) return FALSE;
        cur = HW(info.parent);
    }
    // A null handle skips the loop, so it has to be turned into FALSE here.
    return hwnd ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    WinInfo info;
    // Looks at the window's own style only; a disabled ancestor does not count.
    return Valid32(hwnd) && GetInfo(hwnd, &info) && !(info.style & WS_DISABLED);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Writer w;
    w.U32(H32(hwnd));
    w.U32(enable ? 1 : 0);
    // As in ShowWindow, 0 is a proper earlier state, so failure needs a value of its own.
    std::uint32_t was = CallU32(Op::Enable, w, 0xFFFFFFFF);
    ServeNotifies();
    if (was == 0xFFFFFFFF) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return was ? TRUE : FALSE;
}

HWND GetParent(HWND hwnd) {
    WinInfo info;
    if (!Valid32(hwnd) || !GetInfo(hwnd, &info)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // A child gives its parent, any other window its owner. Null from here means neither exists
    // and, unlike the failure above, sets no error.
    return HW(info.parent ? info.parent : info.owner);
}

// Climbs from hwnd until it meets parent, so deeper descendants count too, but a window is not its
// own child. A top-level window or a failed lookup ends the climb with FALSE.
BOOL IsChild(HWND parent, HWND hwnd) {
    WinInfo info;
    HWND cur = hwnd;
    while (cur && Valid32(cur) && GetInfo(cur, &info) && info.parent) {
        if (HW(info.parent) == parent) return TRUE;
        cur = HW(info.parent);
    }
    return FALSE;
}

HWND SetParent(HWND child, HWND parent) {
    Writer w;
    w.U32(H32(child));
    w.U32(H32(parent));
    auto r = Call(Op::SetParent, w);
    std::uint32_t ok = 0, old = 0;
    if (r) {
        Reader rd(r->data(), r->size());
        // A reply cut short counts as a refusal, so a missing old parent is not taken for "was
        // top-level".
        if (!rd.U32(&ok) || !rd.U32(&old)) ok = 0;
    }
    if (!ok) {
        // The reply gives no reason for a refusal, so the handles are checked again: if both still
        // name windows, the move itself was denied.
        SetLastError(IsWindow(child) && (!parent || IsWindow(parent)) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Must come before the error is cleared, since InvalidateRect may set an error of its own when
    // the child is another program's window.
    InvalidateRect(child, nullptr, TRUE);
    SetLastError(ERROR_SUCCESS);  // null with no error: the window was top-level
    return HW(old);
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    Writer w;
    w.U32(H32(hwnd));
    w.U32(cmd);
    // Null covers both no such window and no answer from the server; no error is set for either.
    return HW(CallU32(Op::Related, w));
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    if (!proc) return FALSE;
    Writer w;
    w.U32(0);
    auto r = Call(Op::Enum, w);
    if (!r) return FALSE;
    Reader rd(r->data(), r->size());
    std::uint32_t n = 0;
    rd.U32(&n);
    // The list is read in full before the first callback, as the callback may make server calls or
    // destroy windows itself. A window that goes away meanwhile is still passed on.
    std::vector<std::uint32_t> list;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t h;
        if (!rd.U32(&h)) break;
        list.push_back(h);
    }
    for (auto h : list)
        if (!proc(HW(h), lParam)) break;
    return TRUE;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    Writer w;
    w.U32(0);
    w.U32(0);
    // A class given as an atom is a small number in a pointer's place and must not be read as a
    // string.
    bool hasClass = className && !IS_INTRESOURCE(className);
    w.U32(hasClass ? 1 : 0);
    w.Text(hasClass ? std::u16string(className, std::min<std::size_t>(wce::U16Len(className), kMaxText)) : std::u16string());
    // The flag separates a null name, which places no condition on the title, from an empty one;
    // both send the same empty text.
    w.U32(windowName ? 1 : 0);
    w.Text(windowName ? std::u16string(windowName, std::min<std::size_t>(wce::U16Len(windowName), kMaxText)) : std::u16string());
    return HW(CallU32(Op::Find, w));
}

HWND WindowFromPoint(POINT pt) {
    Writer w;
    w.I32(pt.x);
    w.I32(pt.y);
    return HW(CallU32(Op::FromPoint, w));
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    WinInfo info;
    if (!Valid32(hwnd) || !GetInfo(hwnd, &info)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        if (processId) *processId = 0;
        return 0;
    }
    if (processId) *processId = info.pid;
    return info.tid;
}

// Asks the server each time instead of going through GetInfo. The info may be used only when this
// returns true.
static bool ServerInfo(HWND hwnd, WinInfo* info) {
    if (!Valid32(hwnd)) return false;
    Writer w;
    w.U32(H32(hwnd));
    auto r = Call(Op::Info, w);
    if (!r) return false;
    Reader rd(r->data(), r->size());
    std::uint32_t ok = 0;
    return rd.U32(&ok) && ok && ReadInfo(rd, info);
}

static int CopyOut(const std::u16string& s, LPWSTR out, int max) {
    if (!out || max <= 0) return 0;
    // max includes the terminator: a text of 10 units with max 5 copies 4 and returns 4, and max 1
    // leaves just the terminator.
    int n = std::min<int>(static_cast<int>(s.size()), max - 1);
    std::memcpy(out, s.data(), static_cast<std::size_t>(n) * 2);
    out[n] = 0;
    return n;
}

// A window of this program whose text stays in its procedure.
static bool PrivateText(HWND hwnd) {
    std::lock_guard lk(G().mu);
    auto w = Local(hwnd);
    return w && w->privateText;
}

int GetWindowTextW(HWND hwnd, LPWSTR text, int maxCount) {
    if (PrivateText(hwnd)) {
        if (!text || maxCount <= 0) return 0;
        // Ended first, so a procedure that ignores WM_GETTEXT leaves an empty string and not old
        // buffer contents.
        text[0] = 0;
        return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(text)));
    }
    WinInfo info;
    if (!ServerInfo(hwnd, &info)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        if (text && maxCount > 0) text[0] = 0;
        return 0;
    }
    return CopyOut(info.title, text, maxCount);
}

int GetWindowTextLengthW(HWND hwnd) {
    if (PrivateText(hwnd)) return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
    WinInfo info;
    return ServerInfo(hwnd, &info) ? static_cast<int>(info.title.size()) : 0;
}

namespace wce::wm::client {
// Sets the title the server keeps, cut to kMaxText units. For a window with private text an empty
// title is sent, whatever the caller passed.
bool StoreText(HWND hwnd, LPCWSTR text) {
    if (PrivateText(hwnd)) text = nullptr;  // never leaves the program
    Writer w;
    w.U32(H32(hwnd));
    std::u16string t = text ? std::u16string(text, wce::U16Len(text)) : std::u16string();
    if (t.size() > kMaxText) t.resize(kMaxText);
    w.Text(t);
    std::uint32_t ok = CallU32(Op::SetText, w);
    if (!ok) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return ok != 0;
}
}  // namespace wce::wm::client

BOOL wce::wm::KeepWindowTextPrivate(HWND hwnd, bool on) {
    {
        std::lock_guard lk(G().mu);
        auto w = Local(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (w->privateText == on) return TRUE;
        // The flag goes up before the server's copy is cleared, so a StoreText running in between
        // already sends an empty title.
        w->privateText = on;
    }
    // Done outside the lock, which StoreText takes again through PrivateText. Turning privacy off
    // sends nothing: the server's title stays empty until the text is next set.
    return on ? (StoreText(hwnd, nullptr) ? TRUE : FALSE) : TRUE;
}

// A window of this program gets WM_SETTEXT (its procedure may act on it); others are set directly.
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    bool local;
    {
        std::lock_guard lk(G().mu);
        local = Local(hwnd) != nullptr;
    }
    // The lock is released by now, since the window procedure may call back into functions that
    // take it.
    if (local) return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
    return StoreText(hwnd, text) ? TRUE : FALSE;
}

int GetClassNameW(HWND hwnd, LPWSTR name, int maxCount) {
    WinInfo info;
    if (!ServerInfo(hwnd, &info)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return CopyOut(info.cls, name, maxCount);
}

int GetDlgCtrlID(HWND hwnd) {
    WinInfo info;
    if (!Valid32(hwnd) || !GetInfo(hwnd, &info) || !info.parent) return 0;
    return static_cast<int>(info.id);
}

// Searches direct children only. This program's windows are tried first under the lock, without a
// request; the server's list is needed only when none of them matches.
HWND GetDlgItem(HWND dialog, int id) {
    {
        auto& g = G();
        std::lock_guard lk(g.mu);
        for (auto& [k, w] : g.wnds)
            if (w->parent == dialog && static_cast<int>(w->id) == id && !w->destroying) return w->hwnd;
    }
    Writer w;
    w.U32(H32(dialog));
    auto r = Call(Op::Enum, w);
    if (!r) return nullptr;
    Reader rd(r->data(), r->size());
    std::uint32_t n = 0;
    rd.U32(&n);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t h;
        if (!rd.U32(&h)) break;
        WinInfo info;
        // A child that has gone since the list was made fails GetInfo and is passed over.
        if (GetInfo(HW(h), &info) && static_cast<int>(info.id) == id) return HW(h);
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
    (void)redraw;
    std::vector<RECT> rects;
    if (region) {
        // The first call only asks for the size, the second fills the buffer. A null region skips
        // all this and sends zero rectangles, which removes the shape.
        DWORD size = GetRegionData(region, 0, nullptr);
        if (!size) return 0;
        std::vector<std::uint8_t> buf(size);
        auto* data = reinterpret_cast<RGNDATA*>(buf.data());
        if (!GetRegionData(region, size, data)) return 0;
        const RECT* r = reinterpret_cast<const RECT*>(data->Buffer);
        rects.assign(r, r + data->rdh.nCount);
        if (rects.size() > kMaxRegionRects) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    }
    Writer w;
    w.U32(H32(hwnd));
    w.U32(static_cast<std::uint32_t>(rects.size()));
    for (auto& r : rects) w.Rect(r);
    std::uint32_t ok = CallU32(Op::SetRegion, w);
    if (!ok) {
        // On this and the earlier failures the region still belongs to the caller; it is deleted
        // only after the server has accepted it.
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    {
        std::lock_guard lk(G().mu);
        // Keeps KnownGeometry right: a shaped window has to ask the server what it may draw on.
        // Changed only once the server has taken the region.
        if (auto lw = Local(hwnd)) lw->shaped = !rects.empty();
    }
    // The system owns the region from now on.
    if (region) DeleteObject(region);
    return 1;
}

int GetSystemMetrics(int index) {
    switch (index) {
        // The same 800 by 480 that MakeScreenDC maps; the two must change together.
        case SM_CXSCREEN: return 800;
        case SM_CYSCREEN: return 480;
        default: return 0;
    }
}

// ---- activation, focus, capture ----
static void QueryState(std::uint32_t* fg, std::uint32_t* focus, std::uint32_t* capture) {
    Writer w;
    auto r = Call(Op::GetState, w);
    *fg = *focus = *capture = 0;
    if (r) {
        Reader rd(r->data(), r->size());
        // Reading stops at the first missing field, and the zeros set above then stand for no
        // window.
        rd.U32(fg) && rd.U32(focus) && rd.U32(capture);
    }
}

BOOL SetForegroundWindow(HWND hwnd) {
    if (!Valid32(hwnd)) return FALSE;
    Writer w;
    w.U32(H32(hwnd));
    std::uint32_t ok = CallU32(Op::SetForeground, w);
    ServeNotifies();
    return ok ? TRUE : FALSE;
}

HWND GetForegroundWindow() {
    std::uint32_t fg, focus, capture;
    QueryState(&fg, &focus, &capture);
    return HW(fg);
}

// There is no active window per thread here: this is the foreground window, which may belong to
// another program.
HWND GetActiveWindow() { return GetForegroundWindow(); }

HWND SetActiveWindow(HWND hwnd) {
    // Read before the change, as afterwards the answer would be the new window.
    HWND old = GetForegroundWindow();
    return SetForegroundWindow(hwnd) ? old : nullptr;
}

HWND SetFocus(HWND hwnd) {
    // Null is let through to the server as a request for no focus; only handles too wide to send
    // are refused.
    if (hwnd && !Valid32(hwnd)) return nullptr;
    Writer w;
    w.U32(H32(hwnd));
    auto r = Call(Op::SetFocus, w);
    std::uint32_t ok = 0, prev = 0;
    if (r) {
        Reader rd(r->data(), r->size());
        rd.U32(&ok) && rd.U32(&prev);
    }
    ServeNotifies();
    // Null is also returned when nothing had the focus before, so the last error is set only for a
    // real failure.
    if (!ok) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return HW(prev);
}

HWND GetFocus() {
    std::uint32_t fg, focus, capture;
    QueryState(&fg, &focus, &capture);
    return HW(focus);
}

HWND SetCapture(HWND hwnd) {
    Writer w;
    w.U32(H32(hwnd));
    HWND prev = HW(CallU32(Op::SetCapture, w));
    ServeNotifies();
    return prev;
}

BOOL ReleaseCapture() {
    Writer w;
    // Window 0 ends the capture, using the same request as SetCapture.
    w.U32(0);
    CallU32(Op::SetCapture, w);
    ServeNotifies();
    return TRUE;
}

HWND GetCapture() {
    std::uint32_t fg, focus, capture;
    QueryState(&fg, &focus, &capture);
    return HW(capture);
}

// ---- rectangles ----
BOOL SetRect(LPRECT rc, int left, int top, int right, int bottom) {
    if (!rc) return FALSE;
    *rc = RECT{left, top, right, bottom};
    return TRUE;
}
BOOL SetRectEmpty(LPRECT rc) { return SetRect(rc, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT dst, const RECT* src) {
    if (!dst || !src) return FALSE;
    *dst = *src;
    return TRUE;
}
// A null or inverted rectangle counts as empty, as does one of zero width or height.
BOOL IsRectEmpty(const RECT* rc) { return !rc || rc->right <= rc->left || rc->bottom <= rc->top; }
BOOL PtInRect(const RECT* rc, POINT pt) {
    // The right and bottom edges lie outside: (0, 0)-(10, 10) holds (9, 9) but not (10, 10).
    return rc && pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom;
}
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    // Built apart from dst, so dst may be a or b. Rectangles that only touch do not meet: (0,
    // 0)-(10, 10) and (10, 0)-(20, 10) give left 10, right 10, which is empty.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right), std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *dst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *dst = r;
    return TRUE;
}
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return FALSE;
    // An empty side is left out, so a union can be gathered from a zero rectangle, as MakeWindowDC
    // does, without stretching it to the origin.
    if (IsRectEmpty(a)) *dst = *b;
    else if (IsRectEmpty(b)) *dst = *a;
    else *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    return !IsRectEmpty(dst);
}
BOOL OffsetRect(LPRECT rc, int dx, int dy) {
    if (!rc) return FALSE;
    rc->left += dx;
    rc->right += dx;
    rc->top += dy;
    rc->bottom += dy;
    return TRUE;
}
// Negative amounts shrink and may invert the rectangle: (0, 0)-(10, 10) by -6 gets left 6 and
// right 4, which IsRectEmpty reports as empty.
BOOL InflateRect(LPRECT rc, int dx, int dy) {
    if (!rc) return FALSE;
    rc->left -= dx;
    rc->right += dx;
    rc->top -= dy;
    rc->bottom += dy;
    return TRUE;
}
// Compares edges, not areas: two empty rectangles at different places differ, and null equals
// nothing, not even another null.
BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// The input panel window: an on-screen keyboard docked at the bottom of the screen that never takes
// the focus, typing into an edit box with WM_CHAR and composing Hangul as it goes.
#include "platform/afx/vxsip/panel.h"

#include <algorithm>
#include <mutex>

#include "platform/afx/afxdefs.h"
#include "platform/afx/vxsip/hangul.h"

namespace vxsip {

namespace {

// Keeps one on-screen keyboard window and turns taps on it into WM_CHAR messages for an edit box.
// A show call creates or reuses the window and records the target. A press and release on the same
// key then reaches Press, which types through Type, switches the layout, or hides the panel and
// posts the closing message. All shared state sits in one Panel behind its mutex. The lock is
// dropped before windows are created, moved or sent messages, because such calls can re-enter
// PanelProc, which takes the same non-recursive mutex.
struct Panel {
    std::mutex mu;
    HWND hwnd = nullptr;
    bool shown = false;
    bool focusMode = false;  // typing into the focused window (the system call) or into owner/id
    HWND owner = nullptr;
    UINT id = 0;
    HWND listener = nullptr;  // a window that also gets the closing message
    Mode mode;
    std::vector<Key> keys = Layout(Mode{});
    // Index into keys of the key held down, or -1 for none.
    int pressed = -1;
    HangulComposer composer;
    HWND composedIn = nullptr;  // the box and caret right after the last typing
    DWORD caretAfter = 0;
};

Panel& P() {
    static Panel* p = new Panel;  // outlives every window of the program
    return *p;
}

LRESULT CALLBACK PanelProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

// Registers the class at most once: the static's initialiser runs a single time, and a failure is
// remembered as well, so later calls do not retry.
bool RegisterPanelClass() {
    static const bool ok = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = PanelProc;
        wc.lpszClassName = kPanelClass;
        WNDCLASSW existing{};
        // Registration also fails when the class already exists, so finding it by name counts as
        // success.
        return ::RegisterClassW(&wc) != 0 || ::GetClassInfoW(nullptr, kPanelClass, &existing) != FALSE;
    }();
    return ok;
}

RECT PanelRect() {
    int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    if (cx <= 0) cx = 800;
    if (cy <= 0) cy = 480;
    // Centres the panel: 800 wide on a 1024 screen gives x = 112. On a screen narrower than the
    // panel the clamp keeps the left edge visible.
    int x = std::max(0, (cx - kPanelWidth) / 2);
    return RECT{x, cy - kPanelHeight, x + kPanelWidth, cy};
}

// The panel window, created on the calling thread when there is none yet.
HWND EnsureWindow() {
    HWND h;
    {
        std::lock_guard lk(P().mu);
        h = P().hwnd;
    }
    if (h && ::IsWindow(h)) return h;
    if (!RegisterPanelClass()) return nullptr;
    RECT rc = PanelRect();
    // WS_EX_NOACTIVATE keeps a tap from taking the focus away from the edit box. The window starts
    // hidden, since WS_VISIBLE is not given; ShowWindowFor makes it visible.
    h = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kPanelClass, kPanelTitle, WS_POPUP, rc.left, rc.top,
                          rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr, nullptr, nullptr);
    if (!h) return nullptr;
    std::lock_guard lk(P().mu);
    P().hwnd = h;
    return h;
}

BOOL ShowWindowFor(bool focusMode, HWND owner, UINT id) {
    HWND h = EnsureWindow();
    if (!h) return FALSE;
    {
        std::lock_guard lk(P().mu);
        Panel& p = P();
        // Showing again for the same target keeps the syllable in progress; a new target or a
        // hidden panel ends it.
        if (!p.shown || p.focusMode != focusMode || p.owner != owner || p.id != id) p.composer.Commit();
        p.focusMode = focusMode;
        p.owner = owner;
        p.id = id;
        p.shown = true;
        p.pressed = -1;
        // Shift and symbols start off at each show, while the chosen language carries over.
        p.mode.shift = p.mode.symbols = false;
        p.keys = Layout(p.mode);
    }
    // Worked out again at each show, so the panel follows a screen size that changed after the
    // window was created.
    RECT rc = PanelRect();
    ::SetWindowPos(h, HWND_TOPMOST, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                   SWP_NOACTIVATE | SWP_SHOWWINDOW);
    ::InvalidateRect(h, nullptr, FALSE);
    return TRUE;
}

// Hides the window but keeps it, with its target and language, for the next show. With no window
// yet, only the state is reset.
void HideWindow() {
    HWND h;
    {
        std::lock_guard lk(P().mu);
        Panel& p = P();
        p.shown = false;
        p.pressed = -1;
        p.composer.Commit();
        h = p.hwnd;
    }
    if (!h) return;
    // A key may still be held down, so the capture is given up before the window disappears.
    if (::GetCapture() == h) ::ReleaseCapture();
    ::ShowWindow(h, SW_HIDE);
}

// The box the keys go to now.
HWND TargetBox() {
    bool focusMode;
    HWND owner;
    UINT id;
    {
        std::lock_guard lk(P().mu);
        focusMode = P().focusMode;
        owner = P().owner;
        id = P().id;
    }
    if (focusMode) {
        return ::GetFocus();
    }
    // Looked up by id at each key, so a box created anew under the same id is found. A missing one
    // gives null, and Type then only ends the syllable.
    return owner ? ::GetDlgItem(owner, static_cast<int>(id)) : nullptr;
}

// Equal ends of the selection are a bare caret. A window that does not answer EM_GETSEL leaves
// both at 0 and counts as a caret at 0.
DWORD Caret(HWND box) {
    DWORD a = 0, b = 0;
    ::SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return a == b ? a : 0xFFFFFFFF;  // a selection: nothing may be composed over it
}

// Types one key's result into the box: backspaces, then characters, each a WM_CHAR the box (and
// a procedure that replaced the box's) handles as typing, with its EN_CHANGE.
template <typename Step>
void Type(HWND box, Step step) {
    // With nowhere to type the key is dropped before step runs, so the composer never holds a
    // character that was not sent.
    if (!box || !::IsWindow(box)) {
        std::lock_guard lk(P().mu);
        P().composer.Commit();
        return;
    }
    const DWORD caret = Caret(box);
    TextEdit e;
    {
        std::lock_guard lk(P().mu);
        Panel& p = P();
        // The caret moved, the text was replaced or another box took over: the syllable on show
        // is no longer ours to rewrite.
        if (p.composer.Composing() && (p.composedIn != box || p.caretAfter != caret)) p.composer.Commit();
        // Only computes the edit: ㄴ after 가 gives erase 1 and insert 간. The messages go out after
        // the lock is released.
        e = step(p.composer);
    }
    const auto before = static_cast<long>(::SendMessageW(box, WM_GETTEXTLENGTH, 0, 0));
    for (int i = 0; i < e.erase; ++i) ::SendMessageW(box, WM_CHAR, VK_BACK, 1);
    for (char16_t c : e.insert) ::SendMessageW(box, WM_CHAR, c, 1);
    const auto after = static_cast<long>(::SendMessageW(box, WM_GETTEXTLENGTH, 0, 0));
    // The length the box should now have. "ab가" with 가 replaced by 가나 should be 3 - 1 + 2 = 4; a
    // box limited to 3 stays at 3, so the syllable is committed and the next jamo cannot overwrite
    // 가. A backspace in an empty box expects 0, not -1.
    const long expected = std::max(0L, before - e.erase) + static_cast<long>(e.insert.size());
    const DWORD caretNow = Caret(box);
    std::lock_guard lk(P().mu);
    Panel& p = P();
    // A box that refused a character (full, digits only) holds no syllable in progress.
    if (after != expected) p.composer.Commit();
    p.composedIn = box;
    p.caretAfter = caretNow;
}

// Reached only from the panel's closing key; hiding by a call posts nothing. The panel is hidden
// first, so it is gone by the time a window handles the message.
void Announce() {
    HWND owner, listener;
    UINT id;
    bool focusMode;
    {
        std::lock_guard lk(P().mu);
        owner = P().owner;
        id = P().id;
        focusMode = P().focusMode;
        listener = P().listener;
    }
    HideWindow();
    const UINT msg = ::RegisterWindowMessageW(kHideMessageName);
    // Focus mode stores no owner, so the message goes to the focused box's parent with the box's
    // control id, or to the focused window itself when it has no parent.
    if (focusMode) {
        HWND box = ::GetFocus();
        id = box ? static_cast<UINT>(::GetDlgCtrlID(box)) : 0;
        owner = box ? ::GetParent(box) : nullptr;
        if (!owner) owner = box;
    }
    if (owner && ::IsWindow(owner)) ::PostMessageW(owner, msg, id, 0);
    // A listener that is also the owner is skipped, so it gets the message once.
    if (listener && listener != owner && ::IsWindow(listener)) ::PostMessageW(listener, msg, id, 0);
}

void Press(const Key& key) {
    HWND h;
    {
        std::lock_guard lk(P().mu);
        h = P().hwnd;
    }
    switch (key.kind) {
        case KeyKind::Char:
            Type(TargetBox(), [&](HangulComposer& c) { return c.Feed(key.ch); });
            {
                std::lock_guard lk(P().mu);
                Panel& p = P();
                if (!p.mode.shift) return;
                p.mode.shift = false;  // shift holds for one character
                p.keys = Layout(p.mode);
            }
            break;
        case KeyKind::Back: Type(TargetBox(), [](HangulComposer& c) { return c.Back(); }); return;
        case KeyKind::Done: Announce(); return;
        case KeyKind::Shift:
        case KeyKind::Language:
        case KeyKind::Symbols: {
            std::lock_guard lk(P().mu);
            Panel& p = P();
            if (key.kind == KeyKind::Shift) {
                // Shift does not commit, so a shifted consonant can still join the syllable on
                // show.
                p.mode.shift = !p.mode.shift;
            } else {
                p.composer.Commit();
                if (key.kind == KeyKind::Language) {
                    p.mode.hangul = !p.mode.hangul;
                    p.mode.symbols = false;
                } else {
                    p.mode.symbols = !p.mode.symbols;
                }
                p.mode.shift = false;
            }
            p.keys = Layout(p.mode);
            break;
        }
    }
    ::InvalidateRect(h, nullptr, FALSE);
}

void Paint(HWND h) {
    std::vector<Key> keys;
    int pressed;
    bool shift;
    {
        std::lock_guard lk(P().mu);
        keys = P().keys;
        pressed = P().pressed;
        shift = P().mode.shift;
    }
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint validate the update region; without them WM_PAINT would keep coming.
    HDC dc = ::BeginPaint(h, &ps);
    RECT all{0, 0, kPanelWidth, kPanelHeight};
    HBRUSH back = ::CreateSolidBrush(RGB(0x20, 0x24, 0x2A));
    HBRUSH face = ::CreateSolidBrush(RGB(0x4A, 0x50, 0x5A));
    HBRUSH control = ::CreateSolidBrush(RGB(0x34, 0x3A, 0x44));
    HBRUSH lit = ::CreateSolidBrush(RGB(0x1E, 0x8C, 0xE6));
    ::FillRect(dc, &all, back);
    HFONT font = ::CreateFontW(24, 0, 0, 0, FW_BOLD, 0, 0, 0, HANGUL_CHARSET, 0, 0, 0, 0, u"NanumGothic");
    // Kept to be selected back later, because a font must not be deleted while a device context
    // still holds it.
    HGDIOBJ oldFont = ::SelectObject(dc, font);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const Key& k = keys[i];
        RECT rc = k.rc;
        ::InflateRect(&rc, -3, -3);
        bool on = static_cast<int>(i) == pressed || (k.kind == KeyKind::Shift && shift);
        ::FillRect(dc, &rc, on ? lit : (k.kind == KeyKind::Char && k.ch != u' ' ? face : control));
        ::DrawTextW(dc, k.label.c_str(), static_cast<int>(k.label.size()), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    ::SelectObject(dc, oldFont);
    ::DeleteObject(font);
    for (HBRUSH b : {back, face, control, lit}) ::DeleteObject(b);
    ::EndPaint(h, &ps);
}

POINT PointOf(LPARAM lp) {
    // The casts keep the sign: with the mouse captured, a release left of the panel can arrive as
    // 0xFFFB, which must read as -5 and not 65531.
    return POINT{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))};
}

LRESULT CALLBACK PanelProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT: Paint(h); return 0;
        // Nonzero tells the system the background is done; Paint fills it, which avoids flicker.
        case WM_ERASEBKGND: return 1;
        case WM_LBUTTONDOWN: {
            {
                std::lock_guard lk(P().mu);
                Panel& p = P();
                const Key* k = KeyAt(p.keys, PointOf(lp));
                p.pressed = k ? static_cast<int>(k - p.keys.data()) : -1;
            }
            ::SetCapture(h);
            ::InvalidateRect(h, nullptr, FALSE);
            return 0;
        }
        case WM_LBUTTONUP: {
            if (::GetCapture() == h) ::ReleaseCapture();
            Key key;
            bool hit = false;
            {
                std::lock_guard lk(P().mu);
                Panel& p = P();
                const Key* k = KeyAt(p.keys, PointOf(lp));
                // The key counts only when press and release hit the same one, so sliding off
                // cancels it.
                hit = k && p.pressed == static_cast<int>(k - p.keys.data());
                // Copied, because Press may replace p.keys and a pointer into the old vector would
                // dangle.
                if (hit) key = *k;
                p.pressed = -1;
            }
            if (hit) Press(key);
            ::InvalidateRect(h, nullptr, FALSE);
            return 0;
        }
        case WM_DESTROY: {
            std::lock_guard lk(P().mu);
            // Only the window on record resets the state, so the end of an earlier one cannot wipe
            // out its successor.
            if (P().hwnd == h) {
                P().hwnd = nullptr;
                P().shown = false;
                P().composer.Commit();
            }
            return 0;
        }
        default: return ::DefWindowProcW(h, msg, wp, lp);
    }
}

}  // namespace

BOOL ShowForControl(HWND owner, UINT id) {
    if (!owner || !::IsWindow(owner)) {
        ::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!::GetDlgItem(owner, static_cast<int>(id))) {
        ::SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
        return FALSE;
    }
    return ShowWindowFor(false, owner, id);
}

BOOL ShowForFocus() { return ShowWindowFor(true, nullptr, 0); }

void HideForControl(HWND owner, UINT id) {
    bool ours;
    {
        std::lock_guard lk(P().mu);
        Panel& p = P();
        // An exact match is needed, so a late hide for one box leaves a panel already shown for
        // another alone.
        ours = p.shown && !p.focusMode && p.owner == owner && p.id == id;
    }
    if (ours) HideWindow();
}

void Hide() { HideWindow(); }

BOOL Acknowledge(HWND owner) {
    if (!owner || !::IsWindow(owner)) {
        ::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    bool ours;
    {
        std::lock_guard lk(P().mu);
        Panel& p = P();
        // One listener is kept, the latest, and it is set even when the panel is not shown for
        // this window.
        p.listener = owner;
        ours = p.shown && !p.focusMode && p.owner == owner;
    }
    if (ours) HideWindow();
    return TRUE;
}

HWND PanelWindow() {
    std::lock_guard lk(P().mu);
    return P().hwnd;
}

Mode CurrentMode() {
    std::lock_guard lk(P().mu);
    return P().mode;
}

}  // namespace vxsip

// The window server's activation, keyboard focus, capture and input routing (touch, keys, hot keys).
#include <algorithm>

#include "platform/windowing/control.h"
#include "platform/windowing/server/state.h"
#include "platform/windowing/winuser.h"

namespace wce::wm::server {

namespace {
std::int64_t PackPoint(int x, int y) {
    return static_cast<std::int64_t>(static_cast<std::uint32_t>((x & 0xFFFF) | ((y & 0xFFFF) << 16)));
}
}  // namespace

bool Server::CanActivate(const Window& w) {
    return !w.parent && !(w.exStyle & WS_EX_NOACTIVATE) && !(w.style & WS_DISABLED);
}

void Server::Activate(std::uint32_t hwnd, std::uint32_t how, bool raise) {
    Window* w = Find(hwnd);
    if (!w) return;
    if (raise) RaiseTopLevel(*w);
    DamageWindow(*w);
    if (w->owner)
        if (Window* o = Find(w->owner)) o->lastPopup = w->hwnd;
    if (foreground_ == hwnd) return;
    std::uint32_t old = foreground_;
    foreground_ = hwnd;
    if (old && Find(old)) Notify(old, WM_ACTIVATE, WA_INACTIVE, static_cast<std::int64_t>(hwnd));
    Notify(hwnd, WM_ACTIVATE, how, static_cast<std::int64_t>(old));
}

// After the foreground window went away or was hidden: activate the next visible window that can
// be activated (its owner first), or none.
void Server::ActivateNext(std::uint32_t except) {
    Window* gone = Find(except);
    std::uint32_t next = 0;
    if (gone && gone->owner) {
        Window* o = Find(gone->owner);
        if (o && (o->style & WS_VISIBLE) && CanActivate(*o)) next = o->hwnd;
    }
    if (!next)
        for (std::uint32_t h : top_) {
            Window* w = Find(h);
            if (h != except && w && (w->style & WS_VISIBLE) && CanActivate(*w)) {
                next = h;
                break;
            }
        }
    if (foreground_ == except) foreground_ = 0;
    if (next) Activate(next, WA_ACTIVE);
}

bool Server::SetFocusTo(std::uint32_t hwnd) {
    if (hwnd) {
        Window* w = Find(hwnd);
        Window* top = TopOf(hwnd);
        if (!w || !top || (top->exStyle & WS_EX_NOACTIVATE)) return false;
        // A disabled window, or one inside a disabled window (an owner under its modal box), does
        // not take the focus: the box keeps it whatever the program behind asks.
        for (Window* a = w; a; a = a->parent ? Find(a->parent) : nullptr)
            if (a->style & WS_DISABLED) return false;
    }
    if (hwnd == focus_) return true;
    std::uint32_t old = focus_;
    focus_ = hwnd;
    if (Window* w = Find(hwnd)) focusOf_[w->pid] = hwnd;
    if (old && Find(old)) Notify(old, WM_KILLFOCUS, hwnd, 0);
    if (hwnd) Notify(hwnd, WM_SETFOCUS, old, 0);
    return true;
}

// Keys go to the program in front: to its focus window. A program behind (a resident one running
// hidden) may focus a window of its own, as its own program's focus, but that takes no keys from the
// one in front, whose last focus inside the foreground window keeps them (or the foreground window
// itself).
std::uint32_t Server::KeyTarget() {
    Window* fg = Find(foreground_);
    Window* focus = Find(focus_);
    if (focus && (!fg || focus->pid == fg->pid)) return focus_;
    if (!fg) return 0;
    if (auto it = focusOf_.find(fg->pid); it != focusOf_.end())
        if (Window* own = TopOf(it->second); own && own->hwnd == foreground_) return it->second;
    return foreground_;
}

void Server::Forget(std::uint32_t hwnd) {
    if (capture_ == hwnd) capture_ = 0;
    if (focus_ == hwnd) focus_ = 0;
    for (auto it = focusOf_.begin(); it != focusOf_.end();) it = it->second == hwnd ? focusOf_.erase(it) : std::next(it);
    if (lastDownHwnd_ == hwnd) lastDownHwnd_ = 0;
    hotKeys_.erase(std::remove_if(hotKeys_.begin(), hotKeys_.end(), [&](const HotKey& k) { return k.hwnd == hwnd; }),
                   hotKeys_.end());
}

// Input comes from the system (sender id 0); while the display is off it is dropped.
void Server::Input(std::uint32_t kind, int x, int y, std::uint32_t vk) {
    if (!displayOn_) return;
    switch (kind) {
        case TouchDown: Touch(WM_LBUTTONDOWN, x, y); break;
        case TouchMove: Touch(WM_MOUSEMOVE, x, y); break;
        case TouchUp: Touch(WM_LBUTTONUP, x, y); break;
        case KeyDown: Key(true, vk); break;
        case KeyUp: Key(false, vk); break;
        default: break;
    }
}

void Server::Touch(std::uint32_t msg, int x, int y) {
    cursorPos_ = POINT{x, y};
    compositor_.MoveCursor(cursorPos_);
    if (cursor_) Damage(RECT{0, 0, display::kScreenWidth, display::kScreenHeight});
    std::uint32_t target = capture_ ? capture_ : HitTest(x, y);
    Window* w = Find(target);
    if (!w) return;
    if (msg == WM_LBUTTONDOWN) {
        Window* top = TopOf(target);
        if (top && top->hwnd != foreground_ && CanActivate(*top)) Activate(top->hwnd, WA_CLICKACTIVE);
        std::uint64_t now = NowMs();
        if ((w->classStyle & CS_DBLCLKS) && lastDownHwnd_ == target && now - lastDownMs_ <= kDoubleClickMs &&
            std::abs(x - lastDownPt_.x) <= kDoubleClickDist && std::abs(y - lastDownPt_.y) <= kDoubleClickDist) {
            msg = WM_LBUTTONDBLCLK;
            lastDownHwnd_ = 0;
        } else {
            lastDownHwnd_ = target;
            lastDownMs_ = now;
            lastDownPt_ = POINT{x, y};
        }
    }
    // A disabled window (or one inside a disabled window, as under a modal box) gets no input.
    for (Window* a = w; a; a = a->parent ? Find(a->parent) : nullptr)
        if (a->style & WS_DISABLED) return;
    std::uint64_t wp = msg == WM_LBUTTONUP ? 0 : MK_LBUTTON;
    const std::int64_t at = PackPoint(x - w->rect.left, y - w->rect.top);
    if (Window* t = Find(target)) PostOne(*t, msg, wp, at, nullptr);
}

void Server::Key(bool down, std::uint32_t vk) {
    vk &= 0xFF;
    bool wasDown = keysDown_.count(vk) != 0;
    if (down) keysDown_.insert(vk);
    else keysDown_.erase(vk);
    std::uint32_t mods = 0;
    if (keysDown_.count(VK_MENU)) mods |= MOD_ALT;
    if (keysDown_.count(VK_CONTROL)) mods |= MOD_CONTROL;
    if (keysDown_.count(VK_SHIFT)) mods |= MOD_SHIFT;
    if (keysDown_.count(VK_LWIN)) mods |= MOD_WIN;
    for (const HotKey& k : hotKeys_) {
        if (k.vk != vk || (k.mods & kHotKeyMatchMods) != mods) continue;
        bool onUp = (k.mods & MOD_KEYUP) != 0;
        // A hot key takes both edges of its key; it fires on the edge it asks for.
        if (down != onUp) {
            std::int64_t lp = static_cast<std::int64_t>((k.mods & 0xFFFF) | (vk << 16));
            if (Window* hw = Find(k.hwnd))
                PostOne(*hw, WM_HOTKEY, static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.id)), lp, nullptr);
        }
        return;
    }
    std::uint32_t target = KeyTarget();
    if (!target || !Find(target)) return;
    std::uint32_t lp = 1;
    if (down ? wasDown : true) lp |= 1u << 30;
    if (!down) lp |= 1u << 31;
    PostOne(*Find(target), down ? WM_KEYDOWN : WM_KEYUP, vk, static_cast<std::int64_t>(lp), nullptr);
}

}  // namespace wce::wm::server

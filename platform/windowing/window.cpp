// Window classes, creation and destruction, the default procedure and window longs.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "platform/core/utf.h"
#include "platform/windowing/client.h"

using namespace wce::wm;
using namespace wce::wm::client;

namespace {

// Only A to Z are folded, so class names that differ in the case of any other letter stay
// distinct.
std::u16string Lower(LPCWSTR s) {
    std::u16string o(s, wce::U16Len(s));
    for (auto& c : o)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return o;
}

// Builds the key for g.classes, so registering, looking up and unregistering must all go through
// it. An integer name becomes "#" and its decimal value, 100 giving "#100", and a string is folded
// to lower case. The string "#100" therefore names the same class as the integer 100.
std::u16string ClassKey(LPCWSTR name) {
    if (IS_INTRESOURCE(name)) {
        std::u16string key = u"#";
        key += wce::FromUtf8(std::to_string(reinterpret_cast<std::uintptr_t>(name)));
        return key;
    }
    return Lower(name);
}

// Serves the notifications the server queued for this thread during a call (focus, activation,
// size), so that they are handled before the call returns, as on the device.
void ServeNotifies() {
    // This takes the lock itself, so callers come here with it released.
    auto& g = G();
    std::unique_lock lk(g.mu);
    ServeSent(lk, QueueOf(GetCurrentThreadId()), true);
}

}  // namespace

namespace wce::wm::client {

// The caller holds G().mu. A handle that is not in the table is ignored, so dropping a window
// twice does no harm.
void DropWindowLocked(HWND h) {
    auto& g = G();
    auto it = g.wnds.find(reinterpret_cast<std::uintptr_t>(h));
    if (it == g.wnds.end()) return;
    // This copy keeps the record alive after the erase, as its surfaces are still to be released
    // below.
    auto w = it->second;
    g.wnds.erase(it);
    g.destroyed.insert(H32(h));  // a later post to it fails, as handles are never reused
    for (auto& [tid, q] : g.threads)
        q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == h; }),
                        q->timers.end());
    // A pixel takes two bytes, so an 800 by 480 surface unmaps 768000 bytes. The cast comes first
    // so that the product is worked out in size_t. The mapping and the descriptor are released
    // separately, since either may be absent.
    auto unmap = [](SurfaceMap& s) {
        if (s.pixels) ::munmap(s.pixels, static_cast<std::size_t>(s.width) * s.height * 2);
        if (s.fd >= 0) ::close(s.fd);
    };
    unmap(w->surface);
    for (auto& s : w->oldSurfaces) unmap(s);
}

// Walks breadth first through parent and owner links, with the caller holding G().mu. If A has the
// child B and B owns C, starting at A gives B, then C. The starting window is left out, and the
// search of the result keeps a window from being listed twice, which also ends the walk if links
// form a loop.
std::vector<std::shared_ptr<LocalWnd>> LocalDescendants(HWND h) {
    std::vector<std::shared_ptr<LocalWnd>> out;
    std::vector<HWND> frontier{h};
    while (!frontier.empty()) {
        HWND cur = frontier.front();
        frontier.erase(frontier.begin());
        for (auto& [k, w] : G().wnds)
            if ((w->parent == cur || w->owner == cur) && w->hwnd != h &&
                std::find(out.begin(), out.end(), w) == out.end()) {
                out.push_back(w);
                frontier.push_back(w->hwnd);
            }
    }
    return out;
}

}  // namespace wce::wm::client

ATOM RegisterClassW(const WNDCLASSW* wc) {
    // An integer name is not a readable pointer, so IS_INTRESOURCE is tested before the first
    // character is read. A negative cbWndExtra has to be refused here because CreateWindowExW
    // casts it to size_t to size the extra bytes.
    if (!wc || !wc->lpszClassName || (!IS_INTRESOURCE(wc->lpszClassName) && !*wc->lpszClassName) ||
        wc->cbWndExtra < 0 || wc->cbWndExtra > 4096) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& g = G();
    std::lock_guard lk(g.mu);
    std::u16string key = ClassKey(wc->lpszClassName);
    if (g.classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_shared<Class>();
    // The structure is copied with the caller's pointers in it, and these may not outlive the
    // call. The class name is therefore pointed at the class's own string, which must not change
    // afterwards, and the menu name is cleared.
    c->wc = *wc;
    c->name = IS_INTRESOURCE(wc->lpszClassName) ? key : std::u16string(wc->lpszClassName, wce::U16Len(wc->lpszClassName));
    c->wc.lpszClassName = c->name.c_str();
    c->wc.lpszMenuName = nullptr;
    g.classes[key] = c;
    // The counter is only touched under the lock taken above. The first class gets 0xC100, the
    // next 0xC101.
    static ATOM next = 0xC100;
    return next++;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    if (!className) return FALSE;
    auto& g = G();
    std::lock_guard lk(g.mu);
    auto it = g.classes.find(ClassKey(className));
    if (it == g.classes.end()) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // Windows already made from the class keep working, as each holds its own shared reference to
    // it.
    g.classes.erase(it);
    return TRUE;
}

// The copy handed out has a null menu name, and its lpszClassName points into the registered
// class, not into memory owned by the caller.
BOOL GetClassInfoW(HINSTANCE, LPCWSTR className, LPWNDCLASSW out) {
    if (!className || !out) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto& g = G();
    std::lock_guard lk(g.mu);
    auto it = g.classes.find(ClassKey(className));
    if (it == g.classes.end()) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *out = it->second->wc;
    return TRUE;
}

// The server makes the window first, then a local record is entered, and only then does the
// procedure get WM_CREATE and WM_SIZE. Its handlers may destroy the window, so the handle is
// checked again between steps and null is returned if it is gone.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    // The shared reference keeps the class usable after the lock is released, even if another
    // thread unregisters it meanwhile.
    std::shared_ptr<Class> cls;
    {
        auto& g = G();
        std::lock_guard lk(g.mu);
        if (className) {
            auto it = g.classes.find(ClassKey(className));
            if (it != g.classes.end()) cls = it->second;
        }
    }
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    if ((style & WS_CHILD) && !parent) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A default x discards the given y as well, and a default width discards the given height.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
        width = 800;
        height = 480;
    }
    width = std::max(0, width);
    height = std::max(0, height);
    std::u16string title = windowName ? std::u16string(windowName, wce::U16Len(windowName)) : std::u16string();
    if (title.size() > kMaxText) title.resize(kMaxText);
    // A visible window shows once WM_CREATE has made its contents (its controls among them): the
    // server has it hidden until then.
    const DWORD shown = style & WS_VISIBLE;
    Writer w;
    w.U32(H32(parent));
    w.U32(0);
    w.U32(style & ~WS_VISIBLE);
    w.U32(exStyle);
    // Far edges past the coordinate range are kept at its end: the server refuses such a window.
    auto edge = [](int from, int size) {
        return static_cast<LONG>(std::min<std::int64_t>(std::int64_t{from} + size, std::numeric_limits<LONG>::max()));
    };
    w.Rect(RECT{x, y, edge(x, width), edge(y, height)});
    // For a child window the menu argument carries its control id; for others zero is sent.
    w.U32((style & WS_CHILD) ? static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(menu)) : 0);
    w.U32(cls->wc.style);
    w.U32(GetCurrentThreadId());
    w.Text(cls->name);
    w.Text(title);
    GiveInbox();  // other programs' sends to the window come to its thread's inbox
    // Both ways out of the server call below must reach EndCreate with the lock held. On success
    // that comes after the record is in g.wnds.
    BeginCreate();
    auto r = Call(Op::Create, w);
    Reader rd(r ? r->data() : nullptr, r ? r->size() : 0);
    std::uint32_t hwnd = 0, par = 0, own = 0;
    RECT rc{};
    const bool parsed = r && rd.U32(&hwnd) && rd.U32(&par) && rd.U32(&own) && rd.Rect(&rc);
    // No reply gives ERROR_NOT_READY. A reply with handle 0 and second field 5 gives error 5, and
    // a malformed one, or one with 0 there, gives ERROR_INVALID_WINDOW_HANDLE.
    if (!parsed || !hwnd) {
        std::unique_lock lk(G().mu);
        EndCreate(lk);
        // With no handle, the second field says why the server refused the window.
        SetLastError(!r ? ERROR_NOT_READY : parsed && par ? par : ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    HWND h = HW(hwnd);
    if (g_createAnsweredHookForTests) g_createAnsweredHookForTests(h);
    {
        auto& g = G();
        std::unique_lock lk(g.mu);
        auto lw = std::make_shared<LocalWnd>();
        lw->hwnd = h;
        lw->tid = GetCurrentThreadId();
        lw->proc = cls->wc.lpfnWndProc;
        lw->cls = cls;
        // WS_VISIBLE is left out because the window is still hidden. WS_CHILD is dropped too when
        // the server reports no parent.
        lw->style = style & ~static_cast<DWORD>((par ? 0 : WS_CHILD) | WS_VISIBLE);
        lw->exStyle = exStyle;
        lw->id = (style & WS_CHILD) ? static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(menu)) : 0;
        // Parent and owner are taken from the server's answer, not from the argument.
        lw->parent = HW(par);
        lw->owner = HW(own);
        lw->rect = rc;
        lw->extra.assign(static_cast<std::size_t>(cls->wc.cbWndExtra), 0);
        g.wnds[reinterpret_cast<std::uintptr_t>(h)] = lw;
        QueueOf(lw->tid);
        EndCreate(lk);
    }
    // The procedure sees the style as the caller gave it, WS_VISIBLE included, but the position
    // and size after defaults and clamping.
    CREATESTRUCTW cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                     windowName, cls->name.c_str(), exStyle};
    // The procedure runs without the lock, as it may call back into these functions. Returning -1
    // refuses the window, which then also gets WM_DESTROY. The error is set after DestroyWindow so
    // that nothing in there replaces it.
    if (CallProc(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (!IsWindow(h)) return nullptr;
    // The size comes from the server's rectangle, width in the low word: 800 by 480 is sent as
    // 0x01E00320.
    CallProc(h, WM_SIZE, SIZE_RESTORED, MAKELONG(rc.right - rc.left, rc.bottom - rc.top));
    {
        auto& g = G();
        std::lock_guard lk(g.mu);
        // The record is looked up afresh, since the WM_SIZE handler may have destroyed the window.
        if (auto lw = Local(h)) InvalidateLocked(*lw, nullptr, true);
    }
    if (shown) {
        ShowWindow(h, SW_SHOWNA);
        if (!IsWindow(h)) return nullptr;
    }
    if (shown && !par && !(exStyle & WS_EX_NOACTIVATE)) {
        Writer a;
        a.U32(hwnd);
        Call(Op::SetForeground, a);
        ServeNotifies();
    }
    return h;
}

// The whole tree is marked under the lock, the procedures are called without it, and the records
// go last. A handler that destroys the same window again finds the mark and gets TRUE at once, so
// WM_DESTROY is not repeated.
BOOL DestroyWindow(HWND hwnd) {
    std::vector<std::shared_ptr<LocalWnd>> tree;
    bool mine = false;
    {
        auto& g = G();
        std::lock_guard lk(g.mu);
        if (auto w = Local(hwnd)) {
            mine = true;
            if (w->destroying) return TRUE;
            w->destroying = true;
            tree.push_back(w);
            for (auto& d : LocalDescendants(hwnd)) {
                // A descendant already marked belongs to a DestroyWindow call still in progress,
                // which finishes it.
                if (d->destroying) continue;
                d->destroying = true;
                tree.push_back(d);
            }
        }
    }
    if (!mine) {
        // Another program's window is never destroyed from here (asked without the lock held: the
        // question goes to the server).
        SetLastError(IsWindow(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The window first, then what it holds and owns; each still exists during its WM_DESTROY.
    for (auto& w : tree) {
        WNDPROC proc = w->proc;
        if (proc) proc(w->hwnd, WM_DESTROY, 0, 0);
    }
    Writer wr;
    // Only the top window is named to the server, while the local records are dropped one by one
    // below.
    wr.U32(H32(hwnd));
    Call(Op::Destroy, wr);
    {
        auto& g = G();
        std::lock_guard lk(g.mu);
        for (auto& w : tree) DropWindowLocked(w->hwnd);
    }
    ServeNotifies();
    return TRUE;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CLOSE: DestroyWindow(hwnd); return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // Nothing is drawn, but the pair must still run, as BeginPaint is what clears the
            // update region that caused the message.
            if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            HBRUSH brush = nullptr;
            {
                std::lock_guard lk(G().mu);
                if (auto w = Local(hwnd)) brush = w->cls ? w->cls->wc.hbrBackground : nullptr;
            }
            if (!brush) return 0;
            // Small values are a system colour index plus one, not handles: 6 stands for index 5.
            // Zero has already returned above, telling the sender that nothing was erased.
            if (reinterpret_cast<std::uintptr_t>(brush) <= 31)
                brush = GetSysColorBrush(static_cast<int>(reinterpret_cast<std::uintptr_t>(brush)) - 1);
            RECT rc;
            GetClientRect(hwnd, &rc);
            FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
            return 1;
        }
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) ::SetFocus(hwnd);
            return 0;
        case WM_SETTEXT: return StoreText(hwnd, reinterpret_cast<LPCWSTR>(lParam)) ? TRUE : FALSE;
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH: {
            bool privateText;
            {
                std::lock_guard lk(G().mu);
                auto w = Local(hwnd);
                privateText = w && w->privateText;
            }
            if (privateText) {  // a procedure that keeps its text answers for it; here there is none
                if (msg == WM_GETTEXT && lParam && wParam) *reinterpret_cast<LPWSTR>(lParam) = 0;
                return 0;
            }
            if (msg == WM_GETTEXTLENGTH) return GetWindowTextLengthW(hwnd);
            return GetWindowTextW(hwnd, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
        }
        case WM_SETICON:
        case WM_GETICON: {
            // The icon recorded for the window (WM_SETICON), else its class's icon.
            std::lock_guard lk(G().mu);
            auto w = Local(hwnd);
            if (!w) return 0;
            // Anything but ICON_BIG counts as small, which keeps the index within the two slots.
            int which = wParam == ICON_BIG ? ICON_BIG : ICON_SMALL;
            HICON old = w->icons[which];
            if (msg == WM_SETICON) {
                w->icons[which] = reinterpret_cast<HICON>(lParam);
                return reinterpret_cast<LRESULT>(old);
            }
            // Only WM_GETICON falls back, first to the other size and then to the class;
            // WM_SETICON returns exactly what the slot held.
            if (!old) old = w->icons[1 - which];
            if (!old && w->cls) old = w->cls->wc.hIcon;
            return reinterpret_cast<LRESULT>(old);
        }
        default: return 0;
    }
}

LONG GetWindowLongW(HWND hwnd, int index) {
    {
        auto& g = G();
        std::lock_guard lk(g.mu);
        if (auto w = Local(hwnd)) {
            switch (index) {
                case GWL_WNDPROC: return static_cast<LONG>(reinterpret_cast<std::intptr_t>(w->proc));
                case GWL_USERDATA: return w->userData;
                case GWL_STYLE: return static_cast<LONG>(w->style);
                case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
                case GWL_ID: return static_cast<LONG>(w->id);
                case GWL_HWNDPARENT: return static_cast<LONG>(H32(w->parent ? w->parent : w->owner));
                default:
                    // All four bytes must fit: with 8 extra bytes, offset 4 is accepted and 5 is
                    // refused. The offset need not be aligned, hence memcpy.
                    if (index >= 0 && static_cast<std::size_t>(index) + 4 <= w->extra.size()) {
                        LONG v;
                        std::memcpy(&v, w->extra.data() + index, 4);
                        return v;
                    }
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return 0;
            }
        }
    }
    // The window is not in the local table, so the server is asked, after the lock is released.
    // Only style, extended style, id and parent or owner can be read this way.
    WinInfo info;
    if (!GetInfo(hwnd, &info)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
        case GWL_STYLE: return static_cast<LONG>(info.style);
        case GWL_EXSTYLE: return static_cast<LONG>(info.exStyle);
        case GWL_ID: return static_cast<LONG>(info.id);
        case GWL_HWNDPARENT: return static_cast<LONG>(info.parent ? info.parent : info.owner);
        default: SetLastError(ERROR_ACCESS_DENIED); return 0;
    }
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
    // These three go through the server, for local windows and others alike. With no reply or a
    // short one, ok stays 0 and the call fails.
    if (index == GWL_STYLE || index == GWL_EXSTYLE || index == GWL_ID) {
        Writer w;
        w.U32(H32(hwnd));
        w.I32(index);
        w.U32(static_cast<std::uint32_t>(value));
        auto r = Call(Op::SetLong, w);
        std::uint32_t ok = 0, old = 0;
        if (r) {
            Reader rd(r->data(), r->size());
            rd.U32(&ok) && rd.U32(&old);
        }
        if (!ok) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return static_cast<LONG>(old);
    }
    auto& g = G();
    std::lock_guard lk(g.mu);
    auto w = Local(hwnd);
    if (!w) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    LONG old = 0;
    switch (index) {
        case GWL_WNDPROC:
            // A procedure does not fit a LONG on this host: programs use SetWindowLongPtrW.
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        case GWL_USERDATA:
            old = w->userData;
            w->userData = value;
            // Both copies of the user data are written, so the LONG and LONG_PTR readers agree.
            w->userDataPtr = value;
            return old;
        default:
            if (index >= 0 && static_cast<std::size_t>(index) + 4 <= w->extra.size()) {
                std::memcpy(&old, w->extra.data() + index, 4);
                std::memcpy(w->extra.data() + index, &value, 4);
                return old;
            }
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    // These two values are pointer sized and kept only in the local record, so they are refused
    // for a window not in it. Other indexes go through the LONG version and are widened.
    if (index == GWLP_WNDPROC || index == GWLP_USERDATA) {
        std::lock_guard lk(G().mu);
        auto w = Local(hwnd);
        if (!w) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
        return index == GWLP_WNDPROC ? reinterpret_cast<LONG_PTR>(w->proc) : w->userDataPtr;
    }
    return GetWindowLongW(hwnd, index);
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    if (index == GWLP_WNDPROC || index == GWLP_USERDATA) {
        std::lock_guard lk(G().mu);
        auto w = Local(hwnd);
        if (!w) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
        LONG_PTR old;
        if (index == GWLP_WNDPROC) {
            // The previous procedure is returned whole, so a program that replaces it can pass
            // messages on through CallWindowProcW.
            old = reinterpret_cast<LONG_PTR>(w->proc);
            w->proc = reinterpret_cast<WNDPROC>(value);
        } else {
            old = w->userDataPtr;
            w->userDataPtr = value;
            // The LONG copy keeps the low 32 bits: after storing 0x100000002, GetWindowLongW gives
            // 2.
            w->userData = static_cast<LONG>(value);
        }
        return old;
    }
    return SetWindowLongW(hwnd, index, static_cast<LONG>(value));
}

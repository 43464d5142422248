// The framework's window classes: every class registered here has CWnd::AfxWndProc as its window
// procedure, so a window made through CWnd is bound to its object from its first message; the
// class's own procedure is kept as the default handling behind the object.
#include <map>
#include <mutex>
#include <string>

#include "platform/afx/afximpl.h"
#include "platform/core/utf.h"
#include "platform/core/wstr.h"

namespace {

// Registers window classes and remembers, under an upper-case name, the procedure that belongs
// behind each one. The three public registration calls meet in RegisterWith, which fills the table
// that ClassProc and ClassProcOf read. This mutex guards both maps and is not recursive, so no
// function may call RegisterWith or ClassProc while holding it.
std::mutex gMu;
std::map<std::u16string, WNDPROC>& Procs() {
    static std::map<std::u16string, WNDPROC> m;
    return m;
}
// Owns the generated names. AfxRegisterWndClass hands out pointers into these strings, which stay
// valid because a std::map does not move its entries; erasing or changing one would leave callers
// with a dangling name.
std::map<std::u16string, std::u16string>& Generated() {
    static std::map<std::u16string, std::u16string> m;
    return m;
}

// Window class names ignore case, so "Button" and "BUTTON" must give one key. Only a to z are
// folded, and a null name gives the empty key.
std::u16string Key(LPCTSTR name) {
    std::u16string k = name ? name : u"";
    for (auto& c : k)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return k;
}

// Takes wc by value, so putting in AfxWndProc leaves the caller's structure as it was.
BOOL RegisterWith(WNDCLASSW wc, WNDPROC proc) {
    if (!wc.lpszClassName || IS_INTRESOURCE(wc.lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lk(gMu);
    auto key = Key(wc.lpszClassName);
    // A name already in the table counts as success: the first registration stands and the new
    // procedure is ignored.
    if (Procs().count(key)) return TRUE;
    wc.lpfnWndProc = &CWnd::AfxWndProc;
    if (!::RegisterClassW(&wc)) return FALSE;
    Procs()[key] = proc ? proc : &::DefWindowProcW;
    return TRUE;
}

LRESULT CALLBACK DialogDefProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        // Posted, not sent, so WM_CLOSE has returned before the cancel command can end the dialog.
        case WM_CLOSE:
            // A dialog closes by cancelling.
            ::PostMessageW(hwnd, WM_COMMAND, MAKELONG(IDCANCEL, 0), 0);
            return 0;
        case WM_INITDIALOG: return TRUE;
        default: return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

// Defined by the controls' sources.
LRESULT CALLBACK AfxButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK AfxEditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK AfxListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK AfxStaticProc(HWND, UINT, WPARAM, LPARAM);

WNDPROC afx_impl::ClassProc(LPCTSTR name) {
    std::lock_guard lk(gMu);
    auto it = Procs().find(Key(name));
    return it == Procs().end() ? nullptr : it->second;
}

WNDPROC afx_impl::ClassProcOf(HWND hwnd) {
    WCHAR name[256];
    if (!::GetClassNameW(hwnd, name, 256)) return &::DefWindowProcW;
    WNDPROC p = ClassProc(name);
    return p ? p : &::DefWindowProcW;
}

BOOL AfxRegisterClass(WNDCLASSW* wc) {
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return RegisterWith(*wc, wc->lpfnWndProc);
}

BOOL AfxRegisterControlClass(LPCTSTR name, WNDPROC proc, UINT style, HBRUSH background, int wndExtra) {
    WNDCLASSW wc{};
    wc.style = style;
    wc.cbWndExtra = wndExtra;
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    return RegisterWith(wc, proc);
}

LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
    // The arguments spell the name, so equal arguments share one class: style 8 with three null
    // handles gives "Afx:8:0:0:0".
    std::string n = "Afx:" + std::to_string(classStyle) + ":" +
                    std::to_string(reinterpret_cast<std::uintptr_t>(cursor)) + ":" +
                    std::to_string(reinterpret_cast<std::uintptr_t>(background)) + ":" +
                    std::to_string(reinterpret_cast<std::uintptr_t>(icon));
    std::u16string name = wce::FromUtf8(n);
    {
        // The lock ends with this block because RegisterWith takes it again.
        std::lock_guard lk(gMu);
        auto it = Generated().find(name);
        if (it != Generated().end()) return it->second.c_str();
    }
    WNDCLASSW wc{};
    wc.style = classStyle;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = name.c_str();
    if (!RegisterWith(wc, nullptr)) return nullptr;
    std::lock_guard lk(gMu);
    // If two threads register the same name at once, emplace keeps the first entry and both get
    // the same pointer.
    return Generated().emplace(name, name).first->second.c_str();
}

void AfxRegisterStockClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A class background may be a system colour index plus one in place of a brush; the plus
        // one keeps index 0 apart from a null brush.
        auto sys = [](int index) { return reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(index + 1)); };
        AfxRegisterControlClass(u"AfxWnd", nullptr, CS_DBLCLKS, nullptr);
        AfxRegisterControlClass(u"AfxFrameOrView", nullptr, CS_DBLCLKS, sys(COLOR_WINDOW));
        AfxRegisterControlClass(u"#32770", DialogDefProc, CS_DBLCLKS, sys(COLOR_BTNFACE));
        AfxRegisterControlClass(u"BUTTON", AfxButtonProc, CS_DBLCLKS, nullptr, 2 * sizeof(void*));
        AfxRegisterControlClass(u"EDIT", AfxEditProc, CS_DBLCLKS, nullptr, 2 * sizeof(void*));
        AfxRegisterControlClass(u"LISTBOX", AfxListBoxProc, CS_DBLCLKS, nullptr, 2 * sizeof(void*));
        AfxRegisterControlClass(u"STATIC", AfxStaticProc, 0, nullptr, 2 * sizeof(void*));
    });
}

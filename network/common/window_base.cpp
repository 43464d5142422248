// CWindowBase: a hidden top-level window bound to an object with virtual message handlers.
#include "network/common/window_base.h"

#include <map>

namespace {
// State shared by the static functions and the class's windows. Messages reach StaticProc, which
// looks up the object for the handle in windows and passes them to its virtual WindowProc. The map
// does not own the objects, so an object must outlive its window.
struct ModuleState {
    std::map<HWND, CWindowBase*> windows;
    CWindowBase* main = nullptr;
    HINSTANCE instance = nullptr;
    std::u16string className;
    std::u16string commandLine;
    bool registered = false;
};
ModuleState& Module() {
    static ModuleState m;
    return m;
}
}  // namespace

int CWindowBase::OnCreate(CREATESTRUCTW*) { return 0; }
void CWindowBase::OnDestroy() {}
LRESULT CWindowBase::OnCopyData(HWND, const COPYDATASTRUCT*) { return 0; }
void CWindowBase::OnTimer(UINT_PTR) {}

LRESULT CWindowBase::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        // CreateWindowExW fails when WM_CREATE returns -1, so a nonzero OnCreate makes Create
        // return FALSE.
        if (OnCreate(reinterpret_cast<CREATESTRUCTW*>(lParam)) != 0) return -1;
        break;
    case WM_DESTROY:
        OnDestroy();
        break;
    case WM_COPYDATA:
        return OnCopyData(reinterpret_cast<HWND>(wParam), reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_TIMER:
        OnTimer(wParam);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK CWindowBase::StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ModuleState& m = Module();
    if (msg == WM_CREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        if (cs && cs->lpCreateParams) {
            auto* obj = static_cast<CWindowBase*>(cs->lpCreateParams);
            // The object is bound while CreateWindowExW is still running, so OnCreate can already
            // use GetWindow() and messages sent to the window from there find their object.
            obj->window_ = hwnd;
            m.windows[hwnd] = obj;
            return obj->WindowProc(hwnd, msg, wParam, lParam);
        }
    }
    auto it = m.windows.find(hwnd);
    // Messages that come before WM_CREATE, such as WM_NCCREATE, or after the entry is erased, such
    // as WM_NCDESTROY, have no object and get default handling.
    if (it == m.windows.end()) return DefWindowProcW(hwnd, msg, wParam, lParam);
    CWindowBase* obj = it->second;
    if (msg == WM_DESTROY) {
        // OnDestroy runs while the entry is still in the map, so messages it sends to its own
        // window still arrive.
        obj->WindowProc(hwnd, msg, wParam, lParam);
        if (obj == m.main) PostQuitMessage(0);
        m.windows.erase(hwnd);
        return 0;
    }
    return obj->WindowProc(hwnd, msg, wParam, lParam);
}

BOOL CWindowBase::RegisterClass(HINSTANCE instance, const char16_t* className, const char16_t* commandLine) {
    ModuleState& m = Module();
    m.instance = instance;
    m.className = className;
    m.commandLine = commandLine ? commandLine : u"";
    if (m.registered) return TRUE;
    WNDCLASSW wc{};
    wc.lpfnWndProc = &CWindowBase::StaticProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = m.className.c_str();
    if (!::RegisterClassW(&wc)) return FALSE;
    m.registered = true;
    return TRUE;
}

BOOL CWindowBase::Create(DWORD exStyle, const char16_t* title, DWORD style, const RECT& rc, HWND parent, HMENU menu) {
    ModuleState& m = Module();
    int x = rc.left, y = rc.top, w = rc.right - rc.left, h = rc.bottom - rc.top;
    // Only the left edge is tested for the default. Otherwise the edges become a size: left 10 and
    // right 110 give a width of 100.
    if (rc.left == CW_USEDEFAULT) x = y = w = h = CW_USEDEFAULT;
    HWND hwnd = CreateWindowExW(exStyle, m.className.c_str(), title, style, x, y, w, h, parent, menu, m.instance, this);
    if (!hwnd) return FALSE;
    // The owner stays null unless the parent is in the map. It is set after creation, so OnCreate
    // cannot rely on it.
    owner_ = nullptr;
    if (parent) {
        auto it = m.windows.find(parent);
        if (it != m.windows.end()) owner_ = it->second;
    }
    window_ = hwnd;
    return TRUE;
}

void CWindowBase::SetMainObject(CWindowBase* main) { Module().main = main; }
CWindowBase* CWindowBase::MainObject() { return Module().main; }
const std::u16string& CWindowBase::CommandLine() { return Module().commandLine; }

int CWindowBase::RunMessageLoop() {
    MSG msg{};
    // GetMessageW returns 0 for WM_QUIT and -1 on error; both end the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

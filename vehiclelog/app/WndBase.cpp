// CWndBase: window procedure binding, creation and the nested modal loop.
#include "vehiclelog/app/WndBase.h"

#include "platform/core/clock.h"
#include "platform/core/wstr.h"

// Ties each window to a C++ object and runs pop-ups in a nested message loop. Creation passes the
// object as the create parameter; WndThunk stores it in the window's user data at WM_CREATE and
// from then on hands messages to its WindowProc. Messages before that, and those after WM_DESTROY
// has cleared the pointer, get default handling. EndModal sets the result and destroys the window,
// which clears m_hWnd and so ends RunModal's loop.
LRESULT WndThunk(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        if (cs && cs->lpCreateParams) {
            auto* obj = static_cast<CWndBase*>(cs->lpCreateParams);
            // CreateWindowExW has not returned yet, so the handle is set here for the object's own
            // WM_CREATE code.
            obj->m_hWnd = hwnd;
            SetWindowLongPtrW(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(obj));
        }
    }
    auto* obj = reinterpret_cast<CWndBase*>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
    if (!obj) return DefWindowProcW(hwnd, msg, wParam, lParam);
    return obj->Dispatch(hwnd, msg, wParam, lParam);
}

CWndBase::~CWndBase() {
    if (m_hWnd && IsWindow(m_hWnd)) {
        HWND h = m_hWnd;
        // Unbinding first keeps WM_DESTROY from reaching an object that is already partly
        // destroyed; a derived class does not see that message on this path.
        SetWindowLongPtrW(h, GWL_USERDATA, 0);
        m_hWnd = nullptr;
        DestroyWindow(h);
    }
}

LRESULT CWndBase::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // An override has to pass WM_DESTROY on to here, or the object keeps a dead handle.
    if (msg == WM_DESTROY) {
        m_hWnd = nullptr;
        SetWindowLongPtrW(hwnd, GWL_USERDATA, 0);
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

BOOL CWndBase::CreateModeless(DWORD exStyle, const WCHAR* className, const WCHAR* title, DWORD style, int x, int y,
                              int width, int height, HWND parent, HMENU menu, HINSTANCE instance) {
    if (!className || !className[0]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WCHAR name[65] = {};
    // At most 64 characters are copied, so the zeroed 65th ends the name.
    wcsncpy(name, className, 64);
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = WndThunk;
    wc.hInstance = instance;
    wc.hIcon = m_nIconId ? LoadIconW(instance, MAKEINTRESOURCEW(m_nIconId & 0xFFFF)) : nullptr;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = name;
    if (!RegisterClassW(&wc)) return FALSE;
    m_hInstance = instance;
    m_hParent = parent;
    HWND h = CreateWindowExW(exStyle, name, title, style, x, y, width, height, parent, menu, instance, this);
    return h ? TRUE : FALSE;
}

int CWndBase::DoModal(DWORD exStyle, const WCHAR* className, const WCHAR* title, DWORD style, int x, int y,
                      int width, int height, HWND parent, HMENU menu, HINSTANCE instance) {
    WCHAR name[65] = {};
    if (className && className[0])
        wcsncpy(name, className, 64);
    else
        wsprintfW(name, u"VxND%X", GetTickCount());
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = WndThunk;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = name;
    return RunModal(wc, exStyle, title, style, x, y, width, height, parent, menu, instance);
}

int CWndBase::RunModal(const WNDCLASSW& wc, DWORD exStyle, const WCHAR* title, DWORD style, int x, int y, int width,
                       int height, HWND parent, HMENU menu, HINSTANCE instance) {
    // A pop-up registers the same class name at every opening, so a class that already exists is
    // no failure.
    if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return 0;
    m_hInstance = instance;
    m_hParent = parent;
    m_hModalOwner = parent;
    // This result stands when the window goes away without EndModal.
    m_nModalResult = 2;
    HWND h = CreateWindowExW(exStyle, wc.lpszClassName, title, style, x, y, width, height, parent, menu, instance,
                             this);
    if (!h) {
        m_hModalOwner = nullptr;
        return 2;
    }
    ShowWindow(h, SW_SHOW);
    UpdateWindow(h);
    MSG msg;
    for (;;) {
        // There is no window filter: messages for all windows of the thread are dispatched here,
        // so other objects can change or vanish while the loop runs.
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The program is ending: the enclosing loop must end too.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (got < 0) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        // Tested after each dispatch, since the handler just run may have destroyed the window.
        if (!m_hWnd || !IsWindow(m_hWnd)) break;
    }
    m_hModalOwner = nullptr;
    return m_nModalResult;
}

int CWndBase::EndModal(int result) {
    m_nModalResult = result;
    if (m_hWnd) {
        ShowWindow(m_hWnd, SW_HIDE);
        DestroyWindow(m_hWnd);
    }
    return result;
}

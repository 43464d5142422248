// MessageBoxW: a small modal box drawn with the drawing layer: the text and an OK button. It runs
// its own message loop (timers and sent messages of the thread keep being served) and returns IDOK.
#include <string>

#include "platform/core/utf.h"
#include "platform/windowing/winuser.h"

namespace {

constexpr int kWidth = 400, kHeight = 200;
// Painting and hit-testing share this rectangle, so the drawn button and the clickable area agree.
// PtInRect leaves out the right and bottom edges: x from 150 to 249 and y from 140 to 184 count as
// inside.
const RECT kOk{150, 140, 250, 185};

// Lives on the stack of MessageBoxW, and BoxProc reaches it through GWLP_USERDATA. Setting done
// ends the message loop there.
struct Box {
    std::u16string text;
    bool done = false;
    bool pressed = false;
};

LRESULT CALLBACK BoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null while CreateWindowExW is still running and again during DestroyWindow, so every case
    // must cope without a box.
    auto* box = reinterpret_cast<Box*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            if (dc && box) {
                RECT rc{0, 0, kWidth, kHeight};
                HBRUSH frame = CreateSolidBrush(RGB(40, 40, 40));
                HBRUSH face = CreateSolidBrush(RGB(235, 235, 235));
                HBRUSH button = CreateSolidBrush(box->pressed ? RGB(120, 120, 120) : RGB(200, 200, 200));
                FillRect(dc, &rc, frame);
                RECT inner{2, 2, kWidth - 2, kHeight - 2};
                FillRect(dc, &inner, face);
                FillRect(dc, &kOk, button);
                SetBkMode(dc, TRANSPARENT);
                SetTextColor(dc, RGB(0, 0, 0));
                RECT textRc{16, 16, kWidth - 16, 130};
                DrawTextW(dc, box->text.c_str(), static_cast<int>(box->text.size()), &textRc, DT_CENTER | DT_WORDBREAK);
                RECT okRc = kOk;
                DrawTextW(dc, u"OK", 2, &okRc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
                DeleteObject(frame);
                DeleteObject(face);
                DeleteObject(button);
            }
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP: {
            if (!box) return 0;
            // The casts keep the sign: under capture the pointer may be left of the window, where
            // 0xFFF6 must read as -10, not 65526.
            POINT pt{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
            bool in = PtInRect(&kOk, pt);
            if (msg == WM_LBUTTONDOWN) {
                box->pressed = in;
                // With the capture held, the button-up arrives here even if the pointer has left
                // the window, so pressed cannot stay set.
                SetCapture(hwnd);
            } else {
                ReleaseCapture();
                // A click needs both press and release on the button; dragging off before letting
                // go cancels it.
                if (box->pressed && in) box->done = true;
                box->pressed = false;
            }
            InvalidateRect(hwnd, &kOk, FALSE);
            return 0;
        }
        case WM_KEYUP:
            if (box && (wParam == VK_RETURN || wParam == VK_ESCAPE)) box->done = true;
            return 0;
        case WM_CLOSE:
            // Not passed to DefWindowProcW, which would destroy the window while MessageBoxW still
            // uses its handle.
            if (box) box->done = true;
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT) {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = BoxProc;
        wc.lpszClassName = u"#MessageBox";
        return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    if (!registered) return 0;
    Box box;
    box.text = text ? std::u16string(text, wce::U16Len(text)) : std::u16string();
    // Remembered so that an owner that was already disabled is not enabled by the box closing.
    bool ownerEnabled = owner && IsWindowEnabled(owner);
    // Centred on an 800 x 480 screen: left (800 - 400) / 2 = 200, top (480 - 200) / 2 = 140. It
    // starts hidden, so the box pointer can be attached before the first paint.
    HWND hwnd = CreateWindowExW(WS_EX_TOPMOST, u"#MessageBox", caption ? caption : u"", WS_POPUP,
                                (800 - kWidth) / 2, (480 - kHeight) / 2, kWidth, kHeight, owner, nullptr, nullptr,
                                nullptr);
    if (!hwnd) return 0;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&box));
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    if (ownerEnabled) EnableWindow(owner, FALSE);
    UpdateWindow(hwnd);
    MSG msg;
    bool quit = false;
    while (!box.done) {
        if (!GetMessageW(&msg, nullptr, 0, 0)) {
            quit = true;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Enabled before the box is destroyed, since a disabled owner could not take the activation
    // back and another window might get it.
    if (ownerEnabled) EnableWindow(owner, TRUE);
    // Cleared because DestroyWindow still sends messages to BoxProc, which must not act on the box
    // any more.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
    if (owner) SetForegroundWindow(owner);
    // A WM_QUIT that ended the box belongs to the caller's loop.
    if (quit) PostQuitMessage(static_cast<int>(msg.wParam));
    return IDOK;
}

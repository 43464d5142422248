// CNumPad: the fourteen keys, WM_CHAR to the focused window, backspace, hide and OK.
#include "vehiclelog/app/NumPad.h"

#include "vehiclelog/app/PopupPaint.h"

// Runs the on-screen keypad, which fills in a field of another window. Taps are hit-tested by the
// key group, and the resulting commands become characters, a simulated Backspace, hiding the pad,
// or an OK posted to the window that wants the input. This depends on the pad not being activated
// by a tap, hence WS_EX_NOACTIVATE: the edit must still hold the focus when a key is handled.
BOOL CNumPad::CreatePad(HINSTANCE instance) {
    return CreateModeless(WS_EX_NOACTIVATE | WS_EX_NOANIMATION, kNumPadName, kNumPadName, WS_POPUP, 0, 366, 800, 114,
                          nullptr, nullptr, instance);
}

char16_t CNumPad::KeyChar(int id) {
    // Ids run in the order 1 to 9 and then 0, so 9904 gives the character 5 and 9909 gives 0.
    if (id >= kNumPadFirstKey && id <= kNumPadFirstKey + 8) return static_cast<char16_t>(u'1' + (id - kNumPadFirstKey));
    if (id == kNumPadFirstKey + 9) return u'0';
    if (id == kNumPadDot) return u'.';
    return 0;
}

void CNumPad::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (char16_t ch = KeyChar(id)) {
        // GetFocus sees just the windows of the calling thread, so the pad has to live on the same
        // thread as the edits it serves.
        if (HWND focus = GetFocus()) SendMessageW(focus, WM_CHAR, ch, 1);
    } else if (id == kNumPadHide) {
        ShowWindow(m_hWnd, SW_HIDE);
    } else if (id == kNumPadBack) {
        // A simulated key goes through the normal input queue, so the focused window gets
        // key-down, character and key-up as from a real keyboard.
        keybd_event(VK_BACK, 0, 0, 0);
        keybd_event(VK_BACK, 0, KEYEVENTF_KEYUP, 0);
    } else if (id == kNumPadOk) {
        // An open input window takes precedence over the main one. wParam is passed on unchanged,
        // so the receiver sees the id kNumPadOk.
        HWND target = FindWindowW(kInputFDataClass, nullptr);
        if (!target || !IsWindow(target)) target = FindWindowW(kOdolineClass, kOdolineClass);
        if (target) PostMessageW(target, WM_COMMAND, wParam, lParam);
    }
}

LRESULT CNumPad::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
    switch (msg) {
    case WM_CREATE: {
        for (int i = 0; i < 10; ++i) {
            auto* b = new CImageButton;
            const int images[4] = {340, 341, -1, -1};
            // Two rows of five keys: i = 7 is the third key of the second row, at left 311 and top
            // 57, with text 146.
            const int left = 77 + 117 * (i % 5), top = 2 + 55 * (i / 5);
            b->Create(kNumPadFirstKey + i, RECT{left, top, left + 117, top + 55}, hwnd, images, 139 + i, 0xE6E6E6, 30);
            m_keys.Add(b);
        }
        const int side[4] = {342, 343, -1, -1}, wide[4] = {345, 346, -1, -1};
        auto* dot = new CImageButton;
        dot->Create(kNumPadDot, RECT{2, 57, 77, 112}, hwnd, side, 149, 0xE6E6E6, 30);
        m_keys.Add(dot);
        auto* hide = new CImageButton;
        hide->Create(kNumPadHide, RECT{2, 2, 77, 57}, hwnd, side, -1, 0xFFFFFF, 0, 347, 21, 12, 0, 348);
        m_keys.Add(hide);
        auto* back = new CImageButton;
        back->Create(kNumPadBack, RECT{662, 2, 798, 57}, hwnd, wide, -1, 0xFFFFFF, 0, 349, 52, 12, 0, 350);
        m_keys.Add(back);
        auto* ok = new CImageButton;
        ok->Create(kNumPadOk, RECT{662, 57, 798, 112}, hwnd, wide, 150, 0xE6E6E6, 30);
        m_keys.Add(ok);
        return 0;
    }
    case WM_DESTROY: m_keys.DestroyAll(); break;
    // Erasing is skipped because WM_PAINT covers the whole 800 x 114 area from a memory bitmap,
    // which avoids flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        HDC mem = CreateCompatibleDC(dc);
        HBITMAP bmp = CreateCompatibleBitmap(dc, 800, 114);
        HGDIOBJ old = SelectObject(mem, bmp);
        RECT rc{0, 0, 800, 114};
        HBRUSH bg = CreateSolidBrush(0x202020);
        FillRect(mem, &rc, bg);
        DeleteObject(bg);
        SetBkMode(mem, TRANSPARENT);
        m_keys.DrawAll(mem);
        BitBlt(dc, 0, 0, 800, 114, mem, 0, 0, SRCCOPY);
        // The bitmap must be out of the DC before it can be deleted.
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN: m_keys.HitDown(x, y); return 0;
    case WM_LBUTTONUP: m_keys.HitUp(x, y); return 0;
    case WM_COMMAND: OnCommand(wParam, lParam); return 0;
    case WM_NUMPAD_DOT_KEY:
        // A zero wParam disables the dot key; SetNumpadDotKey sends it once the text holds a
        // point.
        if (CImageButton* dot = m_keys.Find(kNumPadDot)) dot->SetState(wParam ? BS_NORMAL_STATE : BS_DISABLED_STATE, TRUE);
        return 0;
    default: break;
    }
    return CWndBase::WindowProc(hwnd, msg, wParam, lParam);
}

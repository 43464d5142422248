// CCheckPopup, CCDataPopup and CSaveFailPopup: the OK button, its key focus and the frames.
#include "vehiclelog/app/CheckPopup.h"

#include "vehiclelog/app/PopupPaint.h"

namespace {
// Runs small modal message pop-ups with a single OK button, which differ only in the text their
// PaintBody draws. WindowProc hands each message to a virtual handler, and mouse and keyboard both
// end in the button's own press and release. The release posts a command, and OnCommand then ends
// the modal loop with 1. The key focus is a temporary highlight that a timer removes and key
// presses bring back. When the loop ends, the owner window gets the foreground and the focus
// again.
int RunSmall(CCheckPopup& p, const char16_t* cls, HWND owner) {
    int r = p.DoModal(0, cls, nullptr, kPopupStyle, kSmallPopupX, kSmallPopupY, kSmallPopupW, kSmallPopupH, owner,
                      nullptr, g_hInstance);
    GiveBackFocus(owner, true);
    return r;
}
}  // namespace

void GiveBackFocus(HWND owner, bool foreground) {
    if (!owner || !IsWindow(owner)) return;
    if (foreground) SetForegroundWindow(owner);
    SetFocus(owner);
}

int ShowCheckPopup(HWND owner) {
    CCheckPopup p;
    return RunSmall(p, u"CHECKPOPUP", owner);
}

int ShowCDataPopup(HWND owner) {
    CCDataPopup p;
    return RunSmall(p, u"CDATAPOPUP", owner);
}

// Uses the same window class name as the plain check pop-up; only the C++ object, and so
// PaintBody, differs.
int ShowSaveFailPopup(HWND owner) {
    CSaveFailPopup p;
    return RunSmall(p, u"CHECKPOPUP", owner);
}

int CCheckPopup::Width() const {
    RECT rc{};
    GetClientRect(m_hWnd, &rc);
    return rc.right - rc.left;
}

int CCheckPopup::Height() const {
    RECT rc{};
    GetClientRect(m_hWnd, &rc);
    return rc.bottom - rc.top;
}

LRESULT CCheckPopup::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    bool def = false;
    LRESULT r = 0;
    // The cast to SHORT keeps the sign, so 0xFFFF becomes -1 rather than 65535 when a captured
    // mouse is left of or above the window. The values mean something for mouse messages only.
    const int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
    switch (msg) {
    case WM_CREATE: r = OnCreate(&def); break;
    case WM_DESTROY:
        // The timer and the button are released first, then the base class handles the message
        // too.
        OnDestroy();
        return CWndBase::WindowProc(hwnd, msg, wParam, lParam);
    case WM_LBUTTONDOWN: OnLButtonDown(x, y); break;
    case WM_LBUTTONUP: OnLButtonUp(x, y); break;
    case WM_PAINT: OnPaint(); break;
    case WM_COMMAND: OnCommand(wParam); break;
    case WM_KEYDOWN: OnKeyDown(static_cast<UINT>(wParam)); break;
    case WM_KEYUP: OnKeyUp(static_cast<UINT>(wParam)); break;
    case WM_TIMER: OnTimer(wParam); break;
    // Claims the background as erased, so Windows does not fill it before OnPaint and cause
    // flicker.
    case WM_ERASEBKGND: return 1;
    default: return CWndBase::WindowProc(hwnd, msg, wParam, lParam);
    }
    return def ? CWndBase::WindowProc(hwnd, msg, wParam, lParam) : r;
}

void CCheckPopup::CreateOk(const RECT& rc, int n, int p, int f) {
    const int images[4] = {n, p, f, -1};
    m_ok.Create(kOkButtonId, rc, m_hWnd, images, 20, 0xFFFFFF, 26);
}

// m_nFocus and the button's state must change together: the key handlers test the first, drawing
// uses the second.
void CCheckPopup::SetOkFocus(bool focused) {
    m_nFocus = focused ? kOkButtonId : -1;
    m_ok.SetState(focused ? BS_FOCUSED_STATE : BS_NORMAL_STATE, TRUE);
}

LRESULT CCheckPopup::OnCreate(bool*) {
    CreateOk(RECT{28, 270, 552, 332}, 219, 220, 221);
    // No repaint is requested, because the first WM_PAINT is still to come.
    m_ok.SetState(BS_FOCUSED_STATE, FALSE);
    m_nFocus = kOkButtonId;
    SetTimer(m_hWnd, kFocusTimer, kFocusTimeoutMs, nullptr);
    return 0;
}

void CCheckPopup::OnDestroy() {
    KillTimer(m_hWnd, kFocusTimer);
    m_ok.Release();
}

void CCheckPopup::PaintBody(HDC dc) {
    PopupText(dc, 56, 138, 69, 300, 44, 0xFFFFFF, 23, true);
    PopupText(dc, 57, 58, 136, 460, 40, 0xB0ACA9, 17, true);
}

void CCDataPopup::PaintBody(HDC dc) { PopupText(dc, 158, 138, 69, 300, 44, 0xFFFFFF, 21, true); }

void CSaveFailPopup::PaintBody(HDC dc) {
    PopupText(dc, kTextSaveFailTitle, 138, 69, 300, 44, 0xFFFFFF, 23, true);
    PopupText(dc, kTextSaveFailBody, 28, 136, 520, 40, 0xB0ACA9, 17, true);
}

void CCheckPopup::OnPaint() {
    const int w = Width(), h = Height();
    PaintPopup(m_hWnd, w, h, w >= 800 ? 5 : 3, [&](HDC dc) {
        PaintBody(dc);
        m_ok.Draw(dc);
    });
}

void CCheckPopup::OnLButtonDown(int x, int y) { m_ok.OnLButtonDown(x, y); }

void CCheckPopup::OnLButtonUp(int x, int y) { m_ok.OnLButtonUp(x, y); }

void CCheckPopup::OnCommand(WPARAM wParam) {
    if (LOWORD(wParam) == kOkButtonId) EndModal(1);
}

void CCheckPopup::OnKeyDown(UINT vk) {
    if (vk >= VK_LEFT && vk <= VK_DOWN) {
        SetTimer(m_hWnd, kFocusTimer, kFocusTimeoutMs, nullptr);
        SetOkFocus(true);
        UpdateWindow(m_hWnd);
    } else if (vk == VK_RETURN) {
        SetTimer(m_hWnd, kFocusTimer, kFocusTimeoutMs, nullptr);
        // If the highlight has timed out, the first Enter only brings it back. Its key-up then
        // finds the button focused, not pressed, and posts nothing, so a second Enter is needed to
        // close the pop-up.
        if (m_nFocus == -1) SetOkFocus(true);
        else m_ok.OnLButtonDown(m_ok.Rect().left + 1, m_ok.Rect().top + 1);
    }
}

void CCheckPopup::OnKeyUp(UINT vk) {
    if (vk != VK_RETURN || m_nFocus != kOkButtonId) return;
    // The button posts its command instead of sending it, so the window still exists for the two
    // calls below. They are needed because the release puts the button in its normal state.
    m_ok.OnLButtonUp(m_ok.Rect().left + 1, m_ok.Rect().top + 1);
    SetTimer(m_hWnd, kFocusTimer, kFocusTimeoutMs, nullptr);
    SetOkFocus(true);
}

// Killing the timer makes it fire once per key press or opening, not repeatedly.
void CCheckPopup::OnTimer(UINT_PTR id) {
    if (id != kFocusTimer) return;
    KillTimer(m_hWnd, kFocusTimer);
    SetOkFocus(false);
}

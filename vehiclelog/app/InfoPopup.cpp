// CInfoPopup: guidance texts, the check box (HIDE_POPUP) and the OK button.
#include "vehiclelog/app/InfoPopup.h"

#include "vehiclelog/app/PopupPaint.h"

namespace {
// Runs a modal window with two focus stops, a check box painted by hand and an OK button object.
// Touch and the Enter key share one pattern: the down event shows the pressed look and the up
// event acts. The tick lives in m_nValue and reaches g_SettingData only when the OK command
// arrives. A focus timer hides the highlight after a while and keeps its place in m_nSaved for the
// next key.
constexpr int kCheckId = 9100, kOkId = 9101;
}

int ShowInfoPopup(HWND owner) {
    CInfoPopup p;
    int r = p.DoModal(0, u"INFOPOPUP", nullptr, kPopupStyle, 0, 0, 800, 480, owner, nullptr, g_hInstance);
    // The owner may have been destroyed while the modal loop ran, so it is tested before it is
    // repainted and given the focus.
    if (owner && IsWindow(owner)) {
        InvalidateRect(owner, nullptr, FALSE);
        UpdateWindow(owner);
        SetFocus(owner);
    }
    return r;
}

void CInfoPopup::RepaintCheck() {
    InvalidateRect(m_hWnd, &m_rcCheck, FALSE);
    UpdateWindow(m_hWnd);
}

void CInfoPopup::SetOkLook(bool focused) {
    if (m_pOk) m_pOk->SetState(focused ? BS_FOCUSED_STATE : BS_NORMAL_STATE, TRUE);
}

void CInfoPopup::Toggle() {
    // Swaps 0 and 1; this holds because WM_CREATE loads one of those two values.
    m_nValue = 1 - m_nValue;
    m_nFocus = kCheckId;
    m_bPressed = 0;
    // Setting a timer that is already running restarts its countdown, so each action gives the
    // highlight its full time again.
    SetTimer(m_hWnd, kFocusTimer, kFocusTimeoutMs, nullptr);
    RepaintCheck();
}

LRESULT CInfoPopup::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
    switch (msg) {
    case WM_CREATE: {
        m_rcCheck = RECT{249, 314, 531, 362};
        m_pOk = new CImageButton;
        const int images[4] = {78, 79, 80, -1};
        m_pOk->Create(kOkId, RECT{58, 379, 742, 443}, hwnd, images, 20, 0xFFFFFF, 26);
        m_pOk->SetState(BS_FOCUSED_STATE, FALSE);
        m_nFocus = kOkId;
        SetTimer(hwnd, kFocusTimer, kFocusTimeoutMs, nullptr);
        m_nValue = g_SettingData.hidePopup ? 1 : 0;
        return 0;
    }
    case WM_DESTROY:
        KillTimer(hwnd, kFocusTimer);
        delete m_pOk;
        m_pOk = nullptr;
        break;
    // Reports the erase as done, so the window is not wiped before WM_PAINT draws it.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
        PaintPopup(hwnd, 800, 480, 5, [&](HDC dc) {
            g_ImageTable.Draw(81, dc, 308, 31);
            PopupText(dc, 22, 377, 31, 88, 56, 0xFFFFFF, 36, false);
            const int lines[4][2] = {{23, 116}, {24, 147}, {25, 194}, {26, 240}};
            for (auto& l : lines) PopupText(dc, l[0], 60, l[1], 645, 31, 0xD7D6D4, 20, false);
            // The pressed look wins over the focus look; with neither, only the tick picture and
            // its text are drawn.
            if (m_bPressed) g_ImageTable.Draw(86, dc, 249, 314);
            else if (m_nFocus == kCheckId) g_ImageTable.Draw(85, dc, 249, 314);
            g_ImageTable.Draw(m_nValue ? 84 : 83, dc, 263, 322);
            PopupText(dc, 21, 310, 314, 210, 48, 0xB0ACA9, 20, false);
            if (m_pOk) m_pOk->Draw(dc);
        });
        return 0;
    case WM_LBUTTONDOWN: {
        POINT pt{x, y};
        if (PtInRect(&m_rcCheck, pt)) {
            m_bPressed = 1;
            RepaintCheck();
            // A touch takes the highlight off both stops; the release puts it back on the one that
            // was used.
            m_nFocus = -1;
            SetOkLook(false);
        } else if (m_pOk && m_pOk->OnLButtonDown(x, y) != -1) {
            m_nFocus = -1;
            RepaintCheck();
        }
        return 0;
    }
    case WM_LBUTTONUP:
        if (m_bPressed) {
            Toggle();
        } else if (m_pOk && m_pOk->OnLButtonUp(x, y) != -1) {
            m_nFocus = kOkId;
            SetTimer(hwnd, kFocusTimer, kFocusTimeoutMs, nullptr);
            SetOkLook(true);
        }
        return 0;
    case WM_KEYDOWN: {
        const UINT vk = static_cast<UINT>(wParam);
        // VK_LEFT to VK_DOWN are the consecutive codes 37 to 40, so the range covers the four
        // arrows.
        const bool arrow = vk >= VK_LEFT && vk <= VK_DOWN;
        if (!arrow && vk != VK_RETURN) return 0;
        SetTimer(hwnd, kFocusTimer, kFocusTimeoutMs, nullptr);
        // With the highlight hidden, the key down only brings it back, at the saved stop or else
        // at OK.
        if (m_nFocus == -1) {
            m_nFocus = m_nSaved == -1 ? kOkId : m_nSaved;
            m_nSaved = -1;
        } else if (arrow) {
            m_nFocus = m_nFocus == kCheckId ? kOkId : kCheckId;
        } else if (m_nFocus == kCheckId) {
            m_bPressed = 1;
            RepaintCheck();
            SetOkLook(false);
            return 0;
        } else if (m_pOk) {
            // Gives the button a touch one pixel inside its corner, so that a key runs the same
            // button code as a finger.
            m_pOk->OnLButtonDown(m_pOk->Rect().left + 1, m_pOk->Rect().top + 1);
            RepaintCheck();
            return 0;
        }
        InvalidateRect(hwnd, &m_rcCheck, FALSE);
        SetOkLook(m_nFocus == kOkId);
        UpdateWindow(hwnd);
        return 0;
    }
    case WM_KEYUP:
        if (wParam != VK_RETURN) return 0;
        if (m_bPressed) {
            Toggle();
        } else if (m_nFocus == kOkId && m_pOk) {
            m_pOk->OnLButtonUp(m_pOk->Rect().left + 1, m_pOk->Rect().top + 1);
            SetTimer(hwnd, kFocusTimer, kFocusTimeoutMs, nullptr);
            SetOkLook(true);
        }
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == kOkId) {
            // Saves only when the tick differs from the stored setting.
            if (m_nValue != g_SettingData.hidePopup) {
                g_SettingData.hidePopup = m_nValue;
                g_SettingData.Save(0);
            }
            EndModal(1);
        }
        return 0;
    case WM_TIMER:
        if (wParam == kFocusTimer) {
            // Windows timers repeat: without this, the next tick would overwrite m_nSaved with the
            // -1 set below and lose the place.
            KillTimer(hwnd, kFocusTimer);
            m_nSaved = m_nFocus;
            m_nFocus = -1;
            RepaintCheck();
            SetOkLook(false);
            UpdateWindow(hwnd);
        }
        return 0;
    default: break;
    }
    return CWndBase::WindowProc(hwnd, msg, wParam, lParam);
}

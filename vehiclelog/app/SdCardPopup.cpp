// CSDCardPopup: its larger OK button and its notice.
#include "vehiclelog/app/SdCardPopup.h"

#include "vehiclelog/app/PopupPaint.h"

// Runs the popup modally over the full 800 by 480 area, then repaints the owner and gives it the
// focus, provided its window still exists after the modal loop.
int ShowSdCardPopup(HWND owner) {
    CSDCardPopup p;
    int r = p.DoModal(0, u"SDCARDPOPUP", nullptr, kPopupStyle, 0, 0, 800, 480, owner, nullptr, g_hInstance);
    if (owner && IsWindow(owner)) {
        InvalidateRect(owner, nullptr, FALSE);
        UpdateWindow(owner);
        SetFocus(owner);
    }
    return r;
}

LRESULT CSDCardPopup::OnCreate(bool*) {
    CreateOk(RECT{58, 389, 742, 453}, 78, 79, 80);
    // Focus is held twice, in the button's state and in m_nFocus, so both are set.
    m_ok.SetState(BS_FOCUSED_STATE, FALSE);
    m_nFocus = kOkButtonId;
    SetTimer(m_hWnd, kFocusTimer, kFocusTimeoutMs, nullptr);
    return 0;
}

void CSDCardPopup::PaintBody(HDC dc) {
    g_ImageTable.Draw(82, dc, 135, 120);
    PopupText(dc, 151, 224, 120, 518, 68, 0xFFFFFF, 30, false);
    PopupText(dc, 152, 58, 208, 684, 40, 0xB0ACA9, 20, true);
}

// CYesNoPopup: two answer buttons, an arrow toggles between them.
#include "vehiclelog/app/YesNoPopup.h"

#include "vehiclelog/app/CheckPopup.h"
#include "vehiclelog/app/PopupPaint.h"

namespace {
// WM_COMMAND turns these ids into the results 6 for yes and 7 for no.
constexpr int kYesId = 9600, kNoId = 9601;
}

// The pop-up object lives on the stack for as long as the modal loop runs. The result is 2 when
// the window could not be made or went away without an answer, so callers compare with yes.
int ShowYesNoPopup(HWND owner, int textNo) {
    CYesNoPopup p(textNo);
    int r = p.DoModal(0, u"YESNOPOPUP", nullptr, kPopupStyle, kSmallPopupX, kSmallPopupY, kSmallPopupW, kSmallPopupH,
                      owner, nullptr, g_hInstance);
    GiveBackFocus(owner, true);
    return r;
}

// Keeps one button lit: the old one goes back to normal before the new id is recorded. An m_nFocus
// of -1 means that none is lit.
void CYesNoPopup::Highlight(int id) {
    if (m_nFocus != -1 && m_nFocus != id)
        if (CImageButton* b = m_group.Find(m_nFocus)) b->SetState(BS_NORMAL_STATE, TRUE);
    m_nFocus = id;
    if (CImageButton* b = m_group.Find(id)) b->SetState(BS_FOCUSED_STATE, TRUE);
}

LRESULT CYesNoPopup::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
    switch (msg) {
    case WM_CREATE: {
        const int images[4] = {250, 251, 252, -1};
        auto* yes = new CImageButton;
        yes->Create(kYesId, RECT{290, 270, 552, 332}, hwnd, images, 20, 0xFFFFFF, 26);
        auto* no = new CImageButton;
        no->Create(kNoId, RECT{28, 270, 290, 332}, hwnd, images, 13, 0xFFFFFF, 26);
        m_group.Add(yes);
        m_group.Add(no);
        Highlight(kYesId);
        SetTimer(hwnd, kFocusTimer, kFocusTimeoutMs, nullptr);
        return 0;
    }
    case WM_DESTROY:
        KillTimer(hwnd, kFocusTimer);
        m_group.DestroyAll();
        // Leaves the switch instead of returning, because CWndBase::WindowProc must still see
        // WM_DESTROY to unbind the window.
        break;
    // Reports the background as erased, so the white brush of the class is not painted before the
    // pop-up.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
        PaintPopup(hwnd, kSmallPopupW, kSmallPopupH, 3, [&](HDC dc) {
            if (m_nTextNo != -1) PopupText(dc, m_nTextNo, 138, 69, 300, 44, 0xFFFFFF, 23, true);
            m_group.DrawAll(dc);
        });
        return 0;
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        if (id == kYesId || id == kNoId) {
            Highlight(id);
            EndModal(id == kYesId ? 6 : 7);
        }
        return 0;
    }
    case WM_KEYDOWN:
        // VK_LEFT to VK_DOWN are four consecutive codes, so the range takes just the arrow keys.
        if (wParam != VK_RETURN && (wParam < VK_LEFT || wParam > VK_DOWN)) return 0;
        SetTimer(hwnd, kFocusTimer, kFocusTimeoutMs, nullptr);
        // With no button lit, the first key only brings the highlight back, to the saved button or
        // else to yes; even Return does not answer then.
        if (m_nFocus == -1) {
            Highlight(m_nSavedFocus == -1 ? kYesId : m_nSavedFocus);
            m_nSavedFocus = -1;
        } else if (wParam == VK_RETURN) {
            m_group.PressAt(m_nFocus);
        } else {
            Highlight(m_nFocus == kYesId ? kNoId : kYesId);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_RETURN && m_nFocus != -1) m_group.ReleaseAt(m_nFocus);
        return 0;
    case WM_TIMER:
        if (wParam == kFocusTimer) {
            KillTimer(hwnd, kFocusTimer);
            // Kept so that the next key lights the same button again.
            m_nSavedFocus = m_nFocus;
            if (CImageButton* b = m_group.Find(m_nFocus)) b->SetState(BS_NORMAL_STATE, TRUE);
            m_nFocus = -1;
        }
        return 0;
    case WM_LBUTTONDOWN: {
        int hit = m_group.HitDown(x, y);
        // Pressing the other button drops the highlight without saving it, so the next key starts
        // at yes.
        if (hit != -1 && hit != m_nFocus && m_nFocus != -1) {
            if (CImageButton* b = m_group.Find(m_nFocus)) b->SetState(BS_NORMAL_STATE, TRUE);
            m_nFocus = -1;
        }
        return 0;
    }
    case WM_LBUTTONUP: m_group.HitUp(x, y); return 0;
    default: break;
    }
    return CWndBase::WindowProc(hwnd, msg, wParam, lParam);
}

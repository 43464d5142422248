// COptionPopup: creation, paint, keys, touch and the focus time-out of the option pop-ups.
#include "vehiclelog/app/OptionPopup.h"

#include "vehiclelog/app/PopupPaint.h"

// Runs a pop-up in which highlight and selection are separate: m_nFocus is the lit control, while
// the radio group holds the chosen option. Arrow keys move only the highlight, through the derived
// class's Next. Enter is replayed as a touch on the lit control, and the resulting WM_COMMAND
// moves the highlight or, for the close button, calls Finish. The focus timer puts the highlight
// out and remembers it in m_nSavedFocus for the next key.
CImageButton* COptionPopup::Control(int id) { return id == m_nCloseId ? &m_close : m_options.Find(id); }

void COptionPopup::SetHighlight(int id) {
    if (m_nFocus != -1 && m_nFocus != id) ClearHighlight();
    // The id is kept even when Control finds no button for it, so a derived pop-up can highlight
    // an item of its own and react in FocusMoved.
    m_nFocus = id;
    if (CImageButton* b = Control(id)) b->SetState(BS_FOCUSED_STATE, TRUE);
    FocusMoved(id);
}

void COptionPopup::ClearHighlight() {
    if (CImageButton* b = Control(m_nFocus))
        if (b->State() == BS_FOCUSED_STATE) b->SetState(BS_NORMAL_STATE, TRUE);
    m_nFocus = -1;
}

LRESULT COptionPopup::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The SHORT casts keep the sign, so 0xFFFF is read as -1 and not as 65535.
    const int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
    switch (msg) {
    case WM_CREATE: {
        const int closeImages[4] = {10, 11, 12, -1};
        m_close.Create(m_nCloseId, RECT{742, 12, 792, 62}, hwnd, closeImages);
        const int images[4] = {-1, m_nPress, m_nFocusImg, -1};
        for (const Option& o : Options()) {
            auto* b = new CToggleButton;
            b->Create(o.id, o.rc, hwnd, images, images, o.text, 0xD7D6D4, 0xD7D6D4, 17, 216, 215, m_nIconX, m_nIconY,
                      51);
            m_options.Add(b);
        }
        OnCreateExtra();
        // Selection follows OnCreateExtra, so a derived pop-up's extra controls exist before the
        // first highlight calls FocusMoved.
        m_options.Select(m_nInitial);
        SetHighlight(m_options.GetSelected());
        SetTimer(hwnd, kFocusTimer, kFocusTimeoutMs, nullptr);
        return 0;
    }
    case WM_DESTROY:
        KillTimer(hwnd, kFocusTimer);
        m_close.Release();
        m_options.DestroyAll();
        OnDestroyExtra();
        break;
    // Reports the background as erased, which avoids flicker before WM_PAINT.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
        PaintPopup(hwnd, 800, 480, 5, [&](HDC dc) {
            g_ImageTable.Draw(218, dc, 30, 77);
            PopupText(dc, m_nTitle, 36, 19, 200, 42, 0xFFFFFF, 24, false);
            m_close.Draw(dc);
            m_options.DrawAll(dc);
            PaintExtra(dc);
        });
        return 0;
    case WM_CTLCOLOREDIT: return OnCtlColor(wParam, lParam);
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == m_nCloseId) {
            SetHighlight(id);
            Finish();
        } else if (m_options.Find(id)) {
            SetHighlight(id);
        } else {
            OnOtherCommand(wParam, lParam);
        }
        return 0;
    }
    case WM_KEYDOWN: {
        const UINT vk = static_cast<UINT>(wParam);
        const bool arrow = vk >= VK_LEFT && vk <= VK_DOWN;
        if (!arrow && vk != VK_RETURN) return 0;
        SetTimer(hwnd, kFocusTimer, kFocusTimeoutMs, nullptr);
        // After a time-out the first key only relights the remembered control, or the selected
        // option if none was remembered; it neither moves nor presses.
        if (m_nFocus == -1) {
            SetHighlight(m_nSavedFocus == -1 ? m_options.GetSelected() : m_nSavedFocus);
            m_nSavedFocus = -1;
            return 0;
        }
        if (vk == VK_RETURN) {
            if (CImageButton* b = Control(m_nFocus)) {
                if (m_nFocus == m_nCloseId) b->OnLButtonDown(b->Rect().left + 1, b->Rect().top + 1);
                else m_options.HitDown(b->Rect().left + 1, b->Rect().top + 1);
            }
            return 0;
        }
        SetHighlight(Next(m_nFocus, vk));
        return 0;
    }
    case WM_KEYUP:
        if (wParam == VK_RETURN && m_nFocus != -1) {
            if (m_nFocus == m_nCloseId) {
                m_close.OnLButtonUp(0, 0);
            } else if (CImageButton* b = m_options.Find(m_options.GetSelected())) {
                m_options.HitUp(b->Rect().left + 1, b->Rect().top + 1);
            }
        } else if (wParam == kKeyConfirm) {
            // Posted, so closing takes the same WM_COMMAND path as a touch on the close button,
            // after this key message has returned.
            PostMessageW(hwnd, WM_COMMAND, static_cast<WPARAM>(m_nCloseId), 0);
        } else if (wParam == kKeyBack && m_hParent) {
            PostMessageW(m_hParent, WM_KEYUP, kKeyBack, lParam);
        }
        return 0;
    case WM_TIMER:
        if (wParam == kFocusTimer) {
            KillTimer(hwnd, kFocusTimer);
            m_nSavedFocus = m_nFocus;
            ClearHighlight();
        }
        return 0;
    case WM_LBUTTONDOWN: {
        BeforeTouch();
        int hit = m_options.HitDown(x, y);
        if (hit == -1) hit = m_close.OnLButtonDown(x, y);
        // The old highlight goes out at once; the touched control gets its own when its WM_COMMAND
        // arrives.
        if (hit != -1 && hit != m_nFocus && m_nFocus != -1) ClearHighlight();
        return 0;
    }
    case WM_LBUTTONUP:
        m_close.OnLButtonUp(x, y);
        if (m_options.HitUp(x, y) != -1) SetTimer(hwnd, kFocusTimer, kFocusTimeoutMs, nullptr);
        return 0;
    default: break;
    }
    return CWndBase::WindowProc(hwnd, msg, wParam, lParam);
}

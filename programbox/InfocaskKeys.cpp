// CInfocaskFrame: the keys of the box (Enter starts, the focus ring, list keys, close keys) and the
// mute notice seen before dispatch.
#include "common/ipc/messages.h"
#include "programbox/InfocaskDefs.h"
#include "programbox/InfocaskFrame.h"
#include "programbox/ProgramCodes.h"

// Moves the key focus around the box and turns key presses into actions. PreTranslateMessage sees
// messages before dispatch; arrow keys go through box::MoveFocus, which answers either with a step
// for the list or with a new index for ApplyFocus. m_nFocus holds that index: -1 is the list and 0
// to 9 are buttons.
void CInfocaskFrame::ApplyFocus(int index) {
    const int old = m_nFocus;
    m_nFocus = index;
    auto buttonOf = [](int i) -> UINT {
        if (i == 0) return IDC_BOX_CLOSE;
        if (i >= 1 && i <= 3) return IDC_BOX_TAB_DEFAULT + (i - 1);
        if (i >= 4 && i <= 7) return IDC_BOX_PAGEUP + (i - 4);
        if (i == 8) return IDC_BOX_DELETE;
        if (i == 9) return IDC_BOX_RUN;
        // Index -1, the list, ends here; Button(0) gives null, so leaving the list clears no
        // button.
        return 0;
    };
    if (CUBtn* b = Button(buttonOf(old)); b && old != index) b->SetBtnFocus(FALSE);
    if (index == -1) {
        m_list.SetFocus();
        DrawListTitle(TRUE);
    } else if (CUBtn* b = Button(buttonOf(index))) {
        b->SetBtnFocus(TRUE);
        DrawListTitle(FALSE);
    }
}

BOOL CInfocaskFrame::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_LAUN_MUTE_CHANGED) {
        if (msg->wParam == 1) m_nMute = 1;
        else if (msg->wParam == 0) m_nMute = 0;
        m_indicator.SetParentEDC(m_nMute);
    } else if (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) {
        const int key = static_cast<int>(msg->wParam);
        if (key == VK_RETURN) {
            StartSelected();  // a focused button has taken Enter itself as a click before this point
        } else if (msg->message == WM_KEYDOWN) {
            switch (key) {
            case 37:
            case 38:
            case 39:
            case 40:
            case 215:
            case 216: {
                const int n = m_list.GetCount(), sel = m_list.GetCurSel();
                // An empty list counts as being at both ends. With 7 entries, selection 6 is the
                // last row (6 >= 7 - 1).
                const box::FocusMove mv = box::MoveFocus(key, m_nFocus, n == 0 || sel <= 0, n == 0 || sel >= n - 1);
                if (mv.listStep < 0) {
                    m_list.MoveSelUp(1);
                    m_list.SetFocus();
                } else if (mv.listStep > 0) {
                    m_list.MoveSelDown(1);
                    m_list.SetFocus();
                } else {
                    ApplyFocus(mv.index);
                }
                // TRUE ends the handling here, so the focused control does not act on the same key
                // as well.
                return TRUE;
            }
            case 198:
                m_list.MoveSelUp(1);
                ApplyFocus(-1);
                return TRUE;
            case 199:
                m_list.MoveSelDown(1);
                ApplyFocus(-1);
                return TRUE;
            case 209:
            case 214:
                // Posted rather than sent, so the window closes after this message is done with.
                PostMessageW(WM_CLOSE, 0, 0);
                return TRUE;
            default:
                break;
            }
        }
    }
    return CFrameWnd::PreTranslateMessage(msg);
}

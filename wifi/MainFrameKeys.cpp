// CMainFrame's buttons and keys: tabs, paging, moving and deleting saved profiles, the pages, the
// key focus, and hiding.
#include "platform/core/wstr.h"
#include "wifi/FocusRules.h"
#include "wifi/MainFrame.h"
#include "wifi/NetworkAddPage.h"
#include "wifi/NetworkDetailPage.h"
#include "wifi/NetworkInfoPage.h"
#include "wifi/NetwispDefs.h"
#include "wifi/NetwispTexts.h"
#include "wifi/PopUpDlg.h"
#include "wifi/WifiRegistry.h"

// Turns button clicks and key presses into list moves, edits of the saved profiles, modal pages
// and focus changes. m_nFocus holds the focused item as a button index, kFocusList or kFocusClose.
// m_nStoredRow holds the list row and has to follow the selection, because a refill of the list
// selects its row from it. Edits go to the saved list under the m_pWifi lock and are saved, then
// FillSavedList rebuilds m_saved and the rows. Before the screen is built, clicks and focus moves
// do nothing.
void CMainFrame::OnButton(UINT id) {
    if (!m_bBuilt) return;
    m_nFocus = id == IDC_CLOSE ? kFocusClose : static_cast<int>(id) - IDC_TAB_AVAILABLE;
    // While an attempt from the window is under way, other buttons only apply the tab again.
    if (m_bConnecting && id != IDC_CLOSE && id != IDC_WIFI_ONOFF && id != IDC_CONNECT) {
        // ApplyTab sets both tab checks from m_nTab again, so a click on the other tab does not
        // switch tabs during the attempt.
        ApplyTab(m_nTab);
        return;
    }
    switch (id) {
    case IDC_CLOSE: Hide(); return;
    case IDC_TAB_AVAILABLE: ApplyTab(0); break;
    case IDC_TAB_SAVED: ApplyTab(1); break;
    case IDC_AUTOCONNECT:
        SetAutoConnect(!GetAutoConnect());
        Button(IDC_AUTOCONNECT)->SetCheck(GetAutoConnect());
        break;
    case IDC_PAGEUP:
    case IDC_PAGEUP_SMALL: PageMove(-1); break;
    case IDC_PAGEDOWN:
    case IDC_PAGEDOWN_SMALL: PageMove(1); break;
    case IDC_MOVE_UP: MoveSelected(-1); break;
    case IDC_MOVE_DOWN: MoveSelected(1); break;
    case IDC_WIFI_ONOFF: ToggleWifi(); break;
    case IDC_REFRESH:
        ShowWaitCursor(TRUE);
        if (m_pWifi) m_pWifi->TriggerRefresh();
        break;
    case IDC_CONN_INFO: ShowInfo(); break;
    case IDC_ADD_NETWORK: AddNetwork(); break;
    case IDC_DETAIL: ShowDetails(); break;
    case IDC_DELETE: DeleteSelected(); break;
    case IDC_CONNECT: ConnectSelected(); break;
    default: break;
    }
    UpdateButtons();
}

void CMainFrame::OnListSelChange() {
    if (m_list) m_nStoredRow = m_list->GetCurSel();
    if (m_bShown) DrawPageCounter();
}

void CMainFrame::OnListDblClk() { ConnectSelected(); }

void CMainFrame::PageMove(int direction) {
    if (!m_list || m_list->GetCount() == 0) return;
    // A page is 5 rows, the number CreateList sets up. With 12 rows, row 9 and direction 1 this
    // gives 14, which is cut to 11, the last row.
    int sel = m_list->GetCurSel() + direction * 5;
    if (sel < 0) sel = 0;
    if (sel > m_list->GetCount() - 1) sel = m_list->GetCount() - 1;
    m_list->SetCurSel(sel, direction < 0 ? LCD_PAGEUP : LCD_PAGEDOWN);
    m_nStoredRow = sel;
    DrawPageCounter();
}

void CMainFrame::DeleteSelected() {
    if (!m_list || !m_pWifi) return;
    const int sel = m_list->GetCurSel();
    // m_saved is filled in the order of the saved list, so sel serves as the index in both.
    if (sel < 0 || sel >= static_cast<int>(m_saved.size())) return;
    WCHAR ssid[33];
    GetSsidText(&m_saved[static_cast<std::size_t>(sel)], ssid);
    WCHAR text[128];
    StringCchPrintfW(text, 128, nwtext::kDeleteQuestion, ssid);
    if (!ShowPopup(text, nullptr, netwisp::NWPOPUP_OKCANCEL)) return;
    // The lock is taken only after the answer, so it is not held while the question is on screen.
    m_pWifi->Lock();
    if (CAccessPoint* saved = m_pWifi->SavedList()) {
        saved->RemoveAt(sel, TRUE);
        saved->Save(FALSE);
    }
    m_pWifi->Unlock();
    // FillSavedList takes the lock itself, so it runs after Unlock. When the last of 3 rows is
    // deleted, SelectStoredRow cuts the stored row from 2 to 1.
    FillSavedList();
    DrawPageCounter();
}

void CMainFrame::MoveSelected(int offset) {
    if (!m_list || !m_pWifi) return;
    const int sel = m_list->GetCurSel();
    const int count = static_cast<int>(m_saved.size());
    // The first profile cannot go up, nor the last one down: with 4 profiles, row 3 and offset 1
    // ends here.
    if (sel < 0 || sel >= count || (offset < 0 && sel == 0) || (offset > 0 && sel >= count - 1)) return;
    m_pWifi->Lock();
    if (CAccessPoint* saved = m_pWifi->SavedList()) {
        saved->Move(sel, offset);
        saved->Save(FALSE);
    }
    m_pWifi->Unlock();
    // Set before the refill, so that the selection follows the moved profile: row 1 with offset 1
    // becomes row 2.
    m_nStoredRow = sel + offset;
    FillSavedList();
    DrawPageCounter();
}

void CMainFrame::ShowDetails() {
    if (!m_list) return;
    const int sel = m_list->GetCurSel();
    if (sel < 0 || sel >= static_cast<int>(m_saved.size())) return;
    m_apUnderView = m_saved[static_cast<std::size_t>(sel)];
    m_bHaveProfileUnderView = TRUE;
    CNetworkDetailPage page(this);
    page.DoModal();
}

void CMainFrame::ShowInfo() {
    CNetworkInfoPage page(this);
    page.DoModal();
}

void CMainFrame::AddNetwork() {
    CNetworkAddPage page(this);
    // On the other tab no refill is needed, since ApplyTab(1) reads the saved list afresh.
    if (page.DoModal() == IDOK && m_nTab == 1) {
        FillSavedList();
        DrawPageCounter();
    }
}

void CMainFrame::MoveFocusTo(int index) {
    if (!m_bBuilt) return;
    m_nFocus = index;
    if (index == kFocusList) {
        if (m_list) m_list->SetFocus();
    } else if (index == kFocusClose) {
        m_btnClose->SetBtnFocus(TRUE);
    } else if (index >= 0 && index < 16) {
        m_btn[index]->SetBtnFocus(TRUE);
    }
}

BOOL CMainFrame::PreTranslateMessage(MSG* msg) {
    if (!m_bShown || (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP)) return CFrameWnd::PreTranslateMessage(msg);
    const WPARAM key = msg->wParam;
    // Tested before key-up messages are passed on, so either the press or the release of these
    // keys hides the window.
    if (key == VK_NW_CLOSE || key == VK_NW_CLOSE2) {
        Hide();
        return TRUE;
    }
    if (msg->message != WM_KEYDOWN) return CFrameWnd::PreTranslateMessage(msg);
    // The real window focus can differ from m_nFocus, which OnListSelChange does not set, so the
    // arrow keys below look at both.
    const bool listFocused = m_list && ::GetFocus() == m_list->m_hWnd;
    switch (key) {
    case VK_RETURN:
        // A focused button has taken Enter already (it clicks itself); what reaches the window connects.
        ConnectSelected();
        return TRUE;
    case VK_NW_LIST_UP:
    case VK_NW_LIST_DOWN:
        if (m_list && m_list->GetCount()) {
            if (key == VK_NW_LIST_UP) m_list->MoveSelUp(1);
            else m_list->MoveSelDown(1);
            m_nStoredRow = m_list->GetCurSel();
            DrawPageCounter();
        }
        // These two keys work the list wherever the focus is, and then bring the focus to it.
        MoveFocusTo(kFocusList);
        return TRUE;
    case VK_UP:
    case VK_DOWN:
        if (listFocused || m_nFocus == kFocusList) {
            if (m_list && m_list->GetCount()) {
                if (key == VK_UP) m_list->MoveSelUp(1);
                else m_list->MoveSelDown(1);
                m_nStoredRow = m_list->GetCurSel();
                DrawPageCounter();
            }
            // The key is used up even when the list is empty, so it does not move the focus off
            // the list.
            return TRUE;
        }
        MoveFocusTo(MainFrameMoveFocus(m_nTab, key == VK_UP ? FocusKey::Up : FocusKey::Down, m_nFocus,
                                       m_list && m_list->GetCount() > 0));
        return TRUE;
    case VK_LEFT:
    case VK_NW_LEFT2:
        MoveFocusTo(MainFrameMoveFocus(m_nTab, FocusKey::Left, listFocused ? kFocusList : m_nFocus,
                                       m_list && m_list->GetCount() > 0));
        return TRUE;
    case VK_RIGHT:
    case VK_NW_RIGHT2:
        MoveFocusTo(MainFrameMoveFocus(m_nTab, FocusKey::Right, listFocused ? kFocusList : m_nFocus,
                                       m_list && m_list->GetCount() > 0));
        return TRUE;
    default: return CFrameWnd::PreTranslateMessage(msg);
    }
}

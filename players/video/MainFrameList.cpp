// CMainFrame: the list view of the play list, moving entries, the subtitle switch and the reaction
// to a storage card or disk being removed.
#include <algorithm>

#include "players/video/MainFrame.h"
#include "players/video/PlayLogic.h"

namespace {
// The comparison ignores case, and an empty prefix matches nothing, so an unset prefix can't claim
// a path.
bool StartsWith(const CString& text, const CString& prefix) {
    return prefix.GetLength() > 0 && text.GetLength() >= prefix.GetLength() &&
           text.Left(prefix.GetLength()).CompareNoCase(prefix) == 0;
}
const CString kSdPrefix(u"\\SDMMC\\");
const CString kUsbPrefix(u"\\USB Disk\\");
}  // namespace

// Rebuilds the rows from m_PlayList and finds the current entry again by its path, because its
// index may have changed since the last call. If the path is not found, the old m_nCurrentPos
// stays as long as it is in range.
void CMainFrame::RefreshList() {
    m_listPlay.DeleteAllItems(FALSE);
    int found = -1;
    for (int i = 0; i < m_PlayList.GetCount(); ++i) {
        CPlayListItem* item = m_PlayList.GetItem(FALSE, static_cast<UINT>(i));
        if (!item) continue;
        LCSUBITEM subs[2];
        subs[0].uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        subs[0].crNormal = 0x000000;
        subs[0].crMarked = 0x0042FF;
        subs[1].pszText = item->GetFileName();
        subs[1].bOwned = TRUE;
        subs[1].uFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
        subs[1].crNormal = 0x000000;
        subs[1].crMarked = 0x0042FF;
        m_listPlay.AddItem(subs, 2);
        // The loop does not stop at a match: if entries 2 and 5 have the same path, the position
        // becomes 5.
        if (!m_strCurrentFile.IsEmpty() && m_strCurrentFile == CString(item->GetPath())) found = i;
    }
    if (found >= 0) m_nCurrentPos = found;
    if (m_PlayList.GetCount() == 0) {
        m_listPlay.SetCurSel(-1, 0, 0, FALSE);
        DrawPageCount();
        return;
    }
    // After entries are deleted the old position can lie past the end: position 7 in a list of 5
    // goes back to 0.
    if (!movara::ValidIndex(m_nCurrentPos, m_PlayList.GetCount())) m_nCurrentPos = 0;
    m_listPlay.SetMarkItem(m_nCurrentPos, FALSE);
    m_listPlay.SetCurSel(m_nCurrentPos, 0, 0, FALSE);
    m_listPlay.UpdateList(TRUE, TRUE);
    DrawPageCount();
}

void CMainFrame::OnListSelChange() {
    const int sel = m_listPlay.GetCurSel();
    // While a file is playing or paused, moving the selection must not change the current file, so
    // position and path follow it only in the stopped state.
    if (m_nCurrentState == STATE_STOPPED && m_listPlay.GetCount() > 0 && movara::ValidIndex(sel, m_PlayList.GetCount())) {
        m_nCurrentPos = sel;
        m_strCurrentFile = PathAt(sel);
    }
    DrawPageCount();
}

void CMainFrame::OnListDblClk() {
    const int sel = m_listPlay.GetCurSel();
    if (!movara::ValidIndex(sel, m_PlayList.GetCount())) return;
    // The old file and its subtitles are stopped first, then the new position and path are set, so
    // that PlayFile starts with both in place.
    m_nCurrentState = STATE_STOPPED;
    m_wndScreen.DrawBlackImage();
    m_wndScreen.Refresh();
    m_PlayMgr.Stop();
    m_wndScreen.StopSubtitle();
    m_nCurrentPos = sel;
    m_strCurrentFile = PathAt(sel);
    PlayFile(-1);
    SetFocusItem(m_nFocus, 1);
}

void CMainFrame::OnListSetFocus() {
    m_nFocus = 2;
    DrawListTitle(TRUE);
    KeepFocus();
}

void CMainFrame::OnListKillFocus() { DrawListTitle(FALSE); }

void CMainFrame::MoveListItem(bool up) {
    HideVolumeWndIfVisible();
    m_nFocus = up ? 4 : 5;
    const int sel = m_listPlay.GetCurSel(), count = m_PlayList.GetCount();
    // At either end the neighbour is out of range (row 0 moved up gives -1) and nothing is
    // swapped.
    const int other = up ? sel - 1 : sel + 1;
    if (movara::ValidIndex(sel, count) && movara::ValidIndex(other, count)) {
        m_PlayList.SwapItems(FALSE, static_cast<UINT>(sel), static_cast<UINT>(other));
        if (up) m_listPlay.MoveItemUp();
        else m_listPlay.MoveItemDown();
        // The current position follows its entry. Moving row 3 up swaps it with row 2: a position
        // of 3 becomes 2, and a position of 2 becomes 3.
        if (m_nCurrentPos == sel) m_nCurrentPos = other;
        else if (m_nCurrentPos == other) m_nCurrentPos = sel;
    }
    KeepFocus();
    m_PlayList.SaveFile(kPlayListPath);
}

// ---- subtitles ----
void CMainFrame::CheckSubTitle() {
    // m_bSubscriptUse is the master switch. m_bUseSubTitle says whether subtitles are turned on,
    // and m_bSubTitleExist whether the last load for the current file succeeded.
    if (!m_bSubscriptUse) {
        m_btn[10].EnableBtn(FALSE);
        return;
    }
    if (m_wndScreen.LoadSubtitle(m_strCurrentFile)) {
        m_bSubTitleExist = TRUE;
        m_btn[10].EnableBtn(TRUE);
        if (m_bUseSubTitle) {
            if (m_nCurrentState != STATE_STOPPED) m_wndScreen.StartSubtitle();
            m_btn[10].SetCheck(1);
        }
    } else {
        m_bSubTitleExist = FALSE;
        m_btn[10].SetCheck(0);
        // Without a subtitle file the button stays enabled only in the stopped state.
        m_btn[10].EnableBtn(m_nCurrentState == STATE_STOPPED ? TRUE : FALSE);
    }
}

void CMainFrame::ToggleSubTitle() {
    // Carries out the value m_bUseSubTitle already has, so callers change the flag first. If
    // loading fails, the flag goes back to FALSE and the button is unchecked.
    if (!m_bUseSubTitle) {
        m_btn[10].SetCheck(0);
        m_wndScreen.StopSubtitle();
        return;
    }
    if (m_wndScreen.LoadSubtitle(m_strCurrentFile)) {
        m_btn[10].SetCheck(1);
        if (m_nCurrentState != STATE_STOPPED) m_wndScreen.StartSubtitle();
        m_bUseSubTitle = m_bSubTitleExist = TRUE;
    } else {
        m_btn[10].SetCheck(0);
        m_bUseSubTitle = m_bSubTitleExist = FALSE;
    }
}

void CMainFrame::OnBtnSubTitle() {
    if (BrowserOrSettingExists()) return;
    HideVolumeWndIfVisible();
    m_nFocus = 12;
    CloseVolumeWnd();
    KeepFocus();
    // When stopped, a press switches nothing; the check mark is just set again from the flags.
    if (m_nCurrentState == STATE_STOPPED) {
        m_btn[10].SetCheck(m_bUseSubTitle && m_bSubTitleExist ? 1 : 0);
        return;
    }
    m_bUseSubTitle = !m_bUseSubTitle;
    ToggleSubTitle();
}

void CMainFrame::SetUseSubTitle(BOOL use) {
    m_bSubscriptUse = use;
    const bool stopped = m_nCurrentState == STATE_STOPPED;
    m_btn[10].EnableBtn((use && stopped) || (use && !stopped && m_bSubTitleExist) ? TRUE : FALSE);
    // Clearing the flag sends ToggleSubTitle into its stop branch. Switching use on leaves
    // m_bUseSubTitle as it was.
    if (!use) m_bUseSubTitle = FALSE;
    ToggleSubTitle();
}

// ---- storage removal ----
void CMainFrame::CheckMediaRemoval() {
    m_StorageList.FindAllStorage();
    std::vector<CString> prefixes;
    for (int s = 0; s < m_StorageList.GetCount(); ++s) {
        CStoreInfo* store = m_StorageList.GetStore(s);
        for (int p = 0; store && p < store->GetPartitionCount(); ++p) {
            const PARTINFO* part = store->GetPartition(p);
            if (!part) continue;
            // Volume names may come with or without a leading backslash; both SDMMC and \SDMMC
            // become \SDMMC\, the form StartsWith needs.
            CString name(part->szVolumeName);
            name.TrimLeft(u'\\');
            if (!name.IsEmpty()) prefixes.push_back(CString(u"\\") + name + CString(u"\\"));
        }
    }
    CString kept, removed;
    bool anyRemoved = false;
    // Runs from the end so that deleting an entry does not shift the indexes still to be visited.
    for (int i = m_PlayList.GetCount() - 1; i >= 0; --i) {
        CPlayListItem* item = m_PlayList.GetItem(FALSE, static_cast<UINT>(i));
        if (!item) continue;
        const CString path(item->GetPath());
        auto hit = std::find_if(prefixes.begin(), prefixes.end(), [&](const CString& p) { return StartsWith(path, p); });
        if (hit != prefixes.end()) {
            // Overwritten at each match, so it ends as the mounted volume of the surviving entry
            // nearest the top of the list.
            kept = *hit;
            continue;
        }
        if (StartsWith(path, kSdPrefix)) removed = kSdPrefix;
        else if (StartsWith(path, kUsbPrefix)) removed = kUsbPrefix;
        m_PlayList.DeleteItem(FALSE, static_cast<UINT>(i));
        anyRemoved = true;
    }
    if (!anyRemoved) {
        RefreshList();
    } else {
        const CString& reference = !kept.IsEmpty() ? kept : removed;
        const CString playing = m_strCurrentFile.Left(reference.GetLength());
        if (m_nCurrentState == STATE_STOPPED || (!kept.IsEmpty() && playing.CompareNoCase(kept) == 0)) {
            RefreshList();
            UpdateMarquee();
            HideMarquee();
            KillTimer(TIMER_PROGRESS);
            ClearProgress();
        } else {
            m_bMediaReady = m_PlayList.GetCount() > 0 ? TRUE : FALSE;
            BeginWaitCursor();
            m_PlayMgr.Pause();
            m_nCurrentState = STATE_STOPPED;
            DrawPlayTime();
            m_wndScreen.Refresh();
            m_PlayMgr.Stop();
            EndWaitCursor();
            m_btn[7].SetCheck(0);
            m_PlayMgr.SetShowVideoWindow(FALSE);
            m_wndScreen.m_nScreenMode = FULL_SCREEN;
            m_wndScreen.CycleScreenMode();
            m_nScreenMode = NORMAL_SCREEN;
            m_wndScreen.StopSubtitle();
            m_wndScreen.Refresh();
            SetForegroundWindow();
            RefreshList();
            UpdateMarquee();
            HideMarquee();
            KillTimer(TIMER_PROGRESS);
            ClearProgress();
            CString notice;
            // If entries on one of the two known volumes survived, the notice names the other one.
            // If none survived, the volume of the current file decides.
            if (!kept.IsEmpty()) {
                if (kept.CompareNoCase(kSdPrefix) == 0) notice = kTextUsbRemoved;
                else if (kept.CompareNoCase(kUsbPrefix) == 0) notice = kTextSdRemoved;
            } else if (playing.CompareNoCase(kSdPrefix) == 0) {
                notice = kTextSdRemoved;
            } else if (playing.CompareNoCase(kUsbPrefix) == 0) {
                notice = kTextUsbRemoved;
            }
            ShowNotice(0, notice);
        }
    }
    // An open file browser shows the same play list, so it is refreshed on both paths.
    if (m_pFileBrowser && m_pFileBrowser->m_hWnd) m_pFileBrowser->RefreshPlayList();
}

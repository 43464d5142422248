// CFileBrowser's right pane: the play-list view and its copy, delete, move and play commands.
#include <algorithm>
#include <set>

#include "players/common/BrowserScan.h"
#include "players/common/FileBrowser.h"
#include "players/common/SkinImage.h"

namespace {
// Shows the host's play list as rows and carries out the copy and delete commands on it. Both read
// the check boxes first, change the CPlayList, then rebuild the rows through RefreshPlayList and
// tell the player, so a check has to be read before the rebuild discards its row. Moving a row is
// left to the list control, and a double click sends the player commands through PostFrame.
// Without a host there is no play list, and the copy and rebuild steps return early.
const RECT kRightCounter{715, 96, 789, 126};
// COLORREF holds blue, green, red from the high byte down, so this is red 0x16, green 0x19, blue
// 0x1D.
constexpr COLORREF kTextColour = 0x1D1916;
}  // namespace

void CFileBrowser::DrawRightCounter() {
    DrawText(kRightCounter, fb::Counter(m_listPlay.GetCurSel(), m_listPlay.GetCount()), 5, kTextColour,
             DT_CENTER | DT_VCENTER | DT_SINGLELINE, &m_patchRightCount);
}

void CFileBrowser::RefreshPlayList() {
    CPlayList* pl = PlayList();
    if (!pl) return;
    // Cleared only once a play list is known to exist; without one the old rows stay.
    m_listPlay.DeleteAllItems(FALSE);
    int current = -1;
    for (int i = 0; i < pl->GetCount(); ++i) {
        CPlayListItem* item = pl->GetItem(FALSE, static_cast<UINT>(i));
        if (!item) continue;
        LCSUBITEM subs[3];
        subs[0].nImage = 0;
        subs[0].nValue = 0;
        subs[1].uFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
        subs[1].crNormal = 0x000000;
        // Red 0xFF, green 0x42, blue 0: the orange-red that sets the marked row apart from the
        // black ones.
        subs[1].crMarked = 0x0042FF;
        subs[2].pszText = item->GetFileName();
        subs[2].bOwned = TRUE;
        subs[2].uFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
        subs[2].crNormal = 0x000000;
        subs[2].crMarked = 0x0042FF;
        m_listPlay.AddItem(subs, 3);
        if (item->IsCurrent()) current = i;
    }
    // An empty list selects -1, which makes the counter drawn next read 000/000; otherwise row 0
    // gives 001 before the slash.
    m_listPlay.SetCurSel(m_listPlay.GetCount() > 0 ? 0 : -1, 0, 0, FALSE);
    DrawRightCounter();
    // The playing row is marked and scrolled into view; the selection stays on row 0.
    if (current >= 6) m_listPlay.m_nTop = std::min(current, std::max(0, m_listPlay.GetCount() - 6));
    // When no item is current this passes -1, a number that matches no row.
    m_listPlay.SetMarkItem(current, TRUE);
    m_listPlay.UpdateList(TRUE, TRUE);
}

void CFileBrowser::MovePlayListRowUp() { m_listPlay.MoveItemUp(); }

void CFileBrowser::MovePlayListRowDown() { m_listPlay.MoveItemDown(); }

void CFileBrowser::MarkPlayListItem(int row) {
    m_listPlay.SetMarkItem(row, TRUE);
    m_listPlay.UpdateList(TRUE, TRUE);
}

void CFileBrowser::AddCheckedToPlayList() {
    CEPList checked;
    // Only the count is wanted here; the list comes back holding heap-allocated ints that the
    // caller must free, and the loop below asks each row for its check again.
    const int n = m_listFolder.GetCheckedItems(&checked);
    while (checked.GetCount() > 0) delete static_cast<int*>(checked.RemoveHead());
    if (n <= 0) return;
    CPlayList* pl = PlayList();
    if (!pl) return;
    const CString folder = fb::CurrentPath(m_stack);
    bool stopped = false;
    std::set<std::u16string> keep;  // files checked but not added
    for (int row = 0; row < m_listFolder.GetCount(); ++row) {
        if (m_listFolder.GetCheck(row) != 1) continue;
        // The same row number indexes the list control and m_entries, so the two must stay
        // parallel until RefreshFolder runs.
        const WIN32_FIND_DATA* fd = m_entries.GetAt(row);
        if (!fd) continue;
        // The limit is tested before each addition: with a limit of 100 and 98 items present, five
        // checked files give two additions and three names in keep.
        if (stopped || pl->GetCount() >= m_cfg.nPlayListLimit) {
            stopped = true;
            keep.insert(fd->cFileName);
            continue;
        }
        // In these entries dwFileAttributes holds the browser's kind, not Win32 attribute bits,
        // hence the comparison by equality.
        if (fd->dwFileAttributes == FB_KIND_FOLDER) continue;
        pl->AddItem(folder, fd, FALSE);
        m_listFolder.SetCheck(row, 0, FALSE);
    }
    if (stopped) {
        CString text;
        text.Format(u"\uC6D0\uD65C\uD55C \uD30C\uC77C \uC7AC\uC0DD\uC744 \uC704\uD574 \uC7AC\uC0DD \uBAA9\uB85D "
                    u"\uD30C\uC77C \uAC2F\uC218\uB97C\r\n%d\uACE1 \uC774\uD558\uB85C \uC81C\uD55C\uD569\uB2C8\uB2E4.",
                    m_cfg.nPlayListLimit);
        ShowPopUp(0, text);
    }
    pl->RebuildOrder();
    RefreshPlayList();
    RefreshFolder();
    // RefreshFolder has reread the folder, so the checks are restored by the copied names rather
    // than by row numbers or entry pointers from before.
    if (m_cfg.bKeepChecksAfterCopy && !keep.empty()) {
        for (int row = 0; row < m_entries.GetCount(); ++row)
            if (keep.count(m_entries.GetAt(row)->cFileName)) m_listFolder.SetCheck(row, 1, FALSE);
        m_listFolder.UpdateList(TRUE, TRUE);
    }
    PostFrame(CMD_FB_PLAYLIST_CHANGED, 0);
    m_bSelectAllLeft = m_bSelectAllRight = FALSE;
}

int CFileBrowser::DeleteCheckedItems() {
    CEPList checked;
    const int n = m_listPlay.GetCheckedItems(&checked);
    while (checked.GetCount() > 0) delete static_cast<int*>(checked.RemoveHead());
    if (n <= 0) return 0;
    CString text;
    text.Format(u"%d\uAC1C \uD56D\uBAA9\uC744 \uC0AD\uC81C\uD558\uC2DC\uACA0\uC2B5\uB2C8\uAE4C?", n);
    const int answer = ShowPopUp(1, text);
    // Cancelling still returns 1; 0 is kept for the case where nothing was checked.
    if (answer == IDCANCEL) {
        if (m_cfg.bDirectDelete) {
            m_bDeleteCancelled = TRUE;
            FocusControl(IDC_FB_DELETE);
        }
        return 1;
    }
    if (m_cfg.bDirectDelete) FocusControl(IDC_FB_DELETE);
    CPlayList* pl = PlayList();
    if (pl && pl->GetCount() > 0) {
        // Rows and play-order indices are the same until the view is rebuilt below.
        for (int i = std::min(pl->GetCount(), m_listPlay.GetCount()) - 1; i >= 0; --i) {
            if (m_listPlay.GetCheck(i) != 1) continue;
            // Compared before DeleteItem, while i still names the item being played.
            if (i == pl->GetCurrentIndex(FALSE)) PostFrame(CMD_FB_STOP, 0);
            pl->DeleteItem(FALSE, static_cast<UINT>(i));
        }
    }
    RefreshPlayList();
    if (m_cfg.bDirectDelete) {
        if (m_pHost) m_pHost->BrowserPlayListEdited();
    } else {
        PostFrame(CMD_FB_PLAYLIST_CHANGED, 0);
    }
    m_bSelectAllRight = FALSE;
    return 1;
}

void CFileBrowser::TogglePlayListChecks() {
    // The flag decides, not the rows' present checks; copying and deleting reset it, so the next
    // toggle checks every row.
    m_bSelectAllRight = !m_bSelectAllRight;
    for (int i = 0; i < m_listPlay.GetCount(); ++i) m_listPlay.SetCheck(i, m_bSelectAllRight ? 1 : 0, FALSE);
    m_listPlay.UpdateList(TRUE, TRUE);
}

void CFileBrowser::OnPlayListSelChange() { DrawRightCounter(); }

void CFileBrowser::OnPlayListDblClk() {
    const int sel = m_listPlay.GetCurSel();
    if (sel < 0) return;
    // The play command is sent ahead of the closing one and carries the selected row number.
    PostFrame(CMD_FB_PLAY, sel);
    PostFrame(CMD_FB_CLOSING, 0);
}

void CFileBrowser::OnPlayListSetFocus() {
    m_nFocusedId = IDC_FB_PLAYLIST;
    DrawPaneTitle(true, true);
}

// m_nFocusedId is left alone, so FocusedId still names this list until another control records
// itself.
void CFileBrowser::OnPlayListKillFocus() { DrawPaneTitle(true, false); }

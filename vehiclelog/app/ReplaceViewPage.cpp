// CReplaceViewPage: the record's fields, deletion with the daemon notice, and the page switches.
#include "vehiclelog/app/ReplaceViewPage.h"

#include "common/ipc/names.h"
#include "vehiclelog/app/CheckPopup.h"
#include "vehiclelog/app/Resources.h"
#include "vehiclelog/app/StoreSave.h"
#include "vehiclelog/app/YesNoPopup.h"

BOOL CReplaceViewPage::Create(int id, const RECT& rc, HWND owner, int flag, int index) {
    if (!CPageBase::Create(id, rc, owner, flag)) return FALSE;
    AddButton(1303, RECT{550, 89, 625, 124}, 288, 289, 290, -1, 70, 0xFFFFFF, 16, 244, 9, 9, 30);
    AddButton(1304, RECT{551, 365, 622, 398}, 68, 69, 70, -1, 71, 0xFFFFFF, 17, 245, 7, 8, 28);
    AddButton(1305, RECT{637, 365, 708, 398}, 68, 69, 70, -1, 72, 0xFFFFFF, 17, 246, 7, 8, 28);
    AddButton(1300, RECT{636, 89, 786, 124}, 41, 42, 43, -1, 9, 0xFFFFFF, 16, 248, 15, 8, 36);
    AddButton(1302, RECT{725, 183, 783, 241}, 50, 51, 52, 53);
    AddButton(1301, RECT{725, 331, 783, 389}, 54, 55, 56, 57);
    SetFocusItem(1300);
    // The index counts from the newest record. An index out of range loads nothing and leaves
    // m_rec as it was constructed, a case Draw and Delete both allow for.
    if (index >= 0 && index < g_RDataList.Count()) m_rec = g_RDataList.GetNewest(index);
    m_nIndex = index;
    return TRUE;
}

int CReplaceViewPage::Draw(HDC hdc) {
    if (!m_nFlag) return 0;
    g_ImageTable.Draw(236, hdc, 9, 83);
    g_ImageTable.Draw(237, hdc, 16, 83, 767, -1);
    g_ImageTable.Draw(238, hdc, 783, 83);
    g_ImageTable.Draw(239, hdc, 10, 135, 706, -1);
    g_ImageTable.Draw(240, hdc, 10, 357);
    g_ImageTable.Draw(241, hdc, 18, 357, 701, -1);
    g_ImageTable.Draw(242, hdc, 719, 135, 77, 265);
    g_ImageTable.Draw(243, hdc, 719, 400);
    g_ImageTable.Draw(66, hdc, 716, 135, 4, 270);
    g_ImageTable.Draw(75, hdc, 40, 107);
    for (int i = 0; i < 5; ++i) g_ImageTable.Draw(77, hdc, 62, 155 + 33 * i);
    m_group.DrawAll(hdc);
    const UINT L = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    const COLORREF ink = RGB(21, 25, 27);
    DrawStr(hdc, std::u16string(Text(125).c_str()) + u" " + Text(117).c_str(), Rc(62, 90, 272, 135), L, 19, ink);
    // A zero date marks a page without a record, so the date, odometer and cost are left out
    // rather than drawn as zeros. The item name has its own test, since code -1 means none.
    if (m_rec.date) DrawStr(hdc, LongDate(m_rec.date), Rc(197, 142, 347, 175), L, 18, ink);
    if (m_rec.code != -1) DrawStr(hdc, ShortItemName(m_rec.code), Rc(197, 175, 347, 208), L, 18, ink);
    if (m_rec.date) {
        DrawStr(hdc, Grouped(m_rec.odometer) + Text(35).c_str(), Rc(197, 208, 347, 241), L, 18, ink);
        DrawStr(hdc, Grouped(m_rec.cost) + Text(34).c_str(), Rc(197, 241, 347, 274), L, 18, ink);
    }
    DrawStr(hdc, m_rec.memo, Rc(197, 278, 622, 334), DT_LEFT | DT_WORDBREAK | DT_END_ELLIPSIS, 18, ink);
    const int labels[5][2] = {{126, 142}, {112, 175}, {85, 208}, {18, 241}, {129, 274}};
    for (auto& l : labels) DrawTextAt(hdc, l[0], RcWH(84, l[1], 150, 33), L, 18, RGB(70, 70, 70));
    DrawStr(hdc, u"1/1", Rc(725, 141, 783, 168), DT_CENTER | DT_VCENTER | DT_SINGLELINE, 18, RGB(30, 30, 30));
    return 1;
}

// The last choice in a row is taken for down; from 1302, right also leads to 1301.
int CReplaceViewPage::Target(int from, UINT vk) {
    const int L = vk == VK_LEFT, U = vk == VK_UP, R = vk == VK_RIGHT;
    switch (from) {
    case 1300: return L || R ? 1303 : U ? kLeaveUp : 1305;
    case 1301: return L ? 1305 : U ? 1302 : R ? 1304 : kLeaveDown;
    case 1302: return L || U ? 1300 : 1301;
    case 1303: return L || R ? 1300 : U ? kLeaveUp : 1304;
    case 1304: return L ? 1301 : U ? 1303 : R ? 1305 : kLeaveDown;
    case 1305: return L ? 1304 : U ? 1300 : R ? 1301 : kLeaveDown;
    default: return kNoTarget;
    }
}

// Asks first, then removes the record, saves and returns to page 9. The guard is checked after
// each popup, before members are used again.
void CReplaceViewPage::Delete() {
    CPageGuard guard(this);
    if (ShowYesNoPopup(m_hOwner, 75) != kYes) {
        if (guard.Alive()) {
            FocusCommand(1304);
            RestartTimer();
        }
        return;
    }
    if (!guard.Alive()) return;
    bool newest = false;
    // Must come before Remove: it asks whether this is the record FindByCode gives for its item,
    // and only then does the daemon need a notice.
    if (g_CDataList.IsSet(m_rec.code)) newest = g_RDataList.FindByCode(m_rec.code).id == m_rec.id;
    // Id 0 means no stored record; removal, saving and the notice are skipped, and the page still
    // switches below.
    if (m_rec.id != 0 && g_RDataList.Remove(m_rec.id)) {
        if (!SaveOrReload(g_RDataList, u"R.DAT")) {
            ShowSaveFailPopup(m_hOwner);
            if (!guard.Alive()) return;
            // The store has been read again from the file, so the item's records are unchanged and
            // the daemon is not told.
            newest = false;
        }
        if (newest)
            if (HWND daemon = FindWindowW(nullptr, hu::ipc::kWndOdolineDaemon))
                PostMessageW(daemon, WM_ODOLINE_DATA_CHANGED, static_cast<WPARAM>(m_rec.code), 1);
    }
    // Reached after a failed save as well, with the index passed on unchanged.
    PostShowPage(9, 0, m_nIndex);
}

void CReplaceViewPage::OnCommand(WPARAM wParam, LPARAM) {
    const int id = LOWORD(wParam);
    if (id < 1300 || id > 1305) return;
    FocusCommand(id);
    switch (id) {
    // -1 asks page 17 for a new record, while 1305 sends the id of this one. Both pass m_nIndex,
    // which lets a cancelled edit return to the same position.
    case 1300: PostShowPage(17, m_nIndex, -1); return;
    case 1303: PostShowPage(9, 0, m_nIndex); return;
    case 1304: Delete(); return;
    case 1305: PostShowPage(17, m_nIndex, static_cast<LPARAM>(m_rec.id)); return;
    // The paging buttons 1301 and 1302 end here: they take the focus and nothing more, as the page
    // holds a single record.
    default: return;
    }
}

// CExpenseFormPage: category and date pop-ups, memo and amount boxes, cancel and save.
#include "vehiclelog/app/ExpenseFormPage.h"

#include <cstring>

#include "vehiclelog/app/CheckPopup.h"
#include "vehiclelog/app/DatePopup.h"
#include "vehiclelog/app/MTypePopup.h"
#include "vehiclelog/app/RecordViewPage.h"
#include "vehiclelog/app/Resources.h"
#include "vehiclelog/app/StoreSave.h"

namespace {
// Edits one expense record in a working copy, m_rec, and then goes back to the page chosen by the
// mode. Create fills the copy from a date or a stored id, the pop-ups change category and date in
// it, and the memo and amount stay in their boxes until Save collects them. Save puts the copy in
// the store, sorts, writes the file, and only then posts the next page. Save treats an id of 0 as
// a new record.
void CopyInto(char16_t (&dst)[20], const std::u16string& s) {
    // One of the 20 places is left for the terminator; clearing the whole array first supplies it
    // for short texts too.
    const std::size_t n = s.size() < 19 ? s.size() : 19;
    std::memset(dst, 0, sizeof(dst));
    std::memcpy(dst, s.data(), n * sizeof(char16_t));
}
}  // namespace

BOOL CExpenseFormPage::Create(int id, const RECT& rc, HWND owner, int flag, int arg, int mode, LPARAM value) {
    if (!CPageBase::Create(id, rc, owner, flag)) return FALSE;
    m_nArg = arg;
    m_nMode = mode;
    AddButton(1800, RECT{730, 122, 788, 180}, 50, 51, 52, 53);
    AddButton(1801, RECT{730, 294, 788, 352}, 54, 55, 56, 57);
    AddButton(1802, RECT{627, 141, 698, 174}, 68, 69, 70, -1, 12, 0xFFFFFF, 17, 247, 7, 8, 28);
    AddButton(1803, RECT{627, 188, 698, 221}, 68, 69, 70, -1, 12, 0xFFFFFF, 17, 247, 7, 8, 28);
    AddButton(1804, RECT{526, 376, 617, 413}, 71, 72, 73, -1, 13, RGB(230, 230, 231), 17);
    AddButton(1805, RECT{627, 376, 718, 413}, 71, 72, 73, -1, 14, RGB(230, 230, 231), 17);
    AddBox(NBK_TEXT, 1807, RECT{210, 236, 442, 268}, TextOf(64), u"", 19);
    AddIntBox(NBK_GROUPED_ZERO, 1808, RECT{210, 283, 442, 315}, TextOf(64), -1, 6);
    // value is read by mode: 0 starts with today, mode 7 passes a date, and other modes pass the
    // id of a record to load.
    if (value == 0) {
        m_rec.date = TodayDate();
    } else if (mode == 7) {
        m_rec.date = static_cast<std::uint32_t>(value);
    } else {
        m_rec = g_MDataList.GetById(static_cast<std::uint32_t>(value));
        Box(1808)->SetInt(m_rec.amount, FALSE);
        Box(1807)->SetText(m_rec.memo, FALSE);
    }
    SetFocusItem(1805);
    return TRUE;
}

int CExpenseFormPage::Draw(HDC hdc) {
    if (!m_nFlag) return 0;
    g_ImageTable.Draw(74, hdc, 12, 85, 704, 49);
    g_ImageTable.Draw(75, hdc, 41, 106);
    for (int i = 0; i < 6; ++i) g_ImageTable.Draw(76, hdc, 13, 134 + 47 * i);
    for (int y : {202, 249, 296}) g_ImageTable.Draw(77, hdc, 71, y);
    g_ImageTable.Draw(66, hdc, 716, 85, 4, 285);
    m_group.DrawAll(hdc);
    const UINT L = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    DrawTextAt(hdc, 15, RcWH(67, 88, 180, 46), L, 19, RGB(21, 25, 27));
    DrawTextAt(hdc, 19, RcWH(66, 135, 94, 46), L, 18, RGB(51, 51, 51));
    DrawTextAt(hdc, 16, RcWH(90, 182, 112, 46), L, 18, RGB(54, 54, 54));
    DrawTextAt(hdc, 17, RcWH(90, 229, 112, 46), L, 18, RGB(54, 54, 54));
    DrawTextAt(hdc, 18, RcWH(90, 276, 112, 46), L, 18, RGB(124, 54, 54));
    DrawStr(hdc, u"1/1", Rc(730, 85, 788, 113), DT_CENTER | DT_VCENTER | DT_SINGLELINE, 18, RGB(30, 30, 30));
    DrawTextAt(hdc, 34, RcWH(453, 276, 112, 46), L, 18, 0);
    DrawStr(hdc, LongDate(m_rec.date), Rc(220, 182, 400, 228), L, 18, 0);
    if (m_rec.category[0]) DrawStr(hdc, CExpenseViewPage::CategoryText(m_rec.category), Rc(161, 135, 455, 181), L, 18, 0);
    else DrawTextAt(hdc, 63, RcWH(161, 135, 94, 46), L, 18, RGB(143, 142, 142));
    DrawBoxes(hdc);
    return 1;
}

// Left and right share a target because the items pair up across: 1800 with 1802, 1801 with 1808,
// 1803 with 1807, 1804 with 1805. Up from the top items and down from the bottom ones leaves the
// page.
int CExpenseFormPage::Target(int from, UINT vk) {
    const bool lr = vk == VK_LEFT || vk == VK_RIGHT, up = vk == VK_UP;
    switch (from) {
    case 1800: return lr ? 1802 : up ? kLeaveUp : 1801;
    case 1801: return lr ? 1808 : up ? 1800 : 1805;
    case 1802: return lr ? 1800 : up ? kLeaveUp : 1803;
    case 1803: return lr ? 1807 : up ? 1802 : 1807;
    case 1804: return lr ? 1805 : up ? 1808 : kLeaveDown;
    case 1805: return lr ? 1804 : up ? 1808 : kLeaveDown;
    case 1807: return lr ? 1803 : up ? 1803 : 1808;
    case 1808: return lr ? 1801 : up ? 1807 : 1804;
    default: return kNoTarget;
    }
}

void CExpenseFormPage::Save() {
    const int amount = Box(1808)->GetInt();
    if (amount < 0) {
        ShowCheckPopup(m_hOwner);
        return;
    }
    CPageGuard guard(this);
    m_rec.amount = amount;
    // Without a buffer in the box, the memo already in m_rec is kept.
    if (Box(1807)->HasBuffer()) CopyInto(m_rec.memo, Box(1807)->Value());
    const bool isNew = m_rec.id == 0;
    if (isNew) {
        g_MDataList.Add(m_rec, 1);
        // The id is fetched here because IndexOf needs it after the sort.
        m_rec.id = g_MDataList.LastId();
    } else {
        g_MDataList.Update(m_rec);
    }
    g_MDataList.Sort();
    if (!SaveOrReload(g_MDataList, u"M.DAT")) {
        // Back to 0, so that another try adds the record again and does not update an id.
        if (isNew) m_rec.id = 0;
        ShowSaveFailPopup(m_hOwner);
        return;
    }
    // Looked up after Sort, which can move the record.
    const int n = g_MDataList.IndexOf(m_rec.id);
    // Mode 7 goes back by date and mode 10 by list position; mode 14 uses the date when m_nArg is
    // set, else the position.
    if (m_nMode == 7) PostShowPage(7, 0, static_cast<LPARAM>(m_rec.date));
    else if (m_nMode == 10) PostShowPage(10, 0, n);
    else if (m_nMode == 14) {
        if (m_nArg) PostShowPage(14, m_nArg, static_cast<LPARAM>(m_rec.date));
        else PostShowPage(14, 0, n);
    }
}

void CExpenseFormPage::OnCommand(WPARAM wParam, LPARAM) {
    const int id = LOWORD(wParam);
    if (id == 1807 || id == 1808) {
        BoxCommand(wParam);
        return;
    }
    if (id >= 1800 && id <= 1805) FocusCommand(id);
    // The pop-ups below are modal, and this page can be destroyed while one is open; Alive must be
    // asked before a member is touched again.
    CPageGuard guard(this);
    switch (id) {
    case 1802: {
        const std::u16string type = ShowMTypePopup(m_hOwner, m_rec.category);
        if (!guard.Alive()) return;
        if (!type.empty()) CopyInto(m_rec.category, type);
        FocusCommand(1802);
        RestartTimer();
        InvalidateRect(m_hOwner, nullptr, FALSE);
        return;
    }
    case 1803: {
        // Held in a local until the page is known to exist.
        const std::uint32_t date = PickDate(m_hOwner, m_rec.date);
        if (!guard.Alive()) return;
        m_rec.date = date;
        FocusCommand(1803);
        RestartTimer();
        InvalidateRect(m_hOwner, nullptr, FALSE);
        return;
    }
    case 1804:
        if (m_nMode == 7) PostShowPage(7, 0, static_cast<LPARAM>(m_rec.date));
        else if (m_nMode == 10) PostShowPage(10, 0, 0);
        else if (m_nMode == 14) {
            if (m_nArg) {
                // Drops the edits, so the page opens on the stored date and not on one picked
                // here.
                m_rec = g_MDataList.GetById(m_rec.id);
                PostShowPage(14, m_nArg, static_cast<LPARAM>(m_rec.date));
            } else {
                PostShowPage(14, 0, g_MDataList.IndexOf(m_rec.id));
            }
        }
        return;
    case 1805: Save(); return;
    case EDIT_ENTER_COMMAND: {
        CNumberBox* b = EditingBox();
        // Enter walks the form: from the memo to the amount, and from there to the save button
        // with the number pad put away.
        if (b && b->Id() == 1807) {
            EnterBox(1808);
        } else if (b) {
            ShowNumPad(0);
            SetFocus(m_hOwner);
            FocusCommand(1805);
        }
        return;
    }
    default: return;
    }
}

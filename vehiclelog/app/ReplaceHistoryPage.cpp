// CReplaceHistoryPage: half-year cells, the record details, paging, deletion and editing.
#include "vehiclelog/app/ReplaceHistoryPage.h"

#include "common/ipc/names.h"
#include "platform/core/wstr.h"
#include "vehiclelog/app/CheckPopup.h"
#include "vehiclelog/app/Resources.h"
#include "vehiclelog/app/Slide.h"
#include "vehiclelog/app/StoreSave.h"
#include "vehiclelog/app/YesNoPopup.h"

namespace {
// The record details area, slid when paging with 601 and 602 and when a record is deleted.
const RECT kDetail{466, 146, 709, 352};
}

// Codes 0 to 5 have icons of their own; other codes, 99 and negative ones included, share 338.
int CReplaceHistoryPage::CellIcon(int code) {
    static const int icons[6] = {332, 333, 334, 335, 336, 337};
    return code >= 0 && code <= 5 ? icons[code] : 338;
}

// A date of 0 means today, and a recordPage of 0 means the first record. The date picks the
// half-year for the cells and the month whose records go into m_list.
BOOL CReplaceHistoryPage::Create(int id, const RECT& rc, HWND owner, int flag, int recordPage, std::uint32_t date) {
    if (!CPageBase::Create(id, rc, owner, flag)) return FALSE;
    AddButton(600, RECT{636, 89, 786, 124}, 41, 42, 43, -1, 9, 0xFFFFFF, 16, 248, 15, 8, 36);
    AddButton(603, RECT{104, 84, 145, 125}, 44, 45, 46, -1);
    AddButton(604, RECT{310, 84, 351, 125}, 47, 48, 49, -1);
    AddButton(602, RECT{719, 183, 777, 241}, 50, 51, 52, 53);
    AddButton(601, RECT{719, 331, 777, 389}, 54, 55, 56, 57);
    AddButton(605, RECT{481, 354, 552, 387}, 68, 69, 70, -1, 71, 0xFFFFFF, 17, 245, 7, 8, 28);
    AddButton(606, RECT{562, 354, 633, 387}, 68, 69, 70, -1, 72, 0xFFFFFF, 17, 246, 7, 8, 28);
    if (!date) date = TodayDate();
    // Dates are decimal yyyymmdd: 20240815 % 10000 is 815 and / 100 gives month 8, while / 10000
    // gives 2024. A month outside 1 to 12 becomes 1, which keeps the focus cell and the half-year
    // valid.
    int month = static_cast<int>(date % 10000 / 100);
    if (month < 1 || month > 12) month = 1;
    m_nYear = static_cast<int>(date / 10000);
    m_bSecondHalf = month > 6 ? 1 : 0;
    ComputeCells();
    g_RDataList.CopyMonth(static_cast<std::uint32_t>(m_nYear), static_cast<std::uint32_t>(month), m_list);
    m_list.Sort();
    ShowRecordButtons();
    // An empty month still counts as one page, so the counter reads 1/1. A requested page past the
    // end is pulled back: page 5 of 3 records becomes 3.
    m_nPageCount = m_list.Count() ? m_list.Count() : 1;
    m_nPage = recordPage ? recordPage : 1;
    if (m_nPage > m_nPageCount) m_nPage = m_nPageCount;
    // Months 1 to 6 and 7 to 12 map to the same six cells: month 8 gives 7 % 6 = 1, so cell 608.
    m_nFocusCell = 607 + (month - 1) % 6;
    m_nFocus = m_nFocusCell;
    PostOwner(WM_ODOLINE_PAGE_FOCUS, 0, 0);
    return TRUE;
}

int CReplaceHistoryPage::Release(int next) {
    CPageBase::Release(next);
    m_list.Clear();
    return 1;
}

// Delete and edit need a record to act on. Target reads the visibility of 605 to route the keys,
// so this must follow each reload of m_list.
void CReplaceHistoryPage::ShowRecordButtons() {
    const bool any = m_list.Count() > 0;
    FindButton(605)->SetVisible(any);
    FindButton(606)->SetVisible(any);
}

// Rebuilds the six cells from the store, not from m_list, so it has to be called again after a
// change of year or half and after a deletion.
void CReplaceHistoryPage::ComputeCells() {
    for (int i = 0; i < 6; ++i) {
        Cell& c = m_cells[i];
        // Three columns 144 apart and two rows 134 apart. Cell 4 is column 1, row 1: left 158, top
        // 278, right 299, bottom 408.
        c.rc = RECT{14 + 144 * (i % 3), 144 + 134 * (i / 3), 155 + 144 * (i % 3), 274 + 134 * (i / 3)};
        c.id = 607 + i;
        c.pressed = 0;
        CRDataList month;
        // In the second half 6 is added: i = 2 reads month 9 instead of 3.
        g_RDataList.CopyMonth(static_cast<std::uint32_t>(m_nYear), static_cast<std::uint32_t>(i + 1 + 6 * m_bSecondHalf),
                              month);
        month.Sort();
        c.count = month.Count();
        c.sum = month.SumAmount();
        // -1 stands for no icon. icon2 is set only when there are two records or more, so Draw can
        // test it first to tell the two-icon layout from the single one.
        c.icon1 = c.count > 0 ? CellIcon(month.GetNewest(0).code) : -1;
        c.icon2 = c.count > 1 ? CellIcon(month.GetNewest(1).code) : -1;
    }
}

// The year and half do not change here, so the cells stay valid and only the list and its paging
// start over.
void CReplaceHistoryPage::SelectMonth(int month) {
    g_RDataList.CopyMonth(static_cast<std::uint32_t>(m_nYear), static_cast<std::uint32_t>(month), m_list);
    m_list.Sort();
    ShowRecordButtons();
    m_nPage = 1;
    m_nPageCount = m_list.Count() ? m_list.Count() : 1;
    InvalidateRect(m_hOwner, nullptr, FALSE);
}

// Runs for gaining and losing focus alike: the cell is repainted, and Draw decides on the
// highlight by comparing m_nFocus with its id.
void CReplaceHistoryPage::ShowItemFocus(int id, bool) {
    if (id >= 607 && id <= 612) {
        if (m_nFocus == id || m_nFocusCell == id) m_nFocusCell = id;
        InvalidateRect(m_hOwner, &m_cells[id - 607].rc, FALSE);
    }
}

int CReplaceHistoryPage::Draw(HDC hdc) {
    if (!m_nFlag) return 0;
    g_ImageTable.Draw(58, hdc, 508, 91);
    const UINT C = DT_CENTER | DT_VCENTER | DT_SINGLELINE, L = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    char16_t buf[64];
    // Adds up the six cells, so the amount at the top covers the half-year and not just the
    // selected month.
    std::int32_t total = 0;
    for (int i = 0; i < 6; ++i) {
        const Cell& c = m_cells[i];
        const int x = c.rc.left, y = c.rc.top, w = c.rc.right - c.rc.left;
        g_ImageTable.Draw(322, hdc, x, y);
        g_ImageTable.Draw(323, hdc, x + 6, y, w - 14, -1);
        g_ImageTable.Draw(324, hdc, c.rc.right - 8, y);
        // A pressed cell wins over a focused one, as both images go to the same place.
        if (c.pressed) g_ImageTable.Draw(325, hdc, x + 2, y + 31);
        else if (m_nFocus == c.id) g_ImageTable.Draw(326, hdc, x + 2, y + 31);
        if (c.icon2 != -1) {
            g_ImageTable.Draw(c.icon1, hdc, x + 18, y + 49);
            g_ImageTable.Draw(c.icon2, hdc, x + 77, y + 49);
        } else if (c.icon1 != -1) {
            g_ImageTable.Draw(c.icon1, hdc, x + 49, y + 49);
        }
        total += c.sum;
    }
    g_ImageTable.Draw(327, hdc, 459, 144);
    g_ImageTable.Draw(328, hdc, 466, 144, 243, -1);
    g_ImageTable.Draw(329, hdc, 713, 144, 70, -1);
    g_ImageTable.Draw(330, hdc, 783, 144);
    g_ImageTable.Draw(331, hdc, 482, 218);
    g_ImageTable.Draw(339, hdc, 709, 144, 4, 265);
    // Divides before multiplying: with 3 records, page 2 gives 260 / 3 = 86, times 2 = 172. The
    // test above 1 leaves the bar out for a single page.
    if (m_nPageCount > 1) g_ImageTable.Draw(67, hdc, 709, 144, 4, 260 / m_nPageCount * m_nPage);
    m_group.DrawAll(hdc);
    wsprintfW(buf, u"%d%s", m_nYear, Text(m_bSecondHalf ? 131 : 130).c_str());
    DrawStr(hdc, buf, Rc(145, 84, 310, 125), C, 24, 0x322B28);
    DrawTextAt(hdc, 121, RcWH(406, 91, 102, 29), L, 17, 0x3E3C3B);
    wsprintfW(buf, u"%d/%d", m_nPage, m_nPageCount);
    DrawStr(hdc, buf, Rc(719, 149, 777, 177), C, 18, 0x1E1E1E);
    for (int i = 0; i < 6; ++i) {
        const int cx = 143 * (i % 3), cy = 134 * (i / 3);
        // The two icons already stand for two records, so the text counts the rest: 5 records show
        // 3.
        if (m_cells[i].count > 2) {
            wsprintfW(buf, u"외 %d건", m_cells[i].count - 2);
            DrawStr(hdc, buf, Rc(66 + cx, 238 + cy, 141 + cx, 268 + cy), DT_RIGHT | DT_VCENTER | DT_SINGLELINE, 16,
                    0x363636);
        }
        wsprintfW(buf, u"%d월", i + 1 + 6 * m_bSecondHalf);
        DrawStr(hdc, buf, Rc(57 + cx, 144 + cy, 107 + cx, 174 + cy), C, 16, 0x53504E);
    }
    const int labels[6][2] = {{126, 164}, {112, 188}, {85, 226}, {127, 250}, {18, 274}, {129, 298}};
    for (auto& l : labels) DrawTextAt(hdc, l[0], RcWH(482, l[1], 100, 24), L, 16, 0x585858);
    // Page numbers start at 1 and GetNewest at 0, so page 1 is the newest record. For an empty
    // month the page is still 1, and the count check keeps the details blank.
    if (m_list.Count() > 0 && m_nPage - 1 < m_list.Count()) {
        const RDataItem r = m_list.GetNewest(m_nPage - 1);
        const COLORREF v = 0x2D2D2E;
        DrawStr(hdc, u": " + LongDate(r.date), Rc(554, 164, 704, 188), L, 16, v);
        DrawStr(hdc, u": " + ShortItemName(r.code), Rc(554, 188, 704, 212), L, 16, v);
        DrawStr(hdc, Grouped(r.odometer) + Text(35).c_str(), Rc(553, 226, 703, 250), L, 16, v);
        DrawStr(hdc, Grouped(r.nextDue) + Text(35).c_str(), Rc(580, 250, 730, 274), L, 16, v);
        DrawStr(hdc, Grouped(r.cost) + Text(34).c_str(), Rc(519, 274, 669, 298), L, 16, v);
        DrawStr(hdc, r.memo, Rc(519, 299, 709, 347), DT_LEFT | DT_WORDBREAK | DT_END_ELLIPSIS, 16, v);
    }
    DrawStr(hdc, Grouped(total), Rc(528, 91, 616, 120), DT_RIGHT | DT_VCENTER | DT_SINGLELINE, 16, 0x0950E0);
    return 1;
}

int CReplaceHistoryPage::Target(int from, UINT vk) {
    const bool shown = FindButton(605)->Visible();
    const int L = 0, U = 1, R = 2, D = 3;
    const int k = vk == VK_LEFT ? L : vk == VK_UP ? U : vk == VK_RIGHT ? R : D;
    struct Row {
        int from, t[4];
    };
    // The columns follow L, U, R, D. The two -1 entries are placeholders that the loop replaces,
    // since those moves depend on whether 605 and 606 are visible.
    static const Row rows[] = {
        {600, {604, kLeaveUp, 603, 602}}, {601, {-1, 602, 610, kLeaveDown}}, {602, {609, 600, 607, 601}},
        {603, {600, kLeaveUp, 604, 607}}, {604, {603, kLeaveUp, 600, 609}},  {605, {612, 600, 606, kLeaveDown}},
        {606, {605, 600, 601, kLeaveDown}}, {607, {602, 603, 608, 610}},    {608, {607, 603, 609, 611}},
        {609, {608, 604, 602, 612}},      {610, {601, 607, 611, kLeaveDown}}, {611, {610, 608, 612, kLeaveDown}},
        {612, {611, 609, -1, kLeaveDown}},
    };
    for (const Row& r : rows) {
        if (r.from != from) continue;
        // With records, the path between 612 and 601 runs through 605 and 606; without them it
        // skips the hidden buttons and joins the two directly.
        if (from == 601 && k == L) return shown ? 606 : 612;
        if (from == 612 && k == R) return shown ? 605 : 601;
        return r.t[k];
    }
    return kNoTarget;
}

// The keyboard counterpart of a mouse press: it sets the same pressed flag, which EnterUp needs
// before it posts the command.
void CReplaceHistoryPage::EnterDown(int id) {
    if (id >= 607 && id <= 612) {
        m_cells[id - 607].pressed = 1;
        InvalidateRect(m_hOwner, &m_cells[id - 607].rc, FALSE);
    }
}

void CReplaceHistoryPage::EnterUp(int id) {
    if (id >= 607 && id <= 612 && m_cells[id - 607].pressed) {
        m_cells[id - 607].pressed = 0;
        InvalidateRect(m_hOwner, &m_cells[id - 607].rc, FALSE);
        PostOwner(WM_COMMAND, static_cast<WPARAM>(id), 0);
    }
}

// Buttons are tried before cells, and -1 means neither was hit. A press on another item takes the
// focus mark off the old one; OnCommand sets the new focus later.
int CReplaceHistoryPage::OnLButtonDown(int x, int y) {
    int hit = m_group.HitDown(x, y);
    if (hit == -1) {
        POINT pt{x, y};
        for (Cell& c : m_cells)
            if (PtInRect(&c.rc, pt)) {
                c.pressed = 1;
                InvalidateRect(m_hOwner, &c.rc, FALSE);
                hit = c.id;
                break;
            }
    }
    if (hit != -1 && m_nFocus != -1 && hit != m_nFocus) ClearFocusItem(m_nFocus);
    return hit;
}

int CReplaceHistoryPage::OnLButtonUp(int x, int y) {
    int id = m_group.HitUp(x, y);
    // The pressed flag set by OnLButtonDown names the cell, not the release position. The command
    // is posted, so OnCommand runs after this handler has returned.
    for (Cell& c : m_cells)
        if (c.pressed) {
            c.pressed = 0;
            InvalidateRect(m_hOwner, &c.rc, FALSE);
            PostOwner(WM_COMMAND, static_cast<WPARAM>(c.id), 0);
            return c.id;
        }
    return id;
}

void CReplaceHistoryPage::Delete() {
    CPageGuard guard(this);
    if (ShowYesNoPopup(m_hOwner, 75) != kYes) {
        if (guard.Alive()) {
            FocusCommand(605);
            RestartTimer();
        }
        return;
    }
    if (!guard.Alive() || m_list.Count() == 0) return;
    // With a single record there is no neighbour to slide to, so the buttons are hidden instead.
    if (m_list.Count() == 1) {
        FindButton(605)->SetVisible(false);
        FindButton(606)->SetVisible(false);
    } else {
        // The slide shows the neighbour while the record is still in the list, then m_nPage is
        // restored so that GetNewest finds the one to delete. On page 2 of 3 it slides to 3, and
        // after removal the old third record is page 2. On page 3 of 3 it slides to 2, and the
        // clamp below ends on 2.
        const int shownPage = m_nPage;
        UpdateWindow(m_hOwner);
        if (m_nPage == m_nPageCount) {
            --m_nPage;
            SlideArea(this, kDetail, false);
        } else {
            ++m_nPage;
            SlideArea(this, kDetail, true);
        }
        m_nPage = shownPage;
    }
    const RDataItem rec = m_list.GetNewest(m_nPage - 1);
    m_list.Remove(rec.id);
    bool newest = false;
    // Asked before Remove, because afterwards FindByCode can no longer return this record.
    if (g_CDataList.IsSet(rec.code)) newest = g_RDataList.FindByCode(rec.code).id == rec.id;
    g_RDataList.Remove(rec.id);
    if (!SaveOrReload(g_RDataList, u"R.DAT")) {
        ShowSaveFailPopup(m_hOwner);
        if (!guard.Alive()) return;
        // After a failed save the store is read again from the file, so there is no change for the
        // daemon to learn of.
        newest = false;
    } else if (newest) {
        if (HWND daemon = FindWindowW(nullptr, hu::ipc::kWndOdolineDaemon))
            PostMessageW(daemon, WM_ODOLINE_DATA_CHANGED, static_cast<WPARAM>(rec.code), 1);
    }
    if (m_list.Count() > 0) {
        m_nPageCount = m_list.Count();
        if (m_nPage > m_nPageCount) m_nPage = m_nPageCount;
        FocusCommand(605);
    } else {
        // Button 605 was hidden with the last record, so the focus goes to 600.
        FocusCommand(600);
    }
    RestartTimer();
    ComputeCells();
    InvalidateRect(m_hOwner, nullptr, FALSE);
}

void CReplaceHistoryPage::OnCommand(WPARAM wParam, LPARAM) {
    const int id = LOWORD(wParam);
    if (id < 600 || id > 612) return;
    if (id <= 606) {
        FocusCommand(id);
    } else {
        // Cells are not buttons of the group, so their focus is moved by hand here rather than
        // through FocusCommand.
        if (m_nFocus != -1 && m_nFocus != id) ClearFocusItem(m_nFocus);
        m_nFocus = id;
        m_nFocusCell = id;
    }
    switch (id) {
    // A value of -1 asks page 17 for a new record.
    case 600: PostShowPage(17, 0, -1); return;
    case 601:
        if (m_nPage < m_nPageCount) {
            ++m_nPage;
            SlideArea(this, kDetail, true);
        }
        return;
    case 602:
        if (m_nPage > 1) {
            --m_nPage;
            SlideArea(this, kDetail, false);
        }
        return;
    case 603:
    case 604:
        if (id == 603) {
            // Going back from the first half lands in the second half of the year before: 2024
            // first becomes 2023 second. The other button mirrors this.
            if (m_bSecondHalf) m_bSecondHalf = 0;
            else {
                m_bSecondHalf = 1;
                --m_nYear;
            }
        } else {
            if (!m_bSecondHalf) m_bSecondHalf = 1;
            else {
                m_bSecondHalf = 0;
                ++m_nYear;
            }
        }
        ComputeCells();
        InvalidateRect(m_hOwner, nullptr, FALSE);
        return;
    case 605: Delete(); return;
    case 606:
        // m_nPage travels along so that a cancelled edit can come back to the same record; the id
        // selects the record to edit.
        if (m_list.Count() > 0) PostShowPage(17, m_nPage, static_cast<LPARAM>(m_list.GetNewest(m_nPage - 1).id));
        return;
    // Cell 609 in the second half gives 609 - 607 + 1 + 6 = month 9.
    default: SelectMonth(id - 607 + 1 + 6 * m_bSecondHalf); return;
    }
}

// CRecordListPage: the list family's controls, frame, paging, rows and focus table.
#include "vehiclelog/app/RecordListPage.h"

#include <algorithm>

#include "platform/core/wstr.h"
#include "vehiclelog/app/Resources.h"
#include "vehiclelog/app/Slide.h"

// Runs a list page that shows four records at a time, with derived classes supplying the records,
// header and row drawing. Ids count from m_nBase: 0 is the add button, 1 and 2 page back and
// forward, and 3 to 6 are the rows. A press by pointer or Enter key marks a row in m_pressed, and
// the release clears the mark and posts WM_COMMAND to the owner. OnCommand then switches the page,
// slides the list or opens the record.
int CRecordListPage::PageOf(int count, int index) {
    if (count <= 0) return 1;
    // An index outside the list goes to the nearest end: with 10 records, 25 becomes 9 and gives
    // page 3, and -1 becomes 0 and gives page 1.
    const int i = std::max(0, std::min(count - 1, index));
    return i / 4 + 1;
}

RECT CRecordListPage::RowRect(int row) {
    // The last row is 60 pixels high; the formula below would give 343 to 400 and leave out its
    // lowest 3 pixels.
    if (row == 3) return RECT{17, 343, 701, 403};
    return RECT{17, 172 + 57 * row, 701, 229 + 57 * row};
}

BOOL CRecordListPage::Create(int id, const RECT& rc, HWND owner, int flag, int index) {
    if (!CPageBase::Create(id, rc, owner, flag)) return FALSE;
    AddButton(m_nBase, RECT{636, 89, 786, 124}, 41, 42, 43, -1, 9, 0xFFFFFF, 16, 248, 15, 8, 36);
    AddButton(m_nBase + 1, RECT{714, 213, 772, 271}, 50, 51, 52, 53);
    AddButton(m_nBase + 2, RECT{714, 341, 772, 399}, 54, 55, 56, 57);
    m_nPages = PagesFor(Count());
    m_nPage = PageOf(Count(), index);
    m_nTotal = Total();
    return TRUE;
}

void CRecordListPage::Refresh() {
    m_nTotal = Total();
    m_nPages = PagesFor(Count());
    // After deletions the current page may no longer exist. PagesFor gives at least 1, so the page
    // number never drops to 0.
    if (m_nPage > m_nPages) m_nPage = m_nPages;
    InvalidateRect(m_hOwner, &m_rc, FALSE);
}

// The on/off flag is not needed, as Draw reads m_nFocus itself. Button ids give a negative row and
// are passed over here.
void CRecordListPage::ShowItemFocus(int id, bool) {
    const int row = id - m_nBase - 3;
    if (row >= 0 && row < 4) {
        RECT rc = RowRect(row);
        InvalidateRect(m_hOwner, &rc, FALSE);
    }
}

int CRecordListPage::Draw(HDC hdc) {
    if (!m_nFlag) return 0;
    g_ImageTable.Draw(59, hdc, 17, 138);
    g_ImageTable.Draw(60, hdc, 24, 138, 751, -1);
    g_ImageTable.Draw(61, hdc, 775, 138);
    g_ImageTable.Draw(62, hdc, 17, 172);
    g_ImageTable.Draw(63, hdc, 22, 172, 683, -1);
    g_ImageTable.Draw(64, hdc, 705, 173, 83, 224);
    g_ImageTable.Draw(65, hdc, 705, 397);
    g_ImageTable.Draw(66, hdc, 701, 173, 4, 230);
    // The bar grows with the page number. The division comes first and is whole: with 3 pages it
    // is 76, 152 and 228 pixels high.
    if (m_nPages > 1) g_ImageTable.Draw(67, hdc, 701, 173, 4, 230 / m_nPages * m_nPage);
    for (int r = 0; r < 4; ++r) {
        const bool focus = m_nFocus == m_nBase + 3 + r;
        if (!m_pressed[r] && !focus) continue;
        const RECT rc = RowRect(r);
        g_ImageTable.Draw(m_pressed[r] ? (r == 3 ? 233 : 232) : (r == 3 ? 235 : 234), hdc, rc.left, rc.top);
        // At most one row is highlighted, the topmost that is pressed or focused.
        break;
    }
    m_group.DrawAll(hdc);
    DrawTextAt(hdc, m_nTitle, RcWH(22, 91, 128, 29), DT_LEFT | DT_VCENTER | DT_SINGLELINE, 17, RGB(59, 60, 62));
    DrawHeader(hdc);
    char16_t buf[24];
    wsprintfW(buf, u"%d/%d", m_nPage, m_nPages);
    DrawStr(hdc, buf, Rc(714, 180, 772, 208), DT_CENTER | DT_VCENTER | DT_SINGLELINE, 18, RGB(30, 30, 30));
    const int bands[4][2] = {{173, 230}, {230, 287}, {287, 344}, {344, 401}};
    for (int r = 0; r < 4; ++r) {
        // Page 3, row 1 gives (3 - 1) * 4 + 1 = 9, the tenth newest record. Rows fill from the
        // top, so the first index past the end finishes the page.
        const int index = (m_nPage - 1) * 4 + r;
        if (index >= Count()) break;
        const COLORREF first = m_pressed[r] ? 0 : RGB(117, 117, 118), second = m_pressed[r] ? 0 : RGB(59, 61, 67);
        DrawRow(hdc, index, bands[r][0], bands[r][1], first, second);
    }
    return 1;
}

int CRecordListPage::OnLButtonDown(int x, int y) {
    int hit = m_group.HitDown(x, y);
    if (hit == -1) {
        POINT pt{x, y};
        for (int r = 0; r < 4; ++r) {
            RECT rc = RowRect(r);
            if (!PtInRect(&rc, pt)) continue;
            // An empty row takes no press, and returning here also leaves the focus where it was.
            if (!RowHolds(r)) return -1;
            m_pressed[r] = 1;
            InvalidateRect(m_hOwner, &rc, FALSE);
            hit = m_nBase + 3 + r;
            break;
        }
    }
    if (hit != -1 && m_nFocus != -1 && hit != m_nFocus) ClearFocusItem(m_nFocus);
    return hit;
}

// HitUp runs first so that the button group sees the release too. For rows the release position is
// not tested: the row marked by the press is the one that sends its command.
int CRecordListPage::OnLButtonUp(int x, int y) {
    int id = m_group.HitUp(x, y);
    for (int r = 0; r < 4; ++r) {
        if (!m_pressed[r]) continue;
        m_pressed[r] = 0;
        RECT rc = RowRect(r);
        InvalidateRect(m_hOwner, &rc, FALSE);
        PostOwner(WM_COMMAND, static_cast<WPARAM>(m_nBase + 3 + r), 0);
        return m_nBase + 3 + r;
    }
    return id;
}

void CRecordListPage::EnterDown(int id) {
    const int r = id - m_nBase - 3;
    if (r < 0 || r > 3 || !RowHolds(r)) return;
    m_pressed[r] = 1;
    RECT rc = RowRect(r);
    InvalidateRect(m_hOwner, &rc, FALSE);
}

void CRecordListPage::EnterUp(int id) {
    const int r = id - m_nBase - 3;
    // Acts only when EnterDown marked the row, so a key release on its own opens nothing.
    if (r < 0 || r > 3 || !m_pressed[r]) return;
    m_pressed[r] = 0;
    RECT rc = RowRect(r);
    InvalidateRect(m_hOwner, &rc, FALSE);
    PostOwner(WM_COMMAND, static_cast<WPARAM>(id), 0);
}

// Left and right from rows 0 and 1 lead to the back button, from rows 2 and 3 to the forward
// button, which are the ones beside them. With an empty list the moves between buttons skip the
// rows, and going down from a row leaves the page when the next row holds no record.
int CRecordListPage::Target(int from, UINT vk) {
    const int B = m_nBase;
    const bool rows = RowHolds(0);
    const int r = from - B - 3;
    switch (from - B) {
    case 0: return vk == VK_LEFT || vk == VK_UP ? kLeaveUp : B + 1;
    case 1:
        if (vk == VK_LEFT) return rows ? B + 3 : B;
        if (vk == VK_UP) return B;
        if (vk == VK_RIGHT) return rows ? B + 3 : B + 2;
        return B + 2;
    case 2:
        if (vk == VK_LEFT) return rows ? B + 3 : B + 1;
        if (vk == VK_UP) return B + 1;
        if (vk == VK_RIGHT) return rows ? B + 3 : kLeaveDown;
        return kLeaveDown;
    default: break;
    }
    if (r < 0 || r > 3) return kNoTarget;
    if (vk == VK_LEFT || vk == VK_RIGHT) return r < 2 ? B + 1 : B + 2;
    if (vk == VK_UP) return r == 0 ? B : from - 1;
    if (r == 3) return kLeaveDown;
    return RowHolds(r + 1) ? from + 1 : kLeaveDown;
}

void CRecordListPage::OnCommand(WPARAM wParam, LPARAM) {
    const int id = LOWORD(wParam);
    const int B = m_nBase;
    if (id < B || id > B + 6) return;
    if (id <= B + 2) FocusCommand(id);
    if (id == B) {
        // Page 17, the add page of the replacement list, receives -1 as its last argument where
        // others receive 0.
        PostShowPage(m_nAddPage, 0, m_nAddPage == 17 ? -1 : 0);
    } else if (id == B + 1) {
        if (m_nPage > 1) {
            --m_nPage;
            SlideArea(this, RECT{17, 171, 699, 396}, false);
        }
    } else if (id == B + 2) {
        if (m_nPage < m_nPages) {
            ++m_nPage;
            SlideArea(this, RECT{17, 171, 699, 396}, true);
        }
    } else {
        const int index = (m_nPage - 1) * 4 + (id - B - 3);
        // The command arrives as a message, so the index is checked against the count at this
        // moment and not only at the press.
        if (index < Count()) OpenRecord(index);
    }
}

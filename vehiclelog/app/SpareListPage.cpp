// CSpareListPage: the listed items, the gauges, the row buttons and their key moves.
#include "vehiclelog/app/SpareListPage.h"

#include <algorithm>

#include "platform/core/debug.h"
#include "platform/core/wstr.h"
#include "vehiclelog/app/Resources.h"
#include "vehiclelog/app/Slide.h"

// Shows the items with an interval above 0, four a page, each with a gauge of the distance left.
// Create copies their codes into m_codes once, and m_nPage selects the slice that rows, drawing
// and key moves use. Draw looks up the interval and next due value and passes them with the
// mileage to GaugeOf, which divides by v. Adding 0.005 rounds to a whole percent: with v 10000,
// due 15000 and m 12000, 3000 remain, 30.5 is cut to 30 percent and the width is 103 of 344.
CSpareListPage::Gauge CSpareListPage::GaugeOf(std::int32_t v, std::uint32_t due, std::int32_t m) {
    std::uint32_t remaining;
    // An unknown mileage leaves the whole due value; past the due value the remainder is 0, where
    // an unsigned subtraction would wrap round.
    if (m < 0) remaining = due;
    else if (static_cast<std::uint32_t>(m) <= due) remaining = due - static_cast<std::uint32_t>(m);
    else remaining = 0;
    double p = (static_cast<double>(remaining) / v + 0.005) * 100.0;
    unsigned percent = p > 100.0 ? 100u : static_cast<unsigned>(p);
    int width = static_cast<int>(percent * 344 * 0.01 + 0.5);
    if (width > 344) width = 344;
    return Gauge{percent, width, percent <= 5 ? 0 : percent <= 15 ? 1 : 2};
}

BOOL CSpareListPage::Create(int id, const RECT& rc, HWND owner, int flag, int listPage) {
    if (!CPageBase::Create(id, rc, owner, flag)) return FALSE;
    AddButton(400, RECT{731, 120, 789, 178}, 50, 51, 52, 53);
    AddButton(401, RECT{731, 318, 789, 376}, 54, 55, 56, 57);
    m_nCount = 0;
    for (const CDataItem& c : g_CDataList.Items()) {
        if (c.interval <= 0) continue;
        // m_codes has 18 places, so the loop has to stop here.
        if (m_nCount == 18) {
            RETAILMSG(1, (u"[OdolinePlus] more than 18 listed maintenance items: the first 18 are shown\r\n"));
            break;
        }
        m_codes[m_nCount++] = c.code;
    }
    m_nPages = m_nCount ? (m_nCount - 1) / 4 + 1 : 1;
    // The unsigned comparison sends a negative page to the last one, like a page that is too high;
    // 0 passes it and becomes 1 below.
    m_nPage = static_cast<unsigned>(listPage) < static_cast<unsigned>(m_nPages) ? listPage : m_nPages;
    if (m_nPage < 1) m_nPage = 1;
    BuildRows();
    return TRUE;
}

// With 9 items, page 3 has 9 - 8 = 1 row. An empty list gives 0, and m_codes must then not be
// indexed.
int CSpareListPage::RowsOnPage() const { return std::max(0, std::min(4, m_nCount - (m_nPage - 1) * 4)); }

// Both ids of a row carry the code, 100 apart, so codes have to stay below 100 for the two ranges
// not to mix. Target and OnCommand rely on that distance.
void CSpareListPage::BuildRows() {
    m_rows.DestroyAll();
    for (int r = 0; r < RowsOnPage(); ++r) {
        const int code = m_codes[(m_nPage - 1) * 4 + r];
        const int y = 107 + 75 * r;
        AddButton(4000 + code, RECT{482, y, 590, y + 58}, 257, 258, 259, -1, 117, 0xFFFFFF, 15, -1, 0, 0, 0, &m_rows);
        AddButton(4100 + code, RECT{598, y, 706, y + 58}, 257, 258, 259, -1, 118, 0xFFFFFF, 15, -1, 0, 0, 0, &m_rows);
    }
}

int CSpareListPage::Draw(HDC hdc) {
    if (!m_nFlag) return 0;
    HBRUSH dark = CreateSolidBrush(RGB(63, 63, 63)), light = CreateSolidBrush(RGB(153, 153, 153));
    RECT a{13, 95, 718, 98}, b{13, 98, 718, 398};
    FillRect(hdc, &a, dark);
    FillRect(hdc, &b, light);
    DeleteObject(dark);
    DeleteObject(light);
    g_ImageTable.Draw(66, hdc, 718, 95, 4, 304);
    if (m_nPages > 1) g_ImageTable.Draw(67, hdc, 718, 95, 4, 304 / m_nPages * m_nPage);
    m_group.DrawAll(hdc);
    m_rows.DrawAll(hdc);
    const std::int32_t mileage = static_cast<std::int32_t>(g_MileData.Mileage());
    for (int r = 0; r < RowsOnPage(); ++r) {
        const int code = m_codes[(m_nPage - 1) * 4 + r];
        const int y = 172 + 75 * r;
        DrawTextAt(hdc, ItemTextNumber(code), RcWH(108, y - 65, 200, 37), DT_LEFT | DT_VCENTER | DT_SINGLELINE, 18,
                   RGB(22, 22, 22));
        if (r > 0) g_ImageTable.Draw(260, hdc, 15, y - 75);
        g_ImageTable.Draw(261, hdc, 108, y - 25);
        g_ImageTable.Draw(262, hdc, 115, y - 25, 344, -1);
        g_ImageTable.Draw(263, hdc, 459, y - 25);
        // The interval is looked up at each drawing; if it is no longer above 0, the row keeps its
        // empty gauge.
        const CDataItem item = g_CDataList.FindByCode(code);
        if (item.interval > 0) {
            const RDataItem rec = g_RDataList.FindByCode(code);
            // Without a replacement record, the first replacement falls due at the interval
            // itself, counted from 0.
            const std::uint32_t due = rec.code != -1 ? rec.nextDue : static_cast<std::uint32_t>(item.interval);
            const Gauge g = GaugeOf(item.interval, due, mileage);
            const int base = g.colour == 0 ? 267 : g.colour == 1 ? 270 : 264;
            // Three pieces make the bar: a left end, a middle of the gauge's width and a right end
            // placed behind it, at 115 + 103 = 218 for a width of 103.
            g_ImageTable.Draw(base, hdc, 110, y - 23);
            g_ImageTable.Draw(base + 1, hdc, 115, y - 23, g.width, -1);
            g_ImageTable.Draw(base + 2, hdc, 115 + g.width, y - 23);
        }
        g_ImageTable.Draw(code >= 0 && code <= 5 ? 273 + code : 279, hdc, 42, y - 53);
    }
    char16_t counter[24];
    wsprintfW(counter, u"%d/%d", m_nPage, m_nPages);
    DrawStr(hdc, counter, Rc(731, 94, 789, 122), DT_CENTER | DT_VCENTER | DT_SINGLELINE, 18, RGB(30, 30, 30));
    return 1;
}

int CSpareListPage::FirstItem() { return RowsOnPage() ? 4000 + m_codes[(m_nPage - 1) * 4] : 400; }

int CSpareListPage::LastItem() {
    return RowsOnPage() ? 4000 + m_codes[(m_nPage - 1) * 4 + RowsOnPage() - 1] : 401;
}

// Up and down stay in the same column of buttons. Left and right go round a ring of 400, the row's
// first button and its second; 400 enters that ring at the top row and 401 at the bottom one.
int CSpareListPage::Target(int from, UINT vk) {
    const int rows = RowsOnPage();
    auto rowDetails = [&](int r) { return 4000 + m_codes[(m_nPage - 1) * 4 + r]; };
    if (from == 400) {
        if (vk == VK_LEFT) return rows ? rowDetails(0) + 100 : kLeaveUp;
        if (vk == VK_RIGHT) return rows ? rowDetails(0) : 401;
        if (vk == VK_UP) return kLeaveUp;
        return 401;
    }
    if (from == 401) {
        if (vk == VK_LEFT) return rows ? rowDetails(rows - 1) + 100 : 400;
        if (vk == VK_RIGHT) return rows ? rowDetails(rows - 1) : kLeaveDown;
        if (vk == VK_UP) return 400;
        return kLeaveDown;
    }
    int row = -1;
    for (int r = 0; r < rows; ++r)
        if (rowDetails(r) == from || rowDetails(r) + 100 == from) row = r;
    if (row == -1) return kNoTarget;
    const bool replace = from >= 4100;
    if (vk == VK_LEFT) return replace ? from - 100 : 400;
    if (vk == VK_RIGHT) return replace ? 400 : from + 100;
    if (vk == VK_UP) return row == 0 ? kLeaveUp : rowDetails(row - 1) + (replace ? 100 : 0);
    return row == rows - 1 ? kLeaveDown : rowDetails(row + 1) + (replace ? 100 : 0);
}

void CSpareListPage::OnCommand(WPARAM wParam, LPARAM) {
    const int id = LOWORD(wParam);
    if (!FindButton(id)) return;
    FocusCommand(id);
    if (id == 400) {
        if (m_nPage <= 1) return;
        --m_nPage;
        // The new rows have to exist before the slide, which shows the page's new state. Its area
        // is four rows of 75.
        BuildRows();
        SlideArea(this, RECT{13, 98, 718, 398}, false);
    } else if (id == 401) {
        if (m_nPage >= m_nPages) return;
        ++m_nPage;
        BuildRows();
        SlideArea(this, RECT{13, 98, 718, 398}, true);
    } else if (id >= 4100) {
        PostShowPage(17, m_nPage, id - 4100);
    } else if (id >= 4000) {
        PostShowPage(11, m_nPage, id - 4000);
    }
}

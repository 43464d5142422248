// CCalendarGrid: month arithmetic, drawing of the page calendar, taps and keyboard moves.
#include "vehiclelog/app/CalendarGrid.h"

#include "vehiclelog/app/Resources.h"

// Holds one month of a calendar, paints it in cells of 85 by 48 pixels and turns taps and arrow
// keys into day numbers. A change of month goes through SetMonth, which recomputes the month's
// length and first weekday; drawing, hit tests and key moves depend on both. The arrays keep day d
// at index d - 1, and a negative number there draws nothing. A press picks the day, and the
// release posts it to the window as WM_COMMAND. A focus day of 0 means that no day has the focus.
CCalendarGrid::CCalendarGrid() {
    for (int i = 0; i < 31; ++i) {
        m_first[i] = -1;
        m_second[i] = -1;
        m_secondColour[i] = 0;
    }
}

int CCalendarGrid::DaysInMonth(int year, int month) {
    switch (month) {
    // The century rule matters: February has 29 days in 2000 but 28 in 1900.
    case 2: return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 29 : 28;
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    default: return 30;  // April, June, September, November and a month outside 1-12
    }
}

int CCalendarGrid::FirstWeekday(int year, int month) {
    // The calendar repeats every 400 years.
    long long b = ((year % 400) + 400) % 400 + 399;  // year - 1, kept positive
    // Counts days up to 1 January, with 0 as Sunday. For 2024 b is 423 and day is 154498, which
    // leaves 1 when divided by 7: a Monday. The shift by whole 400-year cycles changes nothing, as
    // such a cycle is an exact number of weeks.
    long long day = 1 + 365 * b + b / 4 - b / 100 + b / 400;
    for (int m = 1; m < month && m <= 12; ++m) day += DaysInMonth(year, m);
    return static_cast<int>(day % 7);
}

int CCalendarGrid::Create(int id, const RECT& rc, HWND hwnd, std::uint32_t date) {
    if (id == -1 || !hwnd) return 0;
    m_nId = id;
    m_rc = rc;
    m_hWnd = hwnd;
    // Today is read once, here; Draw compares against this copy and not against the clock.
    m_nTodayYear = g_stLocalTime.wYear;
    m_nTodayMonth = g_stLocalTime.wMonth;
    m_nTodayDay = g_stLocalTime.wDay;
    if (date) {
        // 20240315 splits into 2024, 3 and 15.
        m_nYear = static_cast<int>(date / 10000);
        m_nMonth = static_cast<int>(date % 10000 / 100);
        m_nSelected = static_cast<int>(date % 100);
    } else {
        m_nYear = m_nTodayYear;
        m_nMonth = m_nTodayMonth;
        m_nSelected = m_nTodayDay;
    }
    Recompute();
    return 1;
}

void CCalendarGrid::Recompute() {
    m_nDays = DaysInMonth(m_nYear, m_nMonth);
    m_nFirst = FirstWeekday(m_nYear, m_nMonth);
}

void CCalendarGrid::Invalidate() const {
    if (m_hWnd) InvalidateRect(m_hWnd, &m_rc, FALSE);
}

int CCalendarGrid::SetMonth(int year, int month, int day) {
    if (year == m_nYear && month == m_nMonth) return 0;
    m_nYear = year;
    m_nMonth = month;
    m_nSelected = day;
    Recompute();
    Invalidate();
    return 1;
}

void CCalendarGrid::SetDate(std::uint32_t date) {
    SetMonth(static_cast<int>(date / 10000), static_cast<int>(date % 10000 / 100), static_cast<int>(date % 100));
}

// Passes day 0, so no day is selected in the new month until one is tapped.
void CCalendarGrid::PrevMonth() {
    if (m_nMonth <= 1) SetMonth(m_nYear - 1, 12, 0);
    else SetMonth(m_nYear, m_nMonth - 1, 0);
}

void CCalendarGrid::NextMonth() {
    if (m_nMonth >= 12) SetMonth(m_nYear + 1, 1, 0);
    else SetMonth(m_nYear, m_nMonth + 1, 0);
}

bool CCalendarGrid::CellOf(int day, int* col, int* row) const {
    if (day < 1 || day > m_nDays) return false;
    // With the 1st in column 4, day 10 has index 13, which is column 6 of row 1.
    int i = day - 1 + m_nFirst;
    *col = i % 7;
    *row = i / 7;
    return true;
}

void CCalendarGrid::SetFocusDay(int day) {
    m_nFocus = day;
    Invalidate();
}

void CCalendarGrid::Draw(HDC hdc) {
    // Without a DC from the caller it takes the window's own and gives it back at the end; a DC
    // passed in stays the caller's.
    HDC dc = hdc ? hdc : GetDC(m_hWnd);
    if (!dc) return;
    g_ImageTable.Draw(38, dc, 10, 91);
    const bool thisMonth = m_nYear == m_nTodayYear && m_nMonth == m_nTodayMonth;
    SetBkMode(dc, TRANSPARENT);
    for (int d = 1; d <= m_nDays && d <= 31; ++d) {
        int c = 0, r = 0;
        CellOf(d, &c, &r);
        if (r > 5) break;
        const int x = 10 + 85 * c, y = 116 + 48 * r;
        const bool edge = r == 5 && (c == 0 || c == 6);
        // Drawing order counts: the mark for numbers, today's mark and the focus come first, so
        // that the day's numeral lies on top of them.
        if (m_first[d - 1] >= 0 || m_second[d - 1] >= 0) g_ImageTable.Draw(edge ? (c == 0 ? 193 : 194) : 192, dc, x, y);
        if (thisMonth && d == m_nTodayDay) g_ImageTable.Draw(185, dc, x, y);
        if (d == m_nFocus) {
            int img = m_bPressed ? 189 : 186;
            if (edge) img += c == 0 ? 1 : 2;
            g_ImageTable.Draw(img, dc, x, y);
        }
        g_ImageTable.Draw(122 + d, dc, x, y);
        // 0 is a value and gets drawn; only a negative number means none.
        if (m_first[d - 1] >= 0) {
            RECT rc{85 * c + 35, 48 * r + 125, 85 * c + 90, 48 * r + 144};
            DrawStr(dc, Grouped(m_first[d - 1]), rc, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, 14,
                    0x0950E0);
        }
        if (m_second[d - 1] >= 0) {
            RECT rc{85 * c + 10, 48 * r + 144, 85 * c + 90, 48 * r + 163};
            DrawStr(dc, Grouped(m_second[d - 1]), rc, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS, 14,
                    m_secondColour[d - 1] ? 0xD99041 : 0x0950E0);
        }
    }
    if (!hdc) ReleaseDC(m_hWnd, dc);
}

int CCalendarGrid::OnLButtonDown(int x, int y) {
    POINT pt{x, y};
    if (!PtInRect(&m_rc, pt)) return -1;
    SetCapture(m_hWnd);
    int row = (y - m_rc.top) / 48, col = (x - m_rc.left) / 85;
    // The reverse of CellOf: with the 1st in column 4, a tap on row 1, column 2 gives 7 + 2 - 4 +
    // 1 = 6.
    int day = row * 7 + col - m_nFirst + 1;
    // Cells before the 1st give 0 or less, and those after the last day a number above m_nDays.
    if (day < 1 || day > m_nDays) return -1;
    m_bPressed = 1;
    m_nSelected = day;
    m_nFocus = day;
    Invalidate();
    return m_nId;
}

// The day reported is the one pressed, wherever the release happens, so the coordinates go unused.
// Without a press it returns -1.
int CCalendarGrid::OnLButtonUp(int, int) {
    if (!m_bPressed) return -1;
    ReleaseCapture();
    m_bPressed = 0;
    Invalidate();
    if (m_hWnd) {
        // Repaints at once, so the released look shows before the page handles the posted day.
        UpdateWindow(m_hWnd);
        PostMessageW(m_hWnd, WM_COMMAND, static_cast<WPARAM>(m_nId), m_nSelected);
    }
    return m_nId;
}

// The four moves share one rule: a step that would leave the month returns 0 and drops the focus
// to 0, so the caller can move it elsewhere. Up from day 8 reaches day 1, up from day 7 leaves.
int CCalendarGrid::MoveUp() {
    int moved = m_nFocus > 7 ? 1 : 0;
    m_nFocus = moved ? m_nFocus - 7 : 0;
    Invalidate();
    return moved;
}

int CCalendarGrid::MoveDown() {
    int moved = m_nFocus > 0 && m_nFocus + 7 <= m_nDays ? 1 : 0;
    m_nFocus = moved ? m_nFocus + 7 : 0;
    Invalidate();
    return moved;
}

int CCalendarGrid::MoveLeft() {
    // Left also stops at the first column: with the 1st in column 4, day 4 sits in column 0, so
    // the focus leaves and does not jump to day 3 in the row above.
    int moved = m_nFocus > 1 && (m_nFocus - 1 + m_nFirst) % 7 != 0 ? 1 : 0;
    m_nFocus = moved ? m_nFocus - 1 : 0;
    Invalidate();
    return moved;
}

int CCalendarGrid::MoveRight() {
    int moved = m_nFocus > 0 && m_nFocus < m_nDays && (m_nFocus - 1 + m_nFirst) % 7 != 6 ? 1 : 0;
    m_nFocus = moved ? m_nFocus + 1 : 0;
    Invalidate();
    return moved;
}

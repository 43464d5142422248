// The calendar pages' shared part: buttons, the month grid, drawing, commands and key moves.
#include "vehiclelog/app/CalendarPage.h"

#include "platform/core/wstr.h"
#include "vehiclelog/app/Resources.h"

// Gives the calendar pages three buttons and a month grid with consecutive ids from m_nBase: new
// entry, previous month, next month, grid. Create builds them and calls Fill, and a change of
// month in OnCommand fills and repaints again. The grid posts a tapped day as WM_COMMAND to the
// owner window, and OnCommand turns it into a date and a page to show. Focus on the grid is held
// twice, as m_nFocus here and as the grid's focus day, so both have to change together. The page
// owns the grid and deletes it here.
CCalendarPageBase::~CCalendarPageBase() { delete m_pCalendar; }

BOOL CCalendarPageBase::Create(int id, const RECT& rc, HWND owner, int flag, std::uint32_t date) {
    if (!CPageBase::Create(id, rc, owner, flag)) return FALSE;
    AddButton(m_nBase, RECT{636, 89, 786, 124}, 41, 42, 43, -1, 9, 0xFFFFFF, 16, 248, 15, 8, 36);
    AddButton(m_nBase + 1, RECT{614, 151, 655, 192}, 44, 45, 46, -1);
    AddButton(m_nBase + 2, RECT{749, 151, 790, 192}, 47, 48, 49, -1);
    m_pCalendar = new CCalendarGrid;
    // The rectangle is exactly 7 * 85 by 6 * 48 pixels. The grid draws at the fixed origin 10, 116
    // but tests taps against this rectangle, so the two must agree.
    m_pCalendar->Create(m_nBase + 3, RECT{10, 116, 605, 404}, owner, date);
    Fill();
    return TRUE;
}

int CCalendarPageBase::Release(int next) {
    CPageBase::Release(next);
    return 1;
}

void CCalendarPageBase::Reload() {
    Fill();
    InvalidateRect(m_hOwner, &m_rc, FALSE);
}

int CCalendarPageBase::Draw(HDC hdc) {
    // A page whose flag is 0 draws nothing and says so with 0.
    if (!m_nFlag) return 0;
    g_ImageTable.Draw(40, hdc, 614, 356);
    m_group.DrawAll(hdc);
    m_pCalendar->Draw(hdc);
    DrawTextAt(hdc, 10, RcWH(620, 317, 121, 39), DT_LEFT | DT_VCENTER | DT_SINGLELINE, 16, 0x4F4C49);
    char16_t buf[16];
    wsprintfW(buf, u"%d년", m_pCalendar->Year());
    DrawStr(hdc, buf, Rc(662, 141, 741, 164), DT_CENTER | DT_VCENTER | DT_SINGLELINE, 18, 0);
    wsprintfW(buf, u"%d월", m_pCalendar->Month());
    DrawStr(hdc, buf, Rc(662, 164, 741, 199), DT_CENTER | DT_VCENTER | DT_SINGLELINE, 28, 0);
    DrawStr(hdc, Grouped(m_nMonthTotal), Rc(640, 356, 778, 404), DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS,
            26, 0x0950E0);
    return 1;
}

void CCalendarPageBase::SetFocusItem(int id) {
    if (id == m_nBase + 3) {
        m_nFocus = id;
        // The cursor starts on the selected day. After a change of month that is 0, so no day is
        // marked.
        m_pCalendar->SetFocusDay(m_pCalendar->Selected());
        return;
    }
    CPageBase::SetFocusItem(id);
}

void CCalendarPageBase::ClearFocusItem(int id) {
    // -1 stands for whatever has the focus now.
    if (id == -1) id = m_nFocus;
    if (id == m_nBase + 3) {
        m_pCalendar->SetFocusDay(0);
        m_nFocus = -1;
        return;
    }
    CPageBase::ClearFocusItem(id);
}

int CCalendarPageBase::OnLButtonDown(int x, int y) {
    int hit = m_group.HitDown(x, y);
    if (hit == -1) hit = m_pCalendar->OnLButtonDown(x, y);
    if (hit != -1 && m_nFocus != -1 && hit != m_nFocus) {
        if (m_nFocus == m_nBase + 3) m_nFocus = -1;  // the tapped day keeps the cursor
        else ClearFocusItem(m_nFocus);
    }
    return hit;
}

int CCalendarPageBase::OnLButtonUp(int x, int y) {
    int id = m_group.HitUp(x, y);
    // Both get the release, as either may have taken the press; the grid's id wins if it reports
    // one.
    int cal = m_pCalendar->OnLButtonUp(x, y);
    return cal != -1 ? cal : id;
}

void CCalendarPageBase::EnterDown(int id) {
    if (id != m_nBase + 3) return;
    // Enter becomes a tap one pixel inside the focused day's cell. With the 1st in column 4, day
    // 10 gives c = 13 and the point 521, 165, which the grid turns back into day 10.
    const int c = m_pCalendar->Weekday1st() + m_pCalendar->FocusDay() - 1;
    m_pCalendar->OnLButtonDown(11 + 85 * (c % 7), 117 + 48 * (c / 7));
}

void CCalendarPageBase::EnterUp(int id) {
    // The release takes no notice of its coordinates, so 0, 0 will do.
    if (id == m_nBase + 3) m_pCalendar->OnLButtonUp(0, 0);
}

int CCalendarPageBase::Target(int from, UINT vk) {
    const int add = m_nBase, prev = m_nBase + 1, next = m_nBase + 2, cal = m_nBase + 3;
    // Moves the focus into the grid itself, so the caller gets kNoTarget and has nothing left to
    // set.
    auto toDay = [&](int day) {
        m_nFocus = cal;
        m_pCalendar->SetFocusDay(day);
        return kNoTarget;  // the focus is set already
    };
    if (from == add) {
        // Leftwards the grid is entered at the end of its first row: with the 1st in column 4 that
        // is day 3, in column 6. Rightwards it is entered at day 1.
        if (vk == VK_LEFT) return toDay(7 - m_pCalendar->Weekday1st());
        if (vk == VK_UP) return kLeaveUp;
        if (vk == VK_RIGHT) return toDay(1);
        return prev;
    }
    if (from == prev) {
        if (vk == VK_LEFT) return toDay(7 - m_pCalendar->Weekday1st());
        if (vk == VK_UP) return add;
        if (vk == VK_RIGHT) return next;
        return kLeaveDown;
    }
    if (from == next) {
        if (vk == VK_LEFT) return prev;
        if (vk == VK_UP) return add;
        if (vk == VK_RIGHT) return toDay(1);
        return kLeaveDown;
    }
    return kNoTarget;
}

void CCalendarPageBase::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const int cal = m_nBase + 3;
    // Commands with ids outside these four are not this page's and change nothing, not even the
    // focus.
    if (id < m_nBase || id > cal) return;
    if (id != cal) FocusCommand(id);
    else m_nFocus = cal;
    if (id == m_nBase) {
        // The button passes 0 in place of a date, unlike a tapped day without records, which opens
        // the same page with its date.
        PostShowPage(m_nEntry, 0, 0);
    } else if (id == m_nBase + 1 || id == m_nBase + 2) {
        if (id == m_nBase + 1) m_pCalendar->PrevMonth();
        else m_pCalendar->NextMonth();
        // The day numbers belong to the month shown before, so they are filled anew before the
        // repaint.
        Reload();
    } else {
        // The grid sends the day in lParam; day 15 of March 2024 becomes 20240315.
        const int day = static_cast<int>(lParam);
        const std::uint32_t date = static_cast<std::uint32_t>(m_pCalendar->Year()) * 10000u +
                                   static_cast<std::uint32_t>(m_pCalendar->Month()) * 100u + static_cast<std::uint32_t>(day);
        if (DayHasRecords(day)) PostShowPage(m_nRecord, 1, static_cast<LPARAM>(date));
        else PostShowPage(m_nEntry, 0, static_cast<LPARAM>(date));
    }
}

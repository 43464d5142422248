// CExpenseCalendarPage: per day the tolls (lower, blue) and the other expenses.
#include "vehiclelog/app/CalendarPage.h"

#include "vehiclelog/app/Resources.h"

// Turns a month's expenses into two figures per day for the calendar, then asks for a repaint. A b
// other than 0 takes the lower line with flag 1; otherwise a moves there: a 3000, b 0 gives upper
// 0, lower 3000, flag 0.
void CExpenseCalendarPage::SplitDay(std::int32_t a, std::int32_t b, std::int32_t* upper, std::int32_t* lower,
                                    std::uint8_t* flag) {
    if (b != 0) {
        *upper = a;
        *lower = b;
        *flag = 1;
    } else {
        *upper = 0;
        *lower = a;
        *flag = 0;
    }
}

void CExpenseCalendarPage::Fill() {
    std::int32_t a[31], b[31];
    // -1 marks a day without records and survives SplitDay, so DayHasRecords can tell it from a
    // sum of 0.
    for (int i = 0; i < 31; ++i) a[i] = b[i] = -1;
    m_nMonthTotal = g_MDataList.MonthDaySums(static_cast<std::uint32_t>(m_pCalendar->Year()),
                                             static_cast<std::uint32_t>(m_pCalendar->Month()), b, a, Text(59).c_str());
    for (int i = 0; i < 31; ++i)
        SplitDay(a[i], b[i], &m_pCalendar->m_first[i], &m_pCalendar->m_second[i], &m_pCalendar->m_secondColour[i]);
    InvalidateRect(m_hOwner, &m_rc, FALSE);
}

bool CExpenseCalendarPage::DayHasRecords(int day) const {
    return day >= 1 && day <= 31 && (m_pCalendar->m_first[day - 1] >= 0 || m_pCalendar->m_second[day - 1] >= 0);
}

// CFuelCalendarPage: the refuelling amounts per day of the month.
#include "vehiclelog/app/CalendarPage.h"

#include "vehiclelog/app/Resources.h"

// Loads the month's refuelling amounts per day into the calendar and asks for a repaint. Each day
// starts at -1, so DayHasRecords counts an amount of 0 as a record; day 1 is at index 0.
void CFuelCalendarPage::Fill() {
    for (int i = 0; i < 31; ++i) {
        m_pCalendar->m_first[i] = -1;
        m_pCalendar->m_second[i] = -1;
        m_pCalendar->m_secondColour[i] = 0;
    }
    m_nMonthTotal = g_FDataList.MonthSum(static_cast<std::uint32_t>(m_pCalendar->Year()),
                                         static_cast<std::uint32_t>(m_pCalendar->Month()), m_pCalendar->m_second);
    InvalidateRect(m_hOwner, &m_rc, FALSE);
}

bool CFuelCalendarPage::DayHasRecords(int day) const {
    return day >= 1 && day <= 31 && m_pCalendar->m_second[day - 1] >= 0;
}

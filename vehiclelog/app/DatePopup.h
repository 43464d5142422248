// CDatePopup ("DATEPOPUP"): picks a date on a large month calendar (CDateCalendar).
#pragma once

#include <cstdint>

#include "vehiclelog/app/CalendarGrid.h"
#include "vehiclelog/app/CtrlGroup.h"
#include "vehiclelog/app/WndBase.h"

// The date pop-up's calendar: 97 x 42 cells from (60,175), moves that cross week rows.
class CDateCalendar : public CCalendarGrid {
public:
    void Draw(HDC hdc) override;
    int OnLButtonDown(int x, int y) override;
    int OnLButtonUp(int x, int y) override;
    int MoveLeft() override;
    int MoveRight() override;
    // The top-left pixel of day d's cell (plus one), for Enter on the cursor.
    POINT CellPoint(int day) const;
};

class CDatePopup : public CWndBase {
public:
    LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    CDateCalendar m_calendar;
    std::uint32_t m_nResult = 0;  // the date to return; preset by the launcher

private:
    void SetFocusId(int id);
    void ClearFocusId(int id);
    void KeyMove(UINT vk);
    CCtrlGroup m_group;
    int m_nFocus = -1;
    int m_nSaved = -1;
};

// Whether yyyymmdd names a day of the Gregorian calendar (month 1-12, day within the month).
bool IsValidDate(std::uint32_t date);
// The picked date; 2 when the pop-up ended without an answer. The owner gets the keyboard focus.
int ShowDatePopup(HWND owner, std::uint32_t date);
// The date to keep after the pop-up: its result when that is a valid date, else the old date.
std::uint32_t PickDate(HWND owner, std::uint32_t date);

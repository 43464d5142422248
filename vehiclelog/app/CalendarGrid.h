// CCalendarGrid: the month calendar of the monthly pages (7 columns, up to 6 week rows), with two
// numbers per day, today's mark, a keyboard focus day and the tapped day reported to its page.
#pragma once

#include <cstdint>

#include "platform/windowing/winuser.h"

class CCalendarGrid {
public:
    CCalendarGrid();
    virtual ~CCalendarGrid() = default;
    CCalendarGrid(const CCalendarGrid&) = delete;
    CCalendarGrid& operator=(const CCalendarGrid&) = delete;

    // 0 when the id is -1 or there is no window. date yyyymmdd, 0 = today.
    virtual int Create(int id, const RECT& rc, HWND hwnd, std::uint32_t date);
    virtual int Release() { return 1; }
    virtual void Draw(HDC hdc);
    virtual int OnLButtonDown(int x, int y);
    virtual int OnLButtonUp(int x, int y);
    virtual int MoveUp();
    virtual int MoveDown();
    virtual int MoveLeft();
    virtual int MoveRight();

    // 0 when that month is shown already (the selected day stays); else shows it and returns 1.
    int SetMonth(int year, int month, int day);
    void SetDate(std::uint32_t date);
    void PrevMonth();
    void NextMonth();
    static int DaysInMonth(int year, int month);
    static int FirstWeekday(int year, int month);

    int Year() const { return m_nYear; }
    int Month() const { return m_nMonth; }
    int Selected() const { return m_nSelected; }
    int FocusDay() const { return m_nFocus; }
    void SetFocusDay(int day);
    int Days() const { return m_nDays; }
    int Weekday1st() const { return m_nFirst; }
    int Id() const { return m_nId; }
    const RECT& Rect() const { return m_rc; }
    bool Pressed() const { return m_bPressed != 0; }
    // The cell of day d (column, row), false outside the month.
    bool CellOf(int day, int* col, int* row) const;

    std::int32_t m_first[31];
    std::int32_t m_second[31];
    std::uint8_t m_secondColour[31];

protected:
    void Recompute();
    void Invalidate() const;

    int m_nTodayYear = 0, m_nTodayMonth = 0, m_nTodayDay = 0;
    int m_nYear = 0, m_nMonth = 0;
    int m_nSelected = 0;
    int m_nFocus = 0;
    int m_nDays = 0;
    int m_nFirst = 0;
    RECT m_rc{};
    HWND m_hWnd = nullptr;
    int m_nId = -1;
    int m_bPressed = 0;
};

// The page calendars' name for the same control.
using CMonthCalendar = CCalendarGrid;

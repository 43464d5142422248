// The monthly calendar pages: CFuelCalendarPage (page 5, refuellings) and CExpenseCalendarPage
// (page 7, expenses split into tolls and the rest), on a shared base.
#pragma once

#include <cstdint>

#include "vehiclelog/app/CalendarGrid.h"
#include "vehiclelog/app/PageBase.h"

class CCalendarPageBase : public CPageBase {
public:
    ~CCalendarPageBase() override;
    BOOL Create(int id, const RECT& rc, HWND owner, int flag, std::uint32_t date);
    int Release(int next) override;
    int Draw(HDC hdc) override;
    int OnLButtonDown(int x, int y) override;
    int OnLButtonUp(int x, int y) override;
    void OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The day values of the shown month again (after a record came in from outside).
    void Reload();
    CCalendarGrid* Calendar() const { return m_pCalendar; }
    std::int32_t MonthTotal() const { return m_nMonthTotal; }

protected:
    explicit CCalendarPageBase(int base, int entryPage, int recordPage) : m_nBase(base), m_nEntry(entryPage), m_nRecord(recordPage) {}
    virtual void Fill() = 0;
    virtual bool DayHasRecords(int day) const = 0;
    int Target(int from, UINT vk) override;
    int FirstItem() override { return m_nBase; }
    int LastItem() override { return m_nBase + 1; }
    void SetFocusItem(int id) override;
    void ClearFocusItem(int id) override;
    void EnterDown(int id) override;
    void EnterUp(int id) override;

    CCalendarGrid* m_pCalendar = nullptr;
    std::int32_t m_nMonthTotal = 0;
    const int m_nBase, m_nEntry, m_nRecord;
};

class CFuelCalendarPage : public CCalendarPageBase {
public:
    CFuelCalendarPage() : CCalendarPageBase(500, 16, 12) {}

protected:
    void Fill() override;
    bool DayHasRecords(int day) const override;
};

class CExpenseCalendarPage : public CCalendarPageBase {
public:
    CExpenseCalendarPage() : CCalendarPageBase(700, 18, 14) {}
    // The day figures of page 7 from the toll sums (B) and the other sums (A).
    static void SplitDay(std::int32_t a, std::int32_t b, std::int32_t* upper, std::int32_t* lower, std::uint8_t* flag);

protected:
    void Fill() override;
    bool DayHasRecords(int day) const override;
};

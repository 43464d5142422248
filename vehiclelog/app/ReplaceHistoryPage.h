// CReplaceHistoryPage (page 6): the replacements of one half-year in six month cells and the
// details of one record of the selected month, paged with a slide.
#pragma once

#include <cstdint>

#include "vehiclelog/app/PageBase.h"
#include "vehiclelog/data/stores.h"

class CReplaceHistoryPage : public CPageBase {
public:
    struct Cell {
        RECT rc;
        int id;
        int pressed;
        int count;
        int icon1, icon2;
        std::int32_t sum;
    };

    BOOL Create(int id, const RECT& rc, HWND owner, int flag, int recordPage, std::uint32_t date);
    int Release(int next) override;
    int Draw(HDC hdc) override;
    int OnLButtonDown(int x, int y) override;
    int OnLButtonUp(int x, int y) override;
    void OnCommand(WPARAM wParam, LPARAM lParam) override;

    const Cell& CellAt(int i) const { return m_cells[i]; }
    int Year() const { return m_nYear; }
    int SecondHalf() const { return m_bSecondHalf; }
    int RecordPage() const { return m_nPage; }
    int RecordPages() const { return m_nPageCount; }
    const CRDataList& List() const { return m_list; }
    // The small icon of an item code in a month cell.
    static int CellIcon(int code);

protected:
    int Target(int from, UINT vk) override;
    int FirstItem() override { return 600; }
    int LastItem() override { return 612; }
    void ShowItemFocus(int id, bool on) override;
    void EnterDown(int id) override;
    void EnterUp(int id) override;

private:
    void ComputeCells();
    void SelectMonth(int month);
    void ShowRecordButtons();
    void Delete();
    int m_nFocusCell = -1;
    Cell m_cells[6]{};
    int m_nYear = 0;
    int m_bSecondHalf = 0;
    CRDataList m_list;
    int m_nPage = 1;
    int m_nPageCount = 1;
};

// CSpareCycleListPage (page 3): the maintenance items of C.DAT with their intervals; register,
// edit, add and delete.
#pragma once

#include <vector>

#include "vehiclelog/app/PageBase.h"
#include "vehiclelog/data/records.h"

class CSpareCycleListPage : public CPageBase {
public:
    CSpareCycleListPage() { m_pGroup2 = &m_rows; }
    BOOL Create(int id, const RECT& rc, HWND owner, int flag, int listPage);
    int Draw(HDC hdc) override;
    void OnCommand(WPARAM wParam, LPARAM lParam) override;
    void BuildRows();
    int ListPage() const { return m_nPage; }
    int ListPages() const { return m_nPages; }
    // The first addable code (6-12, 14-17, 99) not set in C.DAT, or -1.
    static int FirstFreeCode();
    // The items listed: C.DAT's in its order, then any fixed item (0-5) the file lacks, unregistered.
    static std::vector<CDataItem> Listed();

protected:
    int Target(int from, UINT vk) override;
    int FirstItem() override { return 302; }
    int LastItem() override;

private:
    static int Pages();
    CCtrlGroup m_rows;
    int m_nPage = 1;
    int m_nPages = 1;
};

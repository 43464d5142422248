// CSpareCycleEditPage (page 15): the replacement interval of one maintenance item.
#pragma once

#include "vehiclelog/app/FormPage.h"
#include "vehiclelog/data/records.h"

class CSpareCycleEditPage : public CFormPage {
public:
    BOOL Create(int id, const RECT& rc, HWND owner, int flag, int returnPage, int code);
    int Draw(HDC hdc) override;
    void OnCommand(WPARAM wParam, LPARAM lParam) override;
    // 1 to let the main window leave, 0 to stay.
    BOOL ConfirmLeave();
    const CDataItem& Item() const { return m_item; }

protected:
    int Target(int from, UINT vk) override;
    int FirstItem() override { return 1506; }
    int LastItem() override { return 1504; }

private:
    // Adds or updates the item, writes C.DAT and tells the daemon; false when the write failed.
    bool Store(int interval, bool* added);
    int m_nReturnPage = 1;
    CDataItem m_item{-1, -1};
};

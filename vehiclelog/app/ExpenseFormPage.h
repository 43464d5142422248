// CExpenseFormPage (page 18): a new or edited expense record.
#pragma once

#include "vehiclelog/app/FormPage.h"
#include "vehiclelog/data/records.h"

// Keeps the expense record being entered as the page's own copy, which starts as the empty item.
// Record() lends a reference into the page, so it must not be held once the page is gone.
class CExpenseFormPage : public CFormPage {
public:
    CExpenseFormPage() : m_rec(vlog::EmptyMDataItem()) {}
    BOOL Create(int id, const RECT& rc, HWND owner, int flag, int arg, int mode, LPARAM value);
    int Draw(HDC hdc) override;
    void OnCommand(WPARAM wParam, LPARAM lParam) override;
    const MDataItem& Record() const { return m_rec; }

protected:
    int Target(int from, UINT vk) override;
    int FirstItem() override { return 1802; }
    int LastItem() override { return 1805; }

private:
    void Save();
    int m_nMode = 0;
    int m_nArg = 0;
    MDataItem m_rec;
};

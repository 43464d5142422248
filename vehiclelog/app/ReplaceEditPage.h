// CReplaceEditPage (page 17): a new or edited replacement record on two sliding sub-pages.
#pragma once

#include "vehiclelog/app/FormPage.h"
#include "vehiclelog/data/records.h"

class CReplaceEditPage : public CFormPage {
public:
    CReplaceEditPage() : m_rec(vlog::EmptyRDataItem()) {}
    BOOL Create(int id, const RECT& rc, HWND owner, int flag, int arg, int mode, LPARAM value);
    int Draw(HDC hdc) override;
    void OnCommand(WPARAM wParam, LPARAM lParam) override;
    const RDataItem& Record() const { return m_rec; }
    int SubPage() const { return m_nSub; }
    // The interval used for the next-due reading of a code: C.DAT's, else the default.
    static std::int32_t IntervalOf(int code);

protected:
    int Target(int from, UINT vk) override;
    int FirstItem() override { return m_nSub == 1 ? 1702 : 1710; }
    int LastItem() override { return 1705; }

private:
    void ShowSubPage();
    void GoSub(int sub);
    void Save();
    void PostBack(bool saved, int n);
    int m_nSub = 1;
    int m_nMode = 0;
    int m_nArg = 0;
    RDataItem m_rec;
};

// CReplaceViewPage (page 13): one replacement record with add, list, delete and edit.
#pragma once

#include "vehiclelog/app/PageBase.h"
#include "vehiclelog/data/records.h"

// Keeps one replacement record as the page's own RDataItem, empty from construction. Record()
// returns a reference to that member, so it is valid only as long as the page. Focus items run
// from 1300 to 1304.
class CReplaceViewPage : public CPageBase {
public:
    CReplaceViewPage() : m_rec(vlog::EmptyRDataItem()) {}
    BOOL Create(int id, const RECT& rc, HWND owner, int flag, int index);
    int Draw(HDC hdc) override;
    void OnCommand(WPARAM wParam, LPARAM lParam) override;
    const RDataItem& Record() const { return m_rec; }

protected:
    int Target(int from, UINT vk) override;
    int FirstItem() override { return 1300; }
    int LastItem() override { return 1304; }

private:
    void Delete();
    RDataItem m_rec;
    int m_nIndex = 0;
};

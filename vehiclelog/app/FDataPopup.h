// CFDataPopup ("FDATAPOPUP"): one refuelling record in detail with the month's fuel efficiency.
#pragma once

#include "vehiclelog/app/CheckPopup.h"
#include "vehiclelog/data/records.h"

class CFDataPopup : public CCheckPopup {
public:
    CFDataPopup() : m_rec(vlog::EmptyFDataItem()) {}
    FDataItem m_rec;
    float m_fMonthEfficiency = 0.0f;

protected:
    LRESULT OnCreate(bool* def) override;
    void PaintBody(HDC dc) override;
};

int ShowFDataPopup(HWND owner, const FDataItem& rec);

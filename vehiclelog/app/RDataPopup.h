// CRDataPopup ("RDATAPOPUP"): one stored replacement record shown read-only with the previous
// replacement of the same item.
#pragma once

#include "vehiclelog/app/SdCardPopup.h"
#include "vehiclelog/data/records.h"

class CRDataPopup : public CSDCardPopup {
public:
    CRDataPopup() : m_rec(vlog::EmptyRDataItem()) {}
    RDataItem m_rec;

protected:
    LRESULT OnCreate(bool* def) override;
    void PaintBody(HDC dc) override;
};

int ShowRDataPopup(HWND owner, const RDataItem& rec);
// "name (number)" of the vehicle, or the name alone when the number is empty.
std::u16string VehicleLine();

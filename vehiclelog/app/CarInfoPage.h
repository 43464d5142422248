// CCarInfoPage (page 2): the vehicle information (I.DAT) and the total mileage (MILE.DAT).
#pragma once

#include "vehiclelog/app/FormPage.h"

class CCarInfoPage : public CFormPage {
public:
    BOOL Create(int id, const RECT& rc, HWND owner, int flag);
    int Draw(HDC hdc) override;
    void OnCommand(WPARAM wParam, LPARAM lParam) override;
    // 1 to let the main window leave, 0 to stay.
    BOOL ConfirmLeave();
    int FuelType() const { return m_nFuelType; }

protected:
    int Target(int from, UINT vk) override;
    int FirstItem() override { return 200; }
    int LastItem() override { return 204; }

private:
    void Restore();
    bool Changed() const;
    // The save button's test of the required values.
    bool Complete() const;
    // Writes I.DAT and MILE.DAT from the boxes; false (stores read again) when a write failed.
    bool SaveAll();
    int m_nFuelType = -1;
};

// CFuelEditPage (page 16): a new or edited refuelling record; also the litres rule.
#pragma once

#include <cstdint>

#include "vehiclelog/app/FormPage.h"
#include "vehiclelog/data/records.h"

// Litres rounded to one decimal (halves up) from the amount and the unit price; 0 for price 0.
float ComputeLitres(std::int32_t amount, std::int32_t unitPrice);
// The same into a record's litres.
void ComputeLitres(FDataItem& rec);

class CFuelEditPage : public CFormPage {
public:
    CFuelEditPage() : m_rec(vlog::EmptyFDataItem()) {}
    BOOL Create(int id, const RECT& rc, HWND owner, int flag, int arg, int mode, LPARAM value);
    int Draw(HDC hdc) override;
    void OnCommand(WPARAM wParam, LPARAM lParam) override;
    const FDataItem& Record() const { return m_rec; }

protected:
    int Target(int from, UINT vk) override;
    int FirstItem() override { return 1606; }
    int LastItem() override { return 1604; }
    // The form's frame, labels, units and date (shared with the quick entry page).
    void DrawForm(HDC hdc, bool scrollAndCounter);
    // Unit price and amount from their boxes into the record, litres computed and shown.
    void UpdateLitres(int priceBox, int amountBox, int litresBox);

    int m_nMode = 0;
    int m_nArg = 0;
    FDataItem m_rec;
};

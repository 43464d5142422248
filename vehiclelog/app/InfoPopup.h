// CInfoPopup ("INFOPOPUP"): the first-start information with its "do not show again" check box.
#pragma once

#include "vehiclelog/app/Controls.h"
#include "vehiclelog/app/WndBase.h"

class CInfoPopup : public CWndBase {
public:
    LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    int CheckValue() const { return m_nValue; }

private:
    void RepaintCheck();
    void SetOkLook(bool focused);
    void Toggle();

    int m_bPressed = 0;
    RECT m_rcCheck{};
    CImageButton* m_pOk = nullptr;
    int m_nFocus = -1;  // 9100 check box, 9101 OK
    int m_nSaved = -1;
    int m_nValue = 0;
};

int ShowInfoPopup(HWND owner);

// CInputFDataPopup ("INPUTFDATAPOPUP"): the stand-alone refuelling window that hosts page 19 and
// draws its own status strip.
#pragma once

#include "vehiclelog/app/FuelInputPage.h"
#include "vehiclelog/app/WndBase.h"

class CInputFDataPopup : public CWndBase {
public:
    explicit CInputFDataPopup(int arg) : m_nArg(arg) {}
    ~CInputFDataPopup() override;
    LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    CFuelInputPage* Page() const { return m_pPage; }
    int Mute() const { return m_nMute; }

private:
    void OnPaint();
    int m_nArg;
    CFuelInputPage* m_pPage = nullptr;
    int m_nMute = 0;
};

// 1 after the close button or a saved record, 2 when the window ended another way; the owner (or
// none) is not touched afterwards.
int ShowInputFDataPopup(HWND owner, int price);

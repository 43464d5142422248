// CYesNoPopup ("YESNOPOPUP"): a yes/no question whose wording is a numbered text.
#pragma once

#include "vehiclelog/app/CtrlGroup.h"
#include "vehiclelog/app/WndBase.h"

class CYesNoPopup : public CWndBase {
public:
    explicit CYesNoPopup(int textNo) : m_nTextNo(textNo) {}
    LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    void Highlight(int id);
    CCtrlGroup m_group;
    int m_nFocus = -1;
    int m_nSavedFocus = -1;
    int m_nTextNo = -1;
};

inline constexpr int kYes = 6;
inline constexpr int kNo = 7;
// 6 for yes, 7 for no, 2 when the window ended without an answer; the owner then gets the front
// and the keyboard focus.
int ShowYesNoPopup(HWND owner, int textNo);

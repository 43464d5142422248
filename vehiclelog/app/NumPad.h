// CNumPad ("NUMPAD"): the program's numeric keypad at the bottom of the screen; it types into the
// window that has the keyboard focus and never takes the focus itself.
#pragma once

#include "vehiclelog/app/CtrlGroup.h"
#include "vehiclelog/app/WndBase.h"

class CNumPad : public CWndBase {
public:
    LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Creates the hidden pad window (class and title "NUMPAD") at (0,366), 800 x 114.
    BOOL CreatePad(HINSTANCE instance);
    // The character key id types (0 for the other keys).
    static char16_t KeyChar(int id);

private:
    void OnCommand(WPARAM wParam, LPARAM lParam);
    CCtrlGroup m_keys;
};

inline constexpr int kNumPadFirstKey = 9900;
inline constexpr int kNumPadDot = 9910;
inline constexpr int kNumPadHide = 9911;
inline constexpr int kNumPadBack = 9912;
inline constexpr int kNumPadOk = 9913;

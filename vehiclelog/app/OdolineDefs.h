// The vehicle log's own message numbers, window names, timers, keys and page numbers.
#pragma once

#include "common/ipc/messages.h"
#include "platform/windowing/winuser.h"

// Messages of the program to its own windows (numbers other programs use for other things).
inline constexpr UINT WM_ODOLINE_SHOW_PAGE = 2842;         // LOWORD page, HIWORD argument / value
inline constexpr UINT WM_ODOLINE_CLEAR_MENU_FOCUS = 2846;  // a page took the keyboard focus
inline constexpr UINT WM_ODOLINE_PAGE_FOCUS = WM_ODOLINE_CLEAR_MENU_FOCUS;
inline constexpr UINT WM_NUMPAD_DOT_KEY = 2135;            // 1 decimal point usable, 0 not
// Posted by a number box when Enter is released in it, and by the number pad's OK key.
inline constexpr UINT EDIT_ENTER_COMMAND = 9913;

inline constexpr const char16_t* kOdolineClass = u"ODOLINEPLUS";
inline constexpr const char16_t* kOdolineMutex = u"ODOLINEPLUS";
inline constexpr const char16_t* kNumPadName = u"NUMPAD";
inline constexpr const char16_t* kInputFDataClass = u"INPUTFDATAPOPUP";
inline constexpr const char16_t* kInputPanelMessage = u"VANTELRIC-REG-WND-MSG";
inline constexpr const char16_t* kSpinresPath = u"\\ResidentFlash\\Spinres.dll";
inline constexpr const char16_t* kVantelricKey = u"SOFTWARE\\Vantelric";

// Timers: the focus time-out of every window, the main window's clock, the refuelling window's clock.
inline constexpr UINT_PTR kFocusTimer = 2111;
inline constexpr UINT kFocusTimeoutMs = 10000;
inline constexpr UINT_PTR kClockTimer = 1111;
inline constexpr UINT_PTR kInputClockTimer = 1112;

// The unit's hardware keys.
inline constexpr UINT kKeyBack = 209;     // close or back
inline constexpr UINT kKeyConfirm = 214;  // its twin

// Page results of OnKeyDown that hand the focus to the main window's bars.
inline constexpr int kLeaveUp = -2;
inline constexpr int kLeaveDown = -3;

// Pop-up geometry.
inline constexpr int kSmallPopupX = 111, kSmallPopupY = 66, kSmallPopupW = 576, kSmallPopupH = 352;
inline constexpr DWORD kPopupStyle = WS_POPUP | WS_VISIBLE;

// Colours as COLORREF (0x00BBGGRR).
inline constexpr COLORREF kPopupEdge = 0x0041FF;
inline constexpr COLORREF kPopupFill = 0x393029;

// The daemon's own numbers: dialog templates, timers, control ids, and its window class.
#pragma once

#include "platform/windowing/winuser.h"

#ifndef WS_EX_TOOLWINDOW
#define WS_EX_TOOLWINDOW 0x00000080L
#endif
#ifndef WS_EX_APPWINDOW
#define WS_EX_APPWINDOW 0x00040000L
#endif

// Dialog templates.
inline constexpr UINT IDD_ODOLINEPLUS_DEAMON = 102;
inline constexpr UINT IDD_SPAREPOPUP_DLG = 129;

// Hiding the window: moved to (-1, -1) at 1 x 1, not activated, with the hide flag.
inline constexpr UINT kHidePosFlags = 0x90;  // SWP_HIDEWINDOW | SWP_NOACTIVATE

// Timers of the daemon's window.
inline constexpr UINT_PTR TIMER_GPS = 10;       // the GPS sample and the station step
inline constexpr UINT TIMER_GPS_MS = 1000;
inline constexpr UINT_PTR TIMER_MILEAGE = 20;   // the mileage store
inline constexpr UINT TIMER_MILEAGE_MS = 600000;
inline constexpr UINT_PTR TIMER_HIDE = 30;      // hides the window once more after the start
inline constexpr UINT TIMER_HIDE_MS = 100;

// The reminder dialog's buttons: open the vehicle log, close.
inline constexpr UINT IDC_SPARE_RUN = 2100;
inline constexpr UINT IDC_SPARE_CLOSE = 2101;

// The daemon's window class: the dialog procedure behind it, with these styles and extra bytes.
inline constexpr UINT kDeamonClassStyle = 11;  // CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS
inline constexpr int kDeamonClassExtra = 32;

// Registers the window class "OdolinePlus_Deamon" and the two dialog templates (once); FALSE when the
// class cannot be registered.
BOOL RegisterDeamonResources();

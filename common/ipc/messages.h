// System-wide window-message numbers and application numbers: one table, one meaning everywhere.
#pragma once

#include "platform/core/types.h"

// Sent by every user program when it starts (1) and ends (2); wParam is the application number.
inline constexpr UINT WM_APP_STATE = 1243;
// Shown (lParam 1) or hidden (lParam 0); wParam is the application number.
inline constexpr UINT WM_APP_ACTIVATE = 1635;
inline constexpr UINT WM_LAUN_MUTE_CHANGED = 1258;
inline constexpr UINT WM_LAUN_GPS_POSITION = 1311;
inline constexpr UINT WM_LAUN_GPS_RECEIVED = 1321;
inline constexpr UINT WM_UPDATE_RUNNING = 1322;
inline constexpr UINT WM_TDMB_TBT = 1958;
inline constexpr UINT WM_WIFI_STATE = 3425;

// Application numbers (wParam of WM_APP_STATE and WM_APP_ACTIVATE).
enum AppNumber : UINT {
    APP_NETWISP = 0,
    APP_LAUNCHER = 1,
    APP_TELVISTO = 2,
    APP_MOVARA = 3,
    APP_SONELLE = 4,
    APP_PHOTINO = 5,
    APP_ODOLINEPLUS = 7,
    APP_SETTING = 10,
    APP_CAMVISTA = 15,
    APP_CAMVISTA_AV = 16,
};

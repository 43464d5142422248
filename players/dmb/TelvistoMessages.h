// Message numbers of the T-DMB player and its peers (the TPEG decoder, a second copy, the
// navigation program) that no other program of the suite uses; the shared ones are in
// common/ipc/messages.h.
#pragma once

#include "platform/core/types.h"

constexpr UINT WM_TPEG_INIT_OK = 1125;
constexpr UINT WM_TPEG_START_FAIL = 1126;
constexpr UINT WM_TPEG_CHANNEL_CHANGED = 1130;
constexpr UINT WM_TPEG_SCAN_COMPLETE = 1131;
constexpr UINT WM_TPEG_INIT_FAIL = 1134;
constexpr UINT WM_TDMB_QUERY_SCREEN_MODE = 1949;
constexpr UINT WM_TDMB_SEARCH_CHANNEL = 1951;
constexpr UINT WM_TPEG_SIGNAL = 1953;
constexpr UINT WM_TDMB_SET_SCREEN_MODE = 1955;
constexpr UINT WM_TPEG_INIT = 1975;
constexpr UINT WM_TPEG_UNINIT = 1976;
constexpr UINT WM_TPEG_START = 1977;
constexpr UINT WM_TPEG_STOP = 1978;
constexpr UINT WM_TPEG_CHANGE_TO_TPEG_CHANNEL = 1979;
constexpr UINT WM_TPEG_QUERY_ENABLE_START = 1981;
constexpr UINT WM_TDMB_RUN_AFTER_TARVOTPEG = 1982;
constexpr UINT WM_TDMB_EXECUTE = 2024;
constexpr UINT WM_TDMB_ENGINE_PLAY = 5534;
constexpr UINT WM_LAUN_GPS_POSITION_2 = 1774;
constexpr UINT WM_LAUN_GPS_POSITION_3 = 3924;

// Replies of 1981.
constexpr LRESULT TA_AVAILABLE = 1;
constexpr LRESULT TA_SAME_ENSEMBLE = 2;
constexpr LRESULT TA_OTHER_ENSEMBLE = 3;
constexpr LRESULT TA_SCANNING = 4;
constexpr LRESULT TA_NO_CHANNEL = 5;
constexpr LRESULT TA_ERROR = 7;

// Window titles.
inline constexpr const WCHAR* kWndTrafficor = u"Trafficor";
inline constexpr const WCHAR* kWndTelvisto = u"Telvisto";
inline constexpr const WCHAR* kWndTarvo = u"Tarvo";
inline constexpr const WCHAR* kWndTdmbWarning = u"TDMB_Warning";

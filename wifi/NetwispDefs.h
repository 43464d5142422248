// The Wi-Fi manager's names, private messages, notification codes, control ids, resources and the
// paths of its files and skin images.
#pragma once

#include "platform/core/types.h"

// ---- names ----
inline constexpr const WCHAR* kNetwispTitle = u"Netwisp";  // window title, mutex name
inline constexpr const WCHAR* kNetwispExe = u"\\ResidentFlash\\NETWISP\\Netwisp.exe";
inline constexpr const WCHAR* kNetwispRes = u"\\ResidentFlash\\NETWISP\\Res\\";
inline constexpr const WCHAR* kSpinresModule = u"\\ResidentFlash\\Spinres.dll";
inline constexpr const WCHAR* kIpMonitorEvent = u"_SV_EVENT_IPMONITOR_";
inline constexpr const WCHAR* kSipHideMessage = u"VANTELRIC-REG-WND-MSG";
inline constexpr const WCHAR* kRegMuteKey = u"SoftWare\\Vantelric";

// The registered message "VANTELRIC-REG-WND-MSG", registered at start into two globals (the add
// page's and the password pop-up's); RegisterNetwispMessages fills them.
extern UINT g_uSipHideMsgAdd;
extern UINT g_uSipHideMsgPassword;
void RegisterNetwispMessages();

// ---- private messages ----
inline constexpr UINT WM_ADAPTER_NOTIFY = 46081;  // adapter watcher -> main window
inline constexpr UINT WM_WIFI_NOTIFY = 46082;     // Wi-Fi control -> main window
inline constexpr WORD kNotifyTag = 0x0912;        // low word of both messages' wParam

// lParam of WM_ADAPTER_NOTIFY.
enum : LPARAM { ADAPTER_BIND = 1, ADAPTER_UNBIND = 2, ADAPTER_MEDIA_CONNECT = 3, ADAPTER_MEDIA_DISCONNECT = 4 };

// Codes of WM_WIFI_NOTIFY (high word of wParam).
enum : WORD {
    WN_NO_INTERFACE = 0x0002,
    WN_WZC_STARTED = 0x0003,
    WN_CONNECTED = 0x0005,
    WN_WZC_ERROR = 0x1000,
    WN_CONNECTING = 0x3000,
    WN_CONNECT_TIMEOUT = 0x4000,
    WN_SCAN_DONE = 0x8001,
    WN_SCAN_START = 0x8005,
};

// Connection modes of the Wi-Fi control object.
enum : DWORD { CM_AUTO = 0x8002, CM_NEW = 0x8003, CM_SAVED = 0x8004 };

// ---- resources ----
#define IDR_NETWISP 128
#define IDD_NETWORK_INFO 105
#define IDD_NETWORK_DETAIL 106
#define IDD_POPUP_PASSWORD 107
#define IDD_POPUP_CONNECT_FAIL 108
#define IDD_NETWORK_ADD 132
#define IDD_NETWISP_POPUP 10000

// ---- main window controls ----
#define IDC_CLOSE 1001
#define IDC_TAB_AVAILABLE 1002
#define IDC_TAB_SAVED 1003
#define IDC_AUTOCONNECT 1004
#define IDC_PAGEUP 1005
#define IDC_PAGEUP_SMALL 1006
#define IDC_MOVE_UP 1007
#define IDC_MOVE_DOWN 1008
#define IDC_PAGEDOWN_SMALL 1009
#define IDC_PAGEDOWN 1010
#define IDC_WIFI_ONOFF 1011
#define IDC_REFRESH 1012
#define IDC_CONN_INFO 1013
#define IDC_ADD_NETWORK 1014
#define IDC_DETAIL 1015
#define IDC_DELETE 1016
#define IDC_CONNECT 1017
#define IDC_INDICATOR 1012  // the status strip's id equals the refresh button's, as it always was
#define IDC_NETLIST 1100

// Timers of the main window.
#define TIMER_KEY_ENTERED 1  // 500 ms: the "connecting" state after a key was entered
#define TIMER_RETRY 2        // 100 ms: a failed connection tried again

// The unit's keys.
#define VK_NW_CLOSE 209
#define VK_NW_CLOSE2 214
#define VK_NW_LEFT2 215
#define VK_NW_RIGHT2 216
#define VK_NW_LIST_UP 198
#define VK_NW_LIST_DOWN 199

#ifndef FILE_FLAG_OVERLAPPED
#define FILE_FLAG_OVERLAPPED 0x40000000u  // the NDIS user-mode device is opened overlapped
#endif

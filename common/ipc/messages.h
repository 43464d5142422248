// System-wide window-message numbers and application numbers: one table, one meaning everywhere.
//
// Only numbers that cross a program boundary (broadcasts, messages posted or sent to another
// program's window, and the platform's notices) live here. A program's private numbers (timers,
// its own windows' commands, messages it posts to itself) stay in that program's own table, where
// they may reuse a value of this table.
#pragma once

#include "platform/core/types.h"

// ---- every program ----
// Sent by every user program when it starts (1) and ends (2); wParam is the application number.
inline constexpr UINT WM_APP_STATE = 1243;
// Shown (lParam 1) or hidden (lParam 0); wParam is the application number.
inline constexpr UINT WM_APP_ACTIVATE = 1635;
// lParam values of WM_APP_STATE and WM_APP_ACTIVATE.
inline constexpr LPARAM STATE_INACTIVE = 0;
inline constexpr LPARAM STATE_ACTIVE = 1;
inline constexpr LPARAM STATE_START = 1;
inline constexpr LPARAM STATE_END = 2;

// ---- the launcher: what it broadcasts or sends ----
// Broadcast when the launcher closes: wParam 1, lParam 2 (the camera viewer acts on lParam 3 and 4).
inline constexpr UINT WM_LAUN_AVIN_NOTIFY = 1242;
// Mute state changed: wParam 1 muted, 0 not.
inline constexpr UINT WM_LAUN_MUTE_CHANGED = 1258;
// External power is back (no sender among the programs of the system; handled by the players and
// the settings pages as the counterpart of 1270).
inline constexpr UINT WM_LAUN_POWER_EXTERNAL = 1269;
// Broadcast (0, 0) when the launcher goes to its battery settings on WM_LAUN_SYSTEM_OFF.
inline constexpr UINT WM_LAUN_POWER_BATTERY = 1270;
// Broadcast (0, 0) by the launcher's power pop-up to switch to power-saving mode; the launcher
// itself answers it with 1270 and its power-saving notice.
inline constexpr UINT WM_LAUN_SYSTEM_OFF = 1304;
// Rear-camera signal: wParam 1 present, 0 gone; lParam 0.
inline constexpr UINT WM_LAUN_REARCAM_SIGNAL = 1294;
// The rear camera went away: (0, 0).
inline constexpr UINT WM_LAUN_REARCAM_OFF = 1295;
// A volume level changed: wParam 1 speaker, 0 earphone or external; lParam level 0-20.
inline constexpr UINT WM_LAUN_VOLUME_CHANGED = 1305;
// A brightness value changed: wParam item 0 day, 1 night, 2 manual, 3 sensor max, 4 sensor min;
// lParam level 0-10.
inline constexpr UINT WM_LAUN_BRIGHTNESS_CHANGED = 1309;
// The user cancelled the power-key countdown: (0, 0).
inline constexpr UINT WM_LAUN_POWEROFF_CANCEL = 1310;
// Once a second while the receiver has a 3-D fix; wParam and lParam carry the position.
inline constexpr UINT WM_LAUN_GPS_POSITION = 1311;
// Broadcast (0, 0) right after WM_LAUN_POWEROFF before every power-off.
inline constexpr UINT WM_LAUN_POWEROFF_FINAL = 1314;
// The launcher starts the navigation program: (1, 0).
inline constexpr UINT WM_LAUN_RUN_TARVO = 1315;
// The device powers off: (0, 0); programs that must end first close themselves.
inline constexpr UINT WM_LAUN_POWEROFF = 1319;
// The GPS reader thread has a sentence for the launcher window: (0, 0).
inline constexpr UINT WM_LAUN_GPS_RECEIVED = 1321;
// The launcher asks the traffic-data backup tool whether its data is damaged (sent, 5000 ms).
inline constexpr UINT WM_TPEGBACKUP_CRC_CHECK = 1424;
// The launcher orders the traffic-data backup tool to format and start afresh: (0, 0).
// NOTE: the picture viewer also takes 1425 as "open the folder browser" (its own handler); the
// launcher never posts 1425 to the picture viewer's window, but a broadcast of 1425 would reach it.
inline constexpr UINT WM_TPEGBACKUP_DO_BACKUP = 1425;
// At a start of the navigation program when its window "Tarvo" already exists: (0, 0).
inline constexpr UINT WM_LAUN_TARVO_RUNNING = 1825;
// The launcher asks the vehicle-log daemon whether a maintenance reminder is due (sent).
inline constexpr UINT WM_ODOLINE_CHECK_ALARM = 2509;
// The black-box recorder's link came (wParam 1) or went (0).
inline constexpr UINT WM_LAUN_BLACKBOX_LINK = 3727;
// Screen capture requested by the remote key: (0, 0).
inline constexpr UINT WM_LAUN_CAPTURE = 13824;

// ---- to the launcher, from the other programs ----
// Mute request: wParam 1 mute, 0 unmute, 0xFFFFFFFF toggle; lParam 0.
inline constexpr UINT WM_APP_REQ_MUTE = 1259;
inline constexpr WPARAM APP_REQ_MUTE_TOGGLE = 0xFFFFFFFFu;
// Volume level from the information program: wParam 0, 1 or 2; lParam level.
inline constexpr UINT WM_APP_SET_VOLUME_LEVEL = 1260;
// The settings were reset or initialised: (0, 0).
inline constexpr UINT WM_SETTING_RESET = 1279;
// Start the program with the program code in wParam; lParam 0.
inline constexpr UINT WM_RUN_INFOCASK = 1299;
// The update program runs (wParam 1) or ended without updating (0).
inline constexpr UINT WM_UPDATE_RUNNING = 1322;
// The update program asks the settings program's window for the factory reset of the application
// data: (0, 0).
inline constexpr UINT WM_UPDATE_REQ_FACTORY_RESET = 1525;
// Show (wParam 1) or hide (0) the launcher's quick panel.
inline constexpr UINT WM_RUN_MULTI = 1323;
// The settings' screen page opened / closed: (0, sender's window).
inline constexpr UINT WM_SETTING_SCREEN_OPEN = 1374;
inline constexpr UINT WM_SETTING_SCREEN_CLOSE = 1375;
// The settings' sound page opened / closed: (0, sender's window).
inline constexpr UINT WM_SETTING_SOUND_OPEN = 1379;
inline constexpr UINT WM_SETTING_SOUND_CLOSE = 1380;
// The remote-control type changed: (0, new type).
inline constexpr UINT WM_SETTING_CHANGEROTETYPE = 1388;
// The traffic-data backup tool has reformatted its partition: (0, 0).
inline constexpr UINT MSG_TPEGBACKUP_DO_FORMAT_COMPLETE = 1426;
// A player asks for the navigation screen: (0, 0).
inline constexpr UINT WM_DMB_RUN_TARVO = 1934;
// Camera viewer: the rear camera is on top (wParam 1) or not.
inline constexpr UINT WM_REARCAM_WNDZORDER = 3129;
// Mute state from another program (wParam); lParam NM_APP_MUTE_SELF marks the launcher's own.
inline constexpr UINT NM_APP_MUTE = 21505;
inline constexpr LPARAM NM_APP_MUTE_SELF = 1224;

// ---- the navigation program (outside the system) ----
inline constexpr UINT WM_TARVO_QUERY_LAUNCHER = 1725;
inline constexpr UINT WM_TARVO_EXIT = 1726;
// A voice announcement starts (lParam its duration in ms) / ends.
inline constexpr UINT WM_TARVO_START_MENT = 1727;
inline constexpr UINT WM_TARVO_STOP_MENT = 1728;
inline constexpr UINT WM_TARVO_NIP_DMB = 1735;
// Speed in wParam.
inline constexpr UINT WM_TARVO_SPEED = 1736;
inline constexpr UINT WM_START_TARVO_FOR_MUSIC_PIP = 1737;
// A second announcement source starts (lParam its duration in ms) / ends; the audio player lowers
// its music as for 1727/1728.
inline constexpr UINT WM_B2B_START_MENT = 1427;
inline constexpr UINT WM_B2B_STOP_MENT = 1428;
// Silence the music (on) / let it play again (off): (0, 0).
inline constexpr UINT WM_AUDIO_SILENCE_ON = 2827;
inline constexpr UINT WM_AUDIO_SILENCE_OFF = 2828;
// First-fix timing: wParam 1 search started, 2 first fix.
inline constexpr UINT WM_TTFFMSG_TARVO = 1789;
inline constexpr UINT WM_CNMSG_TARVO = 1790;

// ---- the players, to the navigation program and to each other ----
inline constexpr UINT WM_DMB_NIP_MODE = 1935;
inline constexpr UINT WM_DMB_FULL_MODE = 1936;
// Turn-by-turn display mode: wParam 0 (TBT_NORMAL), 2, 3 or 4.
inline constexpr UINT WM_TDMB_TBT = 1958;
inline constexpr WPARAM TBT_NORMAL = 0;
// Broadcast on deactivation of a player: (0, 0).
inline constexpr UINT WM_DMB_INACTIVE = 2021;
// A player ends: (0, 0) to "Tarvo".
inline constexpr UINT WM_TDMB_EXIT = 2023;
// A second copy of the video player asks the running one to come forward: (0, 0).
inline constexpr UINT WM_VIDEO_EXCUTE = 2034;

// ---- the camera viewer ----
// Sent (0, 0) to the players before WM_TDMB_REARCAM_EXECUTE when the camera takes the screen.
inline constexpr UINT WM_AVIN_EXECUTE = 3034;
// AV-input signal on / off (no sender among the programs of the system).
inline constexpr UINT WM_AVIN_SIGNAL_ON = 3044;
inline constexpr UINT WM_AVIN_SIGNAL_OFF = 3045;
// Sent (0, 0) right after WM_AVIN_EXECUTE: release the video overlay.
inline constexpr UINT WM_TDMB_REARCAM_EXECUTE = 3126;
// The same message under the name the players use.
inline constexpr UINT WM_REARCAM_BROADCAST_NOTIFY_ACTIVATE = WM_TDMB_REARCAM_EXECUTE;

// ---- vehicle log ----
// The refuelling pop-up was accepted.
inline constexpr UINT WM_ODOLINE_GAS_ACCEPTED = 2515;
// The maintenance items were edited; the daemon recomputes its reminder.
inline constexpr UINT WM_ODOLINE_DATA_CHANGED = 2520;
// A running copy receives the "-M:" / "-F:" command-line numbers of a second copy.
inline constexpr UINT WM_ODOLINE_INPUT_MAINT = 2844;
inline constexpr UINT WM_ODOLINE_INPUT_FUEL = 2845;

// ---- content service and Wi-Fi ----
// Content service on (wParam 1) or off (0); no sender among the programs of the system.
inline constexpr UINT WM_CONTIVO_ONOFF = 3334;
// Wi-Fi state written under Software\Vantelric\WiFi: (state, strength).
inline constexpr UINT WM_WIFI_STATE = 3425;
// Broadcast (0, 0) by the Wi-Fi manager when Wi-Fi takes the network back from a Bluetooth network
// or goes off after a failure (no program of the system handles it).
inline constexpr UINT WM_WIFI_OFF = 3473;
// Sent to the Wi-Fi manager by a Bluetooth network manager outside the system: Wi-Fi off.
inline constexpr UINT WM_BTNET_WIFI_OFF = 3443;
// Broadcast (0, 0) by the update program: every program closes before the device is written.
inline constexpr UINT WM_UPDATE_REQ_APP_CLOSE = 3634;

// ---- the platform's notices ----
inline constexpr UINT WM_EARJACK_CHANGED = 1223;
inline constexpr UINT WM_FOREGROUND = 13040;
inline constexpr UINT WM_OS_AC_ATTACHED = 13569;
inline constexpr UINT WM_OS_AC_DETACHED = 13570;
// Ambient light step in wParam: 0, 5 or 10.
inline constexpr UINT WM_OS_LIGHT_SENSOR = 13571;
inline constexpr UINT WM_OS_POWERKEY_LONG_PRESSED = 13825;
inline constexpr UINT WM_OS_TOUCH_LOCK = 13826;
inline constexpr UINT WM_OS_TOUCH_UNLOCK = 13827;
inline constexpr UINT WM_BATTERY_CRITICAL = 29969;

// Application numbers (wParam of WM_APP_STATE and WM_APP_ACTIVATE).
enum AppNumber : UINT {
    APP_NETWISP = 0,
    APP_LAUNCHER = 1,
    APP_TELVISTO = 2,
    APP_MOVARA = 3,
    APP_SONELLE = 4,
    APP_PHOTINO = 5,
    APP_ODOLINEPLUS = 7,
    // The information program sends 8 or 9 in WM_APP_STATE and APP_SETTING's 10 in WM_APP_ACTIVATE.
    APP_INFOCASK = 8,
    APP_INFOCASK_ALT = 9,
    APP_SETTING = 10,
    APP_CAMVISTA = 15,
    APP_CAMVISTA_AV = 16,
};

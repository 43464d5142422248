// The video player's own numbers: screen modes, its private messages, player commands, timers,
// window and control identifiers, files and registry keys. System-wide messages are in
// common/ipc/messages.h.
#pragma once

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "common/ui/UiConfig.h"
#include "platform/core/types.h"

// The volume keys.
#ifndef VK_VOLUME_DOWN
#define VK_VOLUME_DOWN 0xAE
#define VK_VOLUME_UP 0xAF
#endif

// ---- screen modes ----
enum : int { MINI_SCREEN = 0, NIP_SCREEN = 1, NORMAL_SCREEN = 2, SCREEN43 = 3, FULL_SCREEN = 4 };

// The colour the video overlay shows through (0x00BBGGRR: red 248, blue 248).
inline constexpr COLORREF SCREEN_COLORKEY = 0xF800F8;

// ---- playback states ----
enum : int { STATE_PLAYING = 0, STATE_STOPPED = 1, STATE_PAUSED = 2 };

// ---- messages the frame takes ----
inline constexpr UINT WM_KIT_EVENT = 1090;           // the kit's event record in wParam
inline constexpr UINT WM_PLAYER_NEXT = 1091;         // posted to itself: next file or stop
inline constexpr UINT WM_PLAYER_BADFILE_MSG = 1093;  // the media side: the file cannot be played
inline constexpr UINT WM_PLAYER_BADFILE_ALT = 4113;  // the same from another sender
inline constexpr UINT WM_LAUN_AC_MODE_ON = 1269;
inline constexpr UINT WM_LAUN_AC_MODE_OFF = 1270;
inline constexpr UINT WM_SETTING_CLOSE = 2026;            // the options window closed
inline constexpr UINT WM_NIPVOLUME_CLOSED = 2027;         // the compact volume bar or the slider closed
inline constexpr UINT WM_VIDEO_FILEBROWSER_CLOSE = 2028;  // the browser's close button
inline constexpr UINT WM_VOLUMEWND_HIDDEN = 3024;         // a small volume window hid itself
inline constexpr UINT WM_NIPVIEW_VOLUME_LEAVE = 3027;     // the volume bar's focus left its last button

// ---- player commands (WM_PLAYER_CTRL wParam) ----
enum : int {
    PCMD_PLAYPAUSE = 2,
    PCMD_PREV = 7,
    PCMD_NEXT = 8,
    PCMD_SEEK_X = 9,
    PCMD_SET_VOLUME = 10,
    PCMD_TOGGLE_VOLUMEBAR = 11,
    PCMD_VOLUME_UP = 12,
    PCMD_VOLUME_DOWN = 13,
    PCMD_MUTE = 14,
    PCMD_CLOSE = 22,
    PCMD_RUN_MULTI = 27,
};

// ---- frame timers ----
enum : UINT_PTR {
    TIMER_PROGRESS = 1,
    TIMER_RESUME = 4,
    TIMER_CHECK_ACTIVATE = 8,
    TIMER_CLOCK = 9,
    TIMER_HIDE_FOCUS = 10,
    TIMER_SCREEN_FOCUS = 11,
    TIMER_MENT = 1200,
    TIMER_MEDIA_CHANGE = 4130,
};

// ---- window identifiers ----
enum : UINT {
    IDW_SCREEN = 59749,
    IDW_VOLUMEWND = 59750,
    IDW_SETTING = 59751,
    IDW_VOLUMEPOPUP = 59752,
    IDW_SEEKBAR = 59753,
    IDW_VIDEO = 59754,
    IDW_NIPVIEW = 1001,
    IDW_PLAYLIST = 1016,
    IDW_FILEBROWSER = 1017,
    IDW_MARQUEE = 1111,
};

// The fourteen buttons of the main screen, index 0-13.
enum : UINT {
    IDC_BTN_CLOSE = 1001,
    IDC_BTN_PAGEUP = 1002,
    IDC_BTN_UP = 1003,
    IDC_BTN_DOWN = 1004,
    IDC_BTN_PAGEDOWN = 1005,
    IDC_BTN_SETTING = 1006,
    IDC_BTN_PREV = 1007,
    IDC_BTN_PLAY = 1008,
    IDC_BTN_NEXT = 1009,
    IDC_BTN_OPEN = 1010,
    IDC_BTN_SUBTITLE = 1011,
    IDC_BTN_TARVO = 1013,
    IDC_BTN_VOLUME = 1014,
    IDC_BTN_MULTI = 1015,
};

// ---- files and registry ----
inline constexpr const WCHAR* kPlayListPath = u"ResidentFlash\\Movara\\PlayList";
inline constexpr const WCHAR* kFilterRegPath = u"\\ResidentFlash\\Movara\\filter\\Velatplayer.reg";
inline constexpr const WCHAR* kImageFolder = u"\\ResidentFlash\\Movara\\Images\\";
inline constexpr const WCHAR* kCommonFolder = u"\\ResidentFlash\\Common\\";
inline constexpr const WCHAR* kSpinresPath = u"\\ResidentFlash\\Spinres.dll";
inline constexpr const WCHAR* kRegMovara = u"Software\\Vantelric\\Movara";
inline constexpr const WCHAR* kRegVantelric = u"Software\\Vantelric";
inline constexpr const WCHAR* kRegRemocon = u"Software\\Vantelric\\Remocon";
inline constexpr const WCHAR* kRegSystem = u"SYSTEM\\VANTELRIC";

// ---- texts ----
inline constexpr const WCHAR* kTextNothingToPlay = u"\uC7AC\uC0DD\uD560 \uD30C\uC77C\uC774 \uC5C6\uC2B5\uB2C8\uB2E4.";
inline constexpr const WCHAR* kTextCannotPlay = u"\uC7AC\uC0DD\uD560 \uC218 \uC5C6\uB294 \uD30C\uC77C\uC785\uB2C8\uB2E4.";
inline constexpr const WCHAR* kTextNoFilePlaying = u"\uC7AC\uC0DD \uC911\uC778 \uD30C\uC77C\uC774 \uC5C6\uC2B5\uB2C8\uB2E4.";
inline constexpr const WCHAR* kTextResume =
    u"\uC774\uC804\uC5D0 \uC7AC\uC0DD\uD558\uB358\r\n%s\r\n\uD30C\uC77C\uC774 \uC788\uC2B5\uB2C8\uB2E4. "
    u"\uC774\uC5B4\uC11C \uBCF4\uC2DC\uACA0\uC2B5\uB2C8\uAE4C?";
inline constexpr const WCHAR* kTextSdRemoved =
    u"SD Card\uAC00 \uC81C\uAC70 \uB418\uC5C8\uC2B5\uB2C8\uB2E4.\r\n\uC7AC\uC0DD \uC911\uC778 \uD30C\uC77C\uC744 "
    u"\uC815\uC9C0\uD569\uB2C8\uB2E4.";
inline constexpr const WCHAR* kTextUsbRemoved =
    u"USB Disk\uAC00 \uC81C\uAC70 \uB418\uC5C8\uC2B5\uB2C8\uB2E4.\r\n\uC7AC\uC0DD \uC911\uC778 \uD30C\uC77C\uC744 "
    u"\uC815\uC9C0\uD569\uB2C8\uB2E4.";

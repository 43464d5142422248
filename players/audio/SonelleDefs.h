// The audio player's own numbers: its messages, player commands, browser notices, timers, window
// ids, registry names and the texts it shows.
#pragma once

#include "common/ipc/messages.h"
#include "common/ui/UiConfig.h"
#include "platform/core/types.h"

// ---- messages (the program's own; the system-wide ones are in common/ipc/messages.h) ----
// WM_PLAYER_CTRL (2134, common/ui/UiConfig.h): wParam a command below, lParam its argument.
// From Playcore: wParam 1 the file played to its end, 2 or 3 it failed.
inline constexpr UINT WM_PLAYER_NOTIFY_MSG = 2124;
// Posted by the frame to itself when the lowering of the volume changed.
inline constexpr UINT WM_APPLY_VOLUME = 2125;
// The mini view to itself when a drag ended: it writes the position after the drag's moves.
inline constexpr UINT WM_MINI_DRAG_ENDED = 2126;
// From the file browser: wParam a BrowserNotify code, lParam a play-list row.
inline constexpr UINT WM_BROWSER_NOTIFY = 2224;
// The notice pop-up's window was destroyed: (0, 0).
inline constexpr UINT WM_POPUP_DESTROYED = 2135;
// From the volume windows: hidden (3024), a slider tap set the level in wParam (3025), the focus
// leaves the window (3027, to its parent view).
inline constexpr UINT WM_VOLWND_HIDDEN = 3024;
inline constexpr UINT WM_VOLWND_SETLEVEL = 3025;
inline constexpr UINT WM_VOLWND_LEAVE = 3027;

// ---- player commands (WM_PLAYER_CTRL wParam) ----
enum PlayerCmd : WPARAM {
    CMD_STOP = 0,
    CMD_OPEN_BROWSER = 1,
    CMD_PLAYPAUSE = 2,       // lParam: the list's selection (unused: the remembered index plays)
    CMD_PLAY_INDEX = 3,      // lParam: play-list index
    CMD_PAUSE = 4,
    CMD_PREV = 7,
    CMD_NEXT = 8,
    CMD_SEEK = 9,            // lParam: ms
    CMD_SET_VOLUME = 10,     // lParam: 0-20
    CMD_TOGGLE_VOLWND = 11,
    CMD_VOLUME_UP = 12,
    CMD_VOLUME_DOWN = 13,
    CMD_TOGGLE_MUTE = 14,
    CMD_SHOW_NAVI = 15,
    CMD_SECTION = 16,
    CMD_SHUFFLE = 17,
    CMD_REPEAT = 18,
    CMD_CHANGE_VIEW = 19,    // lParam: VIEW_*
    CMD_MOVE_MINI = 20,      // lParam: dx in the low 16 bits, dy in the high 16, both signed
    CMD_SEEK_TIME = 21,      // lParam: ms
    CMD_CLOSE = 22,
    CMD_ITEM_UP = 23,        // lParam: play-list index
    CMD_ITEM_DOWN = 24,
    CMD_SELECT_INDEX = 26,   // lParam: play-list index
    CMD_RUN_MULTI = 27,
    CMD_USER_ACTIVITY = 28,  // restart the 10-s focus timer
    CMD_FOCUS_HIDDEN = 29,   // lParam: the flag
    CMD_LAST = 29,
};

// ---- WM_BROWSER_NOTIFY wParam ----
enum BrowserNotify : WPARAM {
    BRN_ITEM_UP = 0,
    BRN_ITEM_DOWN = 1,
    BRN_PLAY = 2,
    BRN_PLAYING_DELETED = 3,
    BRN_LIST_CHANGED = 4,
    BRN_BROWSER_CLOSED = 5,
};

// ---- views ----
enum View : int { VIEW_FULL = 0, VIEW_NIP = 1, VIEW_MINI = 2 };
inline constexpr UINT IDC_VIEW_FULL = 1000, IDC_VIEW_NIP = 1001, IDC_VIEW_MINI = 1002;
inline constexpr UINT IDC_VOL_INDICATOR = 101;
inline constexpr UINT IDC_BROWSER = 13001;
inline constexpr int kMiniWidth = 363, kMiniHeight = 83;
inline constexpr int kNipWidth = 480, kNipHeight = 426;

// ---- frame timers ----
inline constexpr UINT_PTR TIMER_START = 1000;       // once, 100 ms after creation
inline constexpr UINT_PTR TIMER_ACTIVITY = 1001;    // 3000 ms while music plays
inline constexpr UINT_PTR TIMER_AB_WATCH = 1002;    // 500 ms while an A-B section repeats
inline constexpr UINT_PTR TIMER_NAVI_MENT = 1003;   // the navigation announcement's fall-back end
inline constexpr UINT_PTR TIMER_CLOCK = 1004;       // 1000 ms
inline constexpr UINT_PTR TIMER_FOCUS_IDLE = 1005;  // 10000 ms
inline constexpr UINT_PTR TIMER_B2B_MENT = 1006;    // the second announcement's fall-back end
inline constexpr UINT_PTR TIMER_STORAGE = 4130;     // 300 ms, the storage change watch
inline constexpr UINT kActivityMs = 3000, kAbWatchMs = 500, kClockMs = 1000, kFocusIdleMs = 10000;
inline constexpr UINT kStorageMs = 300;

// ---- volume and announcements ----
inline constexpr int kMaxVolume = 20;
inline constexpr int kDuckVolume = 4;          // the music's level while an announcement speaks
inline constexpr DWORD kMentNavi = 0x01, kMentB2B = 0x10;       // announcement mask bits
inline constexpr DWORD kLowerMent = 0x01, kLowerSilence = 0x10; // volume-lowering mask bits

// ---- registry ----
inline constexpr const WCHAR* kRegSonelle = u"Software\\Vantelric\\Sonelle";
inline constexpr const WCHAR* kRegVolume = u"Volume";
inline constexpr const WCHAR* kRegShuffle = u"Shuffle";
inline constexpr const WCHAR* kRegRepeatMode = u"RepeatMode";
inline constexpr const WCHAR* kRegSeekTime = u"SeekTime";
inline constexpr const WCHAR* kRegPipX = u"PIP_x";
inline constexpr const WCHAR* kRegPipY = u"PIP_y";
inline constexpr const WCHAR* kRegCurrentMode = u"currentMode";
inline constexpr const WCHAR* kRegSystem = u"System\\Vantelric";
inline constexpr const WCHAR* kRegDmbNip = u"DMBNIP";

// ---- files ----
inline constexpr const WCHAR* kPlayListName = u"playlist";
inline constexpr const WCHAR* kRegImportFile = u"\\ResidentFlash\\Sonelle\\Velatplayer.reg";
inline constexpr const WCHAR* kResFolder = u"\\ResidentFlash\\Sonelle\\Res\\";
inline constexpr const WCHAR* kCommonFolder = u"\\ResidentFlash\\Common\\";

// ---- texts ----
inline constexpr const WCHAR* kTextNoFilePlaying = u"재생 중인 파일이 없습니다";
inline constexpr const WCHAR* kTextBadContent = u"컨텐츠에 문제가 있거나 지원하지 않는 컨텐츠 입니다.";
inline constexpr const WCHAR* kTextNoFileToPlay = u"재생할 파일이 없습니다.";
inline constexpr const WCHAR* kTextNoFileSelected = u"재생할 파일이 선택되지 않았습니다.";
inline constexpr const WCHAR* kTextSdRemoved = u"SD Card가 제거 되었습니다.\r\n재생 중인 파일을 정지합니다.";
inline constexpr const WCHAR* kTextUsbRemoved = u"USB Disk가 제거 되었습니다.\r\n재생 중인 파일을 정지합니다.";
inline constexpr const WCHAR* kTextNoInfo = u"정보 없음";
inline constexpr const WCHAR* kTextDllLoad = u"DLL 로드 실패";
inline constexpr const WCHAR* kTextNoFactory = u"적절한 함수를 얻어오지 못했음";
inline constexpr const WCHAR* kTextNoPlayer = u"플레이어 객체 생성 실패!";

// ---- resources ----
// IDR_MAINFRAME (128, platform/afx/afxres.h): the frame's title "Sonelle".
inline constexpr UINT IDS_NO_FILE_PLAYING = 129;
inline constexpr UINT IDS_BAD_CONTENT = 130;
inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr UINT IDD_POPUP = 130;

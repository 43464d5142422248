// The program box's control ids, timers, registry places, messages and texts.
#pragma once

#include "platform/core/types.h"

// Resources.
inline constexpr UINT IDR_INFOCASK = 128;
inline constexpr UINT IDD_INFOCASK_POPUP = 130;

// Controls of CInfocaskFrame.
enum : UINT {
    IDC_BOX_CLOSE = 1001,
    IDC_BOX_TAB_DEFAULT = 1002,
    IDC_BOX_TAB_USER = 1003,
    IDC_BOX_TAB_GAME = 1004,
    IDC_BOX_LIST = 1005,
    IDC_BOX_PAGEUP = 1006,
    IDC_BOX_UP = 1007,
    IDC_BOX_DOWN = 1008,
    IDC_BOX_PAGEDOWN = 1009,
    IDC_BOX_DELETE = 1010,
    IDC_BOX_RUN = 1011,
    IDC_BOX_INDICATOR = 1012,
};
// The game notice's check box.
inline constexpr UINT IDC_INITINFO_CHECK = 5003;

inline constexpr UINT_PTR kTimerGameNotice = 1;

// The games tab, selected as its tab button does.
inline constexpr UINT WM_INFOCASK_SHOW_GAMES = 4096;
// Sent with 1635 when the box is left or comes back.
inline constexpr UINT WM_INFOCASK_ACTIVATE2 = 2535;
// Application numbers of the box's broadcasts.
inline constexpr WPARAM kAppNumberBox = 10;
inline constexpr WPARAM kAppStateBox = 8;
inline constexpr WPARAM kAppStateGames = 9;

inline constexpr const WCHAR* kTitleInfocask = u"Infocask";
inline constexpr const WCHAR* kTitleGamedeck = u"Gamedeck";
inline constexpr const WCHAR* kTitleBoxPopUp = u"InfocaskPopUp";
inline constexpr const WCHAR* kArgGamePack = u"GAMEPACK";
inline constexpr const WCHAR* kSpinresPath = u"\\ResidentFlash\\Spinres.dll";

inline constexpr const WCHAR* kKeyVantelric = u"SoftWare\\Vantelric";
inline constexpr const WCHAR* kKeyVolume = u"ControlPanel\\Volume";
inline constexpr const WCHAR* kKeyGamedeck = u"Software\\Vantelric\\Gamedeck";

// Texts.
namespace boxtext {
inline constexpr const WCHAR* kNoExe = u"폴더안에 실행 파일이 없습니다.";
inline constexpr const WCHAR* kCannotRun = u"프로그램을 실행할수 없습니다.";
inline constexpr const WCHAR* kNoGameExe = u"폴더안에 게임 파일이 없습니다.";
inline constexpr const WCHAR* kCannotRunGame = u"게임을 실행할수 없습니다.";
inline constexpr const WCHAR* kAskDeleteFolder = u" 폴더를 삭제 하시겠습니까?";
inline constexpr const WCHAR* kAskDeleteGame = u" 게임폴더를 삭제 하시겠습니까?";
inline constexpr const WCHAR* kGameListInit = u"게임 리스트를 초기화합니다.";
inline constexpr const WCHAR* kCardRemoved = u"SD 메모리카드가 제거 되었습니다.\r\n 게임 리스트를 초기화합니다.";
// The download site's address is our own.
inline constexpr const WCHAR* kNoGame =
    u"실행 가능한 게임이 없습니다.\n아래의 홈페이지에서 다운 받아 이용하여 주십시오.\nwww.vantelric.example/games";
inline constexpr const WCHAR* kRun = u"실행";
inline constexpr const WCHAR* kDelete = u"삭제";
inline constexpr const WCHAR* kInfoDate = u"등록일:";
inline constexpr const WCHAR* kInfoSize = u" 용량:";
inline constexpr const WCHAR* kNoticeTitle = u"안 내";
inline constexpr const WCHAR* kNoticeLine1 = u"- 게임 실행중 과도하게 화면을 누를 경우 화면이 손상 될 수\r\n   있으니 주의 바랍니다.";
inline constexpr const WCHAR* kNoticeLine2 =
    u"- 게임 성능을 최적화 하기 위해 다른 프로그램과 멀티태스킹을\r\n   지원하지 않으니 참조 바랍니다.";
inline constexpr const WCHAR* kNoticeCheck = u"다시 보지 않음";
}  // namespace boxtext

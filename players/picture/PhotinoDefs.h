// The picture viewer's own numbers and texts: control, timer and template ids, its private message,
// registry names, skin folders, colours and the Korean texts it shows.
#pragma once

#include "platform/core/types.h"

// ---- the frame's controls ----
#define IDC_BTN_CLOSE 100
#define IDC_BTN_PAGEUP 101
#define IDC_BTN_UP 102
#define IDC_BTN_DOWN 103
#define IDC_BTN_PAGEDOWN 104
#define IDC_BTN_OPTION 105
#define IDC_BTN_OPEN 106
#define IDC_BTN_SLIDESHOW 107
#define IDC_BTN_DELETE 108
#define IDC_BTN_MULTI 109
#define IDC_BTN_LAST 110
#define IDW_NAME 1100
#define IDW_PAGE 1101
// Focus index of the grid (the buttons are 0-9, id - 100).
inline constexpr int kFocusGrid = 10;

// ---- timers of the frame ----
#define TIMER_START 3100        // once, 100 ms after creation
#define TIMER_STORAGE 3300      // every 500 ms: the card still there
#define TIMER_ARROWS 3400       // once, 2000 ms after a picture was shown: dim arrows
#define TIMER_CLOCK 3500        // every 1000 ms in normal mode
#define TIMER_BROWSER 3600      // once, 50 ms: the folder browser

// ---- messages ----
// Posted by the slide-show thread to its own window when a whole pass loaded nothing.
#define WM_SLIDESHOW_STOP 2274

// ---- keys of the unit and the remote control ----
#define VK_HU_BROWSER 194
#define VK_HU_SLIDESHOW 201
#define VK_HU_HOME 209
#define VK_HU_CLOSE 214
#define VK_HU_PREV 215
#define VK_HU_NEXT 216
#define VK_HU_LIST_RIGHT 131
#define VK_HU_LIST_LEFT 202

// ---- dialog templates ----
#define IDD_OPTION 130          // the options dialog; the pop-up uses the same template
#define IDD_FILEDIALOG 131
#define IDD_HELP 133
#define IDR_MAINFRAME 128

// ---- the frame's screens ----
enum : int { STATE_ALBUM = 0, STATE_VIEW = 1, STATE_SLIDESHOW = 2 };

// ---- registry ----
inline constexpr const WCHAR* kRegPhotino = u"SOFTWARE\\Vantelric\\Photino";
inline constexpr const WCHAR* kRegVantelric = u"SOFTWARE\\Vantelric";
inline constexpr const WCHAR* kRegRemocon = u"Software\\Vantelric\\Remocon";
inline constexpr const WCHAR* kValSlideShowTime = u"Slide Show Time";
inline constexpr const WCHAR* kValDisplayRatio = u"Display Ratio";
inline constexpr const WCHAR* kValImageRotate = u"Image Rotate";
inline constexpr const WCHAR* kValSlideShowEffect = u"Slide Show Effect";
inline constexpr const WCHAR* kValFolderName = u"Folder Name";
inline constexpr const WCHAR* kValFileName = u"File Name";
inline constexpr const WCHAR* kValHelpView = u"Help View";

// ---- files ----
inline constexpr const WCHAR* kResFolder = u"\\ResidentFlash\\Photino\\Res\\";
inline constexpr const WCHAR* kBrowserFolder = u"\\ResidentFlash\\Photino\\Res\\FileBrowser\\";
inline constexpr const WCHAR* kCommonFolder = u"\\ResidentFlash\\Common\\";
inline constexpr const WCHAR* kSpinresPath = u"\\ResidentFlash\\Spinres.dll";
inline constexpr const WCHAR* kFontPathFormat = u"\\ResidentFlash\\%s";
inline constexpr const WCHAR* kFontFile = u"ygo550.ttf";

// ---- names ----
inline constexpr const WCHAR* kNamePhotino = u"Photino";
inline constexpr const WCHAR* kNameSlideShow = u"SlideShow";
inline constexpr const WCHAR* kNameGpsRunning = u"GPS_RUNNING";
inline constexpr const WCHAR* kTitleFileDialog = u"FileDialog";
inline constexpr const WCHAR* kTitlePopUp = u"PhotinoPopUp";

// ---- colours (COLORREF, 0x00BBGGRR) ----
inline constexpr COLORREF kAlbumGrey = 0xA1A1A1;
inline constexpr COLORREF kShowGrey = 0x212121;
inline constexpr COLORREF kNoticeGrey = 0x222222;
inline constexpr COLORREF kThumbFill = 0x2C2C2C;
inline constexpr COLORREF kBlankCell = 0x404040;
inline constexpr COLORREF kLoadingText = 0x4080FF;
inline constexpr COLORREF kErrorText = 0x0000FF;
inline constexpr COLORREF kFrameButtonFocus = 0x326496;
inline constexpr COLORREF kFrameGridFocus = 0x0041FF;
inline constexpr COLORREF kNameColour = 0xA9E0FF;
inline constexpr COLORREF kDialogText = 0x1D1916;
inline constexpr COLORREF kInfoText = 0xC8C8C8;

// ---- texts ----
inline constexpr const WCHAR* kTextSlideShow = u"\uC2AC\uB77C\uC774\uB4DC\uC1FC";  // 슬라이드쇼
inline constexpr const WCHAR* kTextPageFormat = u"%03d/%03d PAGE";
inline constexpr const WCHAR* kTextLoading = u"Loading...";
inline constexpr const WCHAR* kTextLoadError = u"Load Error!";
// "SD 카드가 제거되었습니다.\r\n프로그램을 초기화 합니다."
inline constexpr const WCHAR* kTextSdRemoved =
    u"SD \uCE74\uB4DC\uAC00 \uC81C\uAC70\uB418\uC5C8\uC2B5\uB2C8\uB2E4.\r\n"
    u"\uD504\uB85C\uADF8\uB7A8\uC744 \uCD08\uAE30\uD654 \uD569\uB2C8\uB2E4.";
// "USB 메모리가 제거되었습니다.\r\n프로그램을 초기화 합니다."
inline constexpr const WCHAR* kTextUsbRemoved =
    u"USB \uBA54\uBAA8\uB9AC\uAC00 \uC81C\uAC70\uB418\uC5C8\uC2B5\uB2C8\uB2E4.\r\n"
    u"\uD504\uB85C\uADF8\uB7A8\uC744 \uCD08\uAE30\uD654 \uD569\uB2C8\uB2E4.";
// "메모리 카드가 제거되었습니다.\r\n프로그램을 초기화 합니다."
inline constexpr const WCHAR* kTextCardRemoved =
    u"\uBA54\uBAA8\uB9AC \uCE74\uB4DC\uAC00 \uC81C\uAC70\uB418\uC5C8\uC2B5\uB2C8\uB2E4.\r\n"
    u"\uD504\uB85C\uADF8\uB7A8\uC744 \uCD08\uAE30\uD654 \uD569\uB2C8\uB2E4.";
// "%s 파일을 삭제 하시겠습니까?"
inline constexpr const WCHAR* kTextDeleteFormat = u"%s \uD30C\uC77C\uC744 \uC0AD\uC81C \uD558\uC2DC\uACA0\uC2B5\uB2C8\uAE4C?";
// "메모리가 부족하여 선택하신 이미지를 열 수 없습니다. 실행 중인 다른 어플리케이션을 종료하여 메모리 공간을
// 확보해 주시면 최대 10M pixels 까지의 이미지를 열 수 있습니다."
inline constexpr const WCHAR* kTextNoMemory =
    u"\uBA54\uBAA8\uB9AC\uAC00 \uBD80\uC871\uD558\uC5EC \uC120\uD0DD\uD558\uC2E0 \uC774\uBBF8\uC9C0\uB97C \uC5F4 "
    u"\uC218 \uC5C6\uC2B5\uB2C8\uB2E4. \uC2E4\uD589 \uC911\uC778 \uB2E4\uB978 \uC5B4\uD50C\uB9AC\uCF00\uC774\uC158"
    u"\uC744 \uC885\uB8CC\uD558\uC5EC \uBA54\uBAA8\uB9AC \uACF5\uAC04\uC744 \uD655\uBCF4\uD574 \uC8FC\uC2DC\uBA74 "
    u"\uCD5C\uB300 10M pixels \uAE4C\uC9C0\uC758 \uC774\uBBF8\uC9C0\uB97C \uC5F4 \uC218 \uC788\uC2B5\uB2C8\uB2E4.";
// "모든 사진의 용량 3M Pixel 초과하여 슬라이드쇼를 진행 할 수 없습니다.\r\n3초후 자동 닫힘"
inline constexpr const WCHAR* kTextNothingToShow =
    u"\uBAA8\uB4E0 \uC0AC\uC9C4\uC758 \uC6A9\uB7C9 3M Pixel \uCD08\uACFC\uD558\uC5EC \uC2AC\uB77C\uC774\uB4DC"
    u"\uC1FC\uB97C \uC9C4\uD589 \uD560 \uC218 \uC5C6\uC2B5\uB2C8\uB2E4.\r\n3\uCD08\uD6C4 \uC790\uB3D9 \uB2EB\uD798";
// The notice of a slide show with nothing to show.
inline constexpr const WCHAR* kTextNotice =
    u"\uC774\uC804\uC5D0 \uBCF4\uC558\uB358 \uC0AC\uC9C4 \uD30C\uC77C \uB610\uB294 \uD3F4\uB354\uAC00 "
    u"\uC874\uC7AC \uD558\uC9C0 \uC54A\uC2B5\uB2C8\uB2E4.\r\n"
    u"\uC0AC\uC9C4\uC568\uBC94 \uD504\uB85C\uADF8\uB7A8\uC744 \uC2E4\uD589\uD574\uC11C \uC0AC\uC9C4\uC744 "
    u"\uBCF4\uC2E0 \uD6C4\uC5D0\uB294\r\n"
    u"\uC2AC\uB77C\uC774\uB4DC\uC1FC \uAE30\uB2A5\uC744 \uC0AC\uC6A9\uD560 \uC218 \uC788\uC2B5\uB2C8\uB2E4\r\n\r\n"
    u"\uD654\uBA74\uC744 \uD074\uB9AD\uD558\uC2DC\uBA74\r\n"
    u"GPS \uD504\uB85C\uADF8\uB7A8\uC73C\uB85C \uB3CC\uC544 \uAC11\uB2C8\uB2E4.";
// The pop-up's OK label while it closes by itself: "확인 (5초뒤 자동 확인)".
inline constexpr const WCHAR* kTextTimedOk = u"\uD655\uC778 (5\uCD08\uB4A4 \uC790\uB3D9 \uD655\uC778)";
// The face of the notice screen ("굴림"); the platform maps every face to its Korean font.
inline constexpr const WCHAR* kFaceNotice = u"\uAD74\uB9BC";
// Texts of the dialogs.
inline constexpr const WCHAR* kTextPlay = u"\uC7AC\uC0DD";                                  // 재생
inline constexpr const WCHAR* kTextNeverAgain = u"\uB2E4\uC2DC \uBCF4\uC9C0 \uC54A\uC74C";  // 다시 보지 않음
inline constexpr const WCHAR* kTextHelpOk = u"\uD655 \uC778";                               // 확 인
inline constexpr const WCHAR* kTextTipView = u"TIP \uBCF4\uAE30";                           // TIP 보기

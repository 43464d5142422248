// What each program sets of its build of the library: image folders, pop-up title and template,
// the player-command hook and the main window's fonts.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/windowing/winuser.h"

// The player-command message the library's windows post to the main window by default.
#define WM_PLAYER_CTRL 2134

namespace hu::ui {

struct Options {
    // Folder of the shared skin images, with its trailing backslash.
    const char16_t* commonFolder = u"\\ResidentFlash\\Common\\";
    // Pop-up dialog: its template id and window text (NULL: none).
    UINT popupTemplateId = 130;
    const char16_t* popupTitle = nullptr;
    // Pop-up: ignore answer taps for this long after the pop-up was last activated (0: never).
    DWORD popupClickGuardMs = 0;
    // The window the library's windows report to; NULL: the framework's main window.
    HWND mainWindow = nullptr;
    // Button: image items of kind 5 stay at frame 0 in styles 1, 2 and 7 (the launcher's build).
    bool btnKind5FixedFrame = false;
    // Pop-up (the launcher's build): the record's width and height when its width is not 0, in
    // place of the fixed 576 x 352; the dialog is centred at that size.
    bool popupRecordSize = false;
    // Pop-up: text placement 1 measures the text and centres it vertically in the pop-up, in place
    // of the fixed tops 131 and 150.
    bool popupCentredPlacement = false;
    // Pop-up: a measured message of one line is placed at the top 127 and a longer one at 117 (the
    // settings program's build), in place of 117 and 127.
    bool popupOneLineLower = false;
    // Pop-up: when it is activated again, the focus mark goes back to the button that had the focus
    // when it was left.
    bool popupRefocusOnActivate = false;
    // Pop-up: releasing the drawing also frees the pressed and focus skins of the buttons.
    bool popupFreeSkinsOnRelease = false;
    // Pop-up: placed among the top-most windows rather than at the top of the ordinary ones.
    bool popupTopMost = false;
    // Button: the highest style the build knows; a button of a higher style is neither drawn nor
    // heard (each drawing request writes a debug line naming the style).
    int btnMaxStyle = 7;
    // Button: every text item keeps its own copy of its text, whatever the caller's flag says.
    bool btnAlwaysOwnText = false;
    // List: click mode 2 (the layout record's last word) posts LBN_DBLCLK for every release inside
    // the list, on a row or not.
    bool listClickMode2 = false;
    // List: UpdateList first moves the top row so that the page stays full after rows went, and
    // scrolls by one row to a selection just below the page.
    bool listUpdateAdjustsTop = false;
    // Pop-up: the remembered answer button gets the focus back when the pop-up is activated again
    // (as popupRefocusOnActivate), on Up and Down, and when timer 100 (set by the owner) expires.
    bool popupRestoresFocus = false;
    // Pop-up: posted (0, 0) to the main window once the pop-up's window is destroyed; 0: nothing.
    UINT popupDestroyedMessage = 0;
    // List: an image or check cell whose image number or frame is negative draws nothing without a
    // debug line (the Wi-Fi manager's build).
    bool listQuietNegativeImage = false;
    // Compact volume bar: the message its hiding posts to the main window, wParam and lParam 0.
    UINT volumeBarHiddenMessage = 2027;
    // Pop-up: the id of the timer that ends it after the record's time-out.
    UINT_PTR popupTimeoutTimerId = 1;
    // Pop-up: the label of the single OK button while a time-out is set (NULL: the plain "확인").
    const char16_t* popupTimeoutOkLabel = nullptr;
    // Pop-up: without a font in the record, texts in the library's face at this many points (a
    // negative LOGFONT height, weight 400); 0: the library's own size.
    int popupDefaultFontPoints = 0;
    // Button: the state backgrounds are stretched with alpha blending everywhere (transparent parts
    // of 32-bpp backgrounds show the parent's background), not only at their ends.
    bool btnBackgroundAlpha = false;
    // Image: a path whose first ".bmp" (lower case) ends it is read through SHLoadDIBitmap when the
    // file holds 16 bits per pixel, its pixel words taken as 5-6-5 or 5-5-5 as its header says.
    bool imageBmp16Reader = false;
    // Pop-up (the T-DMB player's build): the record's word at offset 24 is a layout mode (1: the
    // buttons' rectangles and the message's area follow from the pop-up's size and the button size
    // of SetButtonSize); its word at 264 puts "확인" on the right of a two-button pop-up when not 0,
    // else "확인" is on the left; "확인" has the focus first either way.
    bool popupLayoutModes = false;
    // Pop-up: answer taps count only once the pop-up has been activated (with popupClickGuardMs).
    bool popupGuardUntilActivated = false;
    // Pop-up: shown by its placement at the top of the z-order, without taking the foreground.
    bool popupShowByPlacement = false;
    // Pop-up: each activation and deactivation, while no answer button closed it, is posted on to
    // its parent as WM_ACTIVATE (state, the pop-up object) when the foreground window's title is
    // neither of these (NULL: no forwarding).
    const char16_t* popupForwardActivateExcept[2] = {nullptr, nullptr};
};

// The program's options (set once at start-up, before windows are made).
Options& UiOptions();

// Posts a player command to the application's main window: the hook the program installs, or by
// default WM_PLAYER_CTRL to the framework's main window. Returns 0.
using PlayerCtrlHook = LRESULT (*)(WPARAM wParam, LPARAM lParam);
void SetPlayerCtrlHook(PlayerCtrlHook hook);
// The font `index` of the application's main window (NULL: none; the library then uses its own).
using MainFontHook = HFONT (*)(int index);
void SetMainFontHook(MainFontHook hook);
HFONT MainWindowFont(int index);
// The window the library's windows report to (the framework's main window), or NULL.
HWND MainWindow();

// The face every library text is drawn in.
inline constexpr const char16_t* kFaceName = u"\uC724\uACE0\uB515 550";
// A font in the library's face: height in logical units as LOGFONT takes it, Hangul character set,
// antialiased.
HFONT MakeFont(LONG height, LONG weight, BYTE pitchAndFamily = 0);
// LOGPIXELSY and BITSPIXEL of the screen, asked of the window system once per process (the screen
// never changes): every surface and image of a window would otherwise cost a screen DC.
int ScreenDpiY();
int ScreenBpp();
}  // namespace hu::ui

LRESULT PostPlayerCtrlMsg(WPARAM wParam, LPARAM lParam);

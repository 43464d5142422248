// What a player sets of the shared file browser: its scan rules, limits, images, key map and flows,
// the host (the player's main frame) it borrows fonts, images and the play list from, and the
// messages the browser posts to that frame.
#pragma once

#include <string>
#include <vector>

#include "common/ui/EDC.h"
#include "common/ui/FileEnum.h"
#include "common/ui/PlayList.h"
#include "platform/gdi/gdi.h"

// Posted by the browser to its parent (the main frame): wParam a command below, lParam a play-list
// row where the command names one.
#define WM_FB_COMMAND 2224
enum : WPARAM {
    CMD_FB_MOVE_UP = 0,           // lParam: the row to move up
    CMD_FB_MOVE_DOWN = 1,         // lParam: the row to move down
    CMD_FB_PLAY = 2,              // lParam: the play-order index to play
    CMD_FB_STOP = 3,              // the playing entry is about to be deleted
    CMD_FB_PLAYLIST_CHANGED = 4,  // entries were added (or, in the message delete flow, deleted)
    CMD_FB_CLOSING = 5,           // the browser closes
};

// Control ids of the browser.
enum : UINT {
    IDC_FB_CLOSE = 100,
    IDC_FB_COPY = 101,
    IDC_FB_BACK = 102,
    IDC_FB_SELALL_LEFT = 103,
    IDC_FB_SELALL_RIGHT = 104,
    IDC_FB_LEFT_PAGEUP = 105,
    IDC_FB_LEFT_PAGEDOWN = 106,
    IDC_FB_RIGHT_PAGEUP = 107,
    IDC_FB_RIGHT_PAGEDOWN = 108,
    IDC_FB_MOVE_UP = 109,
    IDC_FB_MOVE_DOWN = 110,
    IDC_FB_DELETE = 111,
    IDC_FB_PLAY = 112,
    IDC_FB_FOLDERLIST = 1001,
    IDC_FB_PLAYLIST = 1010,
};

// Entry kinds kept in the attribute word of each scanned entry.
enum : DWORD {
    FB_KIND_FOLDER = 0,
    FB_KIND_VIDEO = 1,
    FB_KIND_AUDIO = 2,
    FB_KIND_PICTURE = 3,
    FB_KIND_TEXT = 4,
    FB_KIND_OTHER = 5,
    FB_KIND_PROGRAM = 6,
};

// Filter modes: which files the scan keeps.
enum : int { FB_FILTER_ALL = 0, FB_FILTER_VIDEO = 1, FB_FILTER_AUDIO = 2, FB_FILTER_PICTURE = 3, FB_FILTER_TEXT = 4 };

// One row of the key-navigation map: the controls Left, Right, Up and Down lead to.
struct BrowserNav {
    UINT id, left, right, up, down;
};

// A folder name prefix admitted at the root: the first `count` characters of `text` (lower case).
struct RootPrefix {
    const char16_t* text;
    int count;
};

struct FileBrowserConfig {
    int nFilterMode = FB_FILTER_VIDEO;
    // Additions through the browser stop at this many play-list entries.
    int nPlayListLimit = 300;
    // Folder names (lower case) hidden directly under \SDMMC.
    std::vector<std::u16string> hiddenCardFolders = {u"tarvo", u"tarvodata", u"mapdata"};
    // Folders admitted at the root.
    std::vector<RootPrefix> rootAdmission = {{u"sdmmc", 5}, {u"usb disk", 7}};
    // How a file's extension is taken.
    FileExtRule extRule = FileExtRule::AfterLastDot;
    // The player's browser pictures, with the trailing backslash.
    std::u16string imageFolder = u"\\ResidentFlash\\Movara\\Images\\FileBrowser\\";
    // Host image indices: the check-box picture, and the clock's AM/PM, digits, sound icon and sound
    // on/off pictures.
    int nCheckImage = 6;
    int nClockAmPm = 12, nClockDigits = 13, nClockSound = 14, nClockSoundOnOff = 15;
    // The key-navigation map (copied at creation).
    std::vector<BrowserNav> nav;
    // Posted (0, 0) to the parent by the close button besides CMD_FB_CLOSING; 0: none.
    UINT nCloseMessage = 0;
    // The browser itself takes the remote keys 214 (close), 215 and 216 (jog).
    bool bHandleRemoteKeys = false;
    // After a copy, files that were not added keep their check marks.
    bool bKeepChecksAfterCopy = false;
    // Delete flow: TRUE gives the focus back to the delete button (also after a cancel, whose
    // next Enter is then swallowed) and calls the host directly; FALSE tells the frame with
    // CMD_FB_PLAYLIST_CHANGED only.
    bool bDirectDelete = false;
    // Pop-ups of the browser have no parent window.
    bool bPopUpWithoutParent = true;
};

// The video player's browser and the audio player's browser.
FileBrowserConfig VideoBrowserConfig();
FileBrowserConfig AudioBrowserConfig();

// What the browser uses of its main frame.
class IFileBrowserHost {
public:
    virtual ~IFileBrowserHost() = default;
    // The frame's shared fonts and skin images (NULL when there is none).
    virtual HFONT BrowserFont(int index) = 0;
    virtual CEDC* BrowserImage(int index) = 0;
    // The frame's play list; NULL when it has none.
    virtual CPlayList* BrowserPlayList() = 0;
    // The direct delete flow: the play list lost entries; the frame refreshes its own view.
    virtual void BrowserPlayListEdited() {}
};

// The two players' settings of the shared file browser.
#include "players/common/BrowserConfig.h"

// Fills a fresh configuration and returns it by value, so a caller can alter its copy without
// touching the other player's settings. Both functions set the same fields, so a field added to
// one usually needs a decision in the other.
FileBrowserConfig VideoBrowserConfig() {
    FileBrowserConfig c;
    c.nFilterMode = FB_FILTER_VIDEO;
    c.nPlayListLimit = 300;
    c.hiddenCardFolders = {u"tarvo", u"tarvodata", u"mapdata"};
    c.rootAdmission = {{u"sdmmc", 5}, {u"usb disk", 7}};
    c.extRule = FileExtRule::AfterLastDot;
    c.imageFolder = u"\\ResidentFlash\\Movara\\Images\\FileBrowser\\";
    c.nCheckImage = 6;
    // The first id in each row is unique, and the other four name other rows or the row itself. A
    // new id therefore needs its own row as well as links to it. The third column skips some ids:
    // 105 goes to 103, and 106 is reached from 105 through the last column.
    c.nav = {
        {100, 112, 102, 112, 107}, {102, 100, 1001, 100, 1001}, {1001, 102, 105, 1001, 1001},
        {105, 1001, 103, 102, 106}, {106, 1001, 103, 105, 103}, {103, 106, 101, 106, 101},
        {101, 103, 1010, 100, 100}, {1010, 101, 107, 1010, 1010}, {104, 108, 111, 1010, 100},
        {111, 104, 112, 1010, 100}, {112, 111, 100, 108, 100},   {107, 1010, 104, 100, 109},
        {109, 1010, 104, 107, 110}, {110, 1010, 104, 109, 108},  {108, 1010, 104, 110, 112},
    };
    c.nCloseMessage = 2028;
    c.bHandleRemoteKeys = true;
    c.bKeepChecksAfterCopy = false;
    c.bDirectDelete = true;
    c.bPopUpWithoutParent = false;
    return c;
}

FileBrowserConfig AudioBrowserConfig() {
    FileBrowserConfig c;
    c.nFilterMode = FB_FILTER_AUDIO;
    c.nPlayListLimit = 500;
    c.hiddenCardFolders = {u"tarvo", u"tarvodata", u"mapdata", u"gps"};
    c.rootAdmission = {{u"sdmmc", 5}, {u"sd2mmc", 5}, {u"usb disk", 7}};
    c.extRule = FileExtRule::LastThree;
    c.imageFolder = u"\\ResidentFlash\\Sonelle\\Res\\FileBrowser\\";
    c.nCheckImage = 9;
    // Here the third column visits all fifteen ids before returning to 100 (100, 102, 1001, 105,
    // 106, 103 and so on), and the second column is its exact reverse. Inserting an id means
    // changing both neighbours in both columns.
    c.nav = {
        {100, 112, 102, 112, 107}, {102, 100, 1001, 100, 1001}, {1001, 102, 105, 1001, 1001},
        {105, 1001, 106, 102, 106}, {106, 105, 103, 105, 103},  {103, 106, 101, 106, 101},
        {101, 103, 1010, 100, 100}, {1010, 101, 107, 1010, 1010}, {104, 108, 111, 1010, 100},
        {111, 104, 112, 1010, 100}, {112, 111, 100, 108, 100},   {107, 1010, 109, 100, 109},
        {109, 107, 110, 107, 110},  {110, 109, 108, 109, 108},   {108, 110, 104, 110, 112},
    };
    c.nCloseMessage = 0;
    // This and the three switches below are each the opposite of the video player's.
    c.bHandleRemoteKeys = false;
    c.bKeepChecksAfterCopy = true;
    c.bDirectDelete = false;
    c.bPopUpWithoutParent = true;
    return c;
}

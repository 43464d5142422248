// The viewer's settings record (options, last folder and picture, slide-show flags, thumbnails) and
// its registry reading and writing under SOFTWARE\Vantelric\Photino.
#pragma once

#include <atomic>

#include "common/ui/PtrList.h"
#include "platform/core/cstring.h"
#include "platform/core/types.h"

struct PhotinoSettings {
    DWORD fitMode = 0;          // 0 natural size, 1 scaled, 2 scaled as turned
    DWORD slideShowTime = 0;    // 0-2: 3, 5, 7 s
    DWORD displayRatio = 0;     // 0 keep the proportions, 1 fill the screen
    DWORD imageRotate = 0;      // portrait pictures: 0 none, 1 by 90, 2 by 270 degrees
    DWORD slideShowEffect = 0;  // 0 none, 1 fade, 2 push, 3 mosaic
    CString pickedPath;         // the folder browser's full path
    CString folderName;         // always ending in "\"
    CString fileName;           // name only
    std::atomic<bool> slideShowRunning{false};
    std::atomic<bool> slideShowPaused{false};
    CEPList thumbnails;         // CEDC*, one per picture; status in its free word
};

// The four options (default 0; a stored value outside its row's range is brought into it, as the
// tables it indexes have five slots), then "File Name" and "Folder Name" (empty when missing).
void ReadSettings(PhotinoSettings* s);
// Only the four options (after the options dialog).
void ReadOptions(PhotinoSettings* s);
// The four options and "Folder Name"; "File Name" when there are pictures (fileName is the name of
// the picture to keep).
void SaveSettings(const PhotinoSettings& s, bool hasPictures);
// "Help View" (default 1).
DWORD ReadHelpView();

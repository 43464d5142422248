// CVolumeWnd: the full view's slider volume window (200 x 416): the library's slider in a wider
// geometry, whose mute button shows the muted picture at once when the unit runs on its battery.
#pragma once

#include "common/ui/NIPVolumeWnd.h"

class CVolumeWnd : public CNIPVolumeWnd {
public:
    CVolumeWnd();
    // The slider level a touch at (x, y) gives in this window, -1 outside its band (16 < x < 104).
    static int LevelAt(int x, int y);

protected:
    afx_msg void OnMuteClicked();
    DECLARE_MESSAGE_MAP()
};

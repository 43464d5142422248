// Camvista's rules as pure functions: the video rectangle of a screen mode, the slider's level and
// geometry, the stored values' clamps, the clock's digits and the key focus moves of the button row.
#pragma once

#include "platform/core/types.h"

namespace cam {

enum ScreenMode : int { kScreen43 = 0, kScreen169 = 1, kScreenFull = 2 };

// The video rectangle for a screen mode inside a window at (left, top), w x h (screen coordinates):
// the aspect fitted and centred, width and height cut to multiples of 4. Modes other than 0-2 give
// the window's rectangle cut the same way.
RECT VideoRectFor(int mode, int left, int top, int w, int h);

// The slider's level at a y inside the volume window: 7 above the knob's top place, 0 from 346 on.
int LevelFromY(int y);
struct SliderGeometry {
    int knobY;    // the knob's top
    int barTop;   // the filled bar's top
    int barHeight;
};
SliderGeometry SliderFor(int level);

// Stored values as the program takes them.
int ClampVolume(DWORD stored);  // 0-7, else 7
int ClampScreen(DWORD stored);  // 0-2, else 1

// The clock of the title bar: the hour shown (12 for 0 and 12), the afternoon mark from 12:00 and the
// four digits (leading zeros kept).
struct ClockFace {
    bool pm;
    int digits[4];  // hour tens, hour units, minute tens, minute units
};
ClockFace ClockFor(int hour, int minute);

// Focus moves of the frame's button row in the normal view (indices 0 close, 1 video area,
// 2 auto-start, 3 ratio, 4 volume); an unknown key keeps the index.
int MoveRowFocus(int index, UINT vk);
// The volume slider's item after an up (-1) or down (+1) key from `item` (-1 none, 0 plus, 1 minus,
// 2 mute), as the frame enters it: none and up gives mute, none and down gives plus.
int MoveSliderItem(int item, int step);
// Whether an up or down key leaves the slider for the volume button: up on plus, down on mute.
bool LeavesSlider(int item, int step);

}  // namespace cam

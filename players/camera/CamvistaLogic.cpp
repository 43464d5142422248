// Camvista's rules (see CamvistaLogic.h).
#include "players/camera/CamvistaLogic.h"

#include "platform/windowing/winuser.h"

namespace cam {

// Works out Camvista's geometry, stored values and focus moves with integer arithmetic and without
// shared state. VideoRectFor shrinks the side that is too long and centres the rest: 4:3 in 772 x
// 319 at (14, 82) gives width 425, left 187 and, after the cut, 424 x 316.
RECT VideoRectFor(int mode, int left, int top, int w, int h) {
    int width = w, height = h;
    const float a = h != 0 ? static_cast<float>(w) / static_cast<float>(h) : 0.0f;
    if (mode == kScreen43) {
        if (a > 1.3333334f) {
            width = h * 4 / 3;
            left += (w - width) / 2;
        } else {
            height = w * 3 / 4;
            top += (h - height) / 2;
        }
    } else if (mode == kScreen169) {
        if (a > 1.7777778f) {
            width = h * 16 / 9;
            left += (w - width) / 2;
        } else {
            height = w * 9 / 16 + 1;
            top += (h - height) / 2;
        }
    }
    return RECT{left, top, left + (width & ~3), top + (height & ~3)};
}

int LevelFromY(int y) {
    if (y < 23) return 7;
    // A step is 46 pixels high: y 100 gives 7 - 77 / 46 = 6.
    if (y < 346) return 7 - (y - 23) / 46;
    return 0;
}

SliderGeometry SliderFor(int level) {
    // Level 7 gives b = 0, so knob 23, bar 45 and height 326; level 0 gives 345, 367 and 4.
    const int b = 322 - 46 * level;
    return {b + 23, b + 45, 326 - b};
}

int ClampVolume(DWORD stored) { return stored <= 7 ? static_cast<int>(stored) : 7; }
int ClampScreen(DWORD stored) { return stored <= 2 ? static_cast<int>(stored) : 1; }

ClockFace ClockFor(int hour, int minute) {
    const int shown = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
    return {hour >= 12, {shown / 10, shown % 10, minute / 10, minute % 10}};
}

int MoveRowFocus(int index, UINT vk) {
    switch (vk) {
        case VK_LEFT: return index - 1 < 0 ? 4 : index - 1;
        case VK_RIGHT: return index + 1 > 4 ? 0 : index + 1;
        case VK_UP: return index == 0 ? 4 : index == 1 ? 0 : 1;
        case VK_DOWN: return index == 0 ? 1 : index == 1 ? 2 : index == 2 ? 4 : 0;
        default: return index;
    }
}

int MoveSliderItem(int item, int step) {
    // With no item, the start lies one step outside the list: 3 - 1 = 2, or -1 + 1 = 0.
    if (item < 0) item = step < 0 ? 3 : -1;
    item += step;
    return item < 0 ? 0 : item > 2 ? 2 : item;
}

bool LeavesSlider(int item, int step) { return (step < 0 && item == 0) || (step > 0 && item == 2); }

}  // namespace cam

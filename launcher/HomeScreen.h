// The home screen's fixed layout and the choices its drawing makes: icon places, the focus pulse,
// the clock's digits, AM/PM and needle images, and the Wi-Fi/Bluetooth indicator's frame.
#pragma once

#include "platform/core/types.h"

inline constexpr int kHomeIconCount = 9;
// Icons 0 and 1 are the large ones (skins A), 2-8 the small ones (skins B).
inline constexpr RECT kHomeIconRects[kHomeIconCount] = {
    {67, 74, 259, 266},   {540, 74, 732, 266},  {29, 318, 135, 424},  {135, 318, 241, 424}, {241, 318, 347, 424},
    {347, 318, 453, 424}, {453, 318, 559, 424}, {559, 318, 665, 424}, {665, 318, 771, 424},
};
inline constexpr bool HomeIconIsLarge(int icon) { return icon == 0 || icon == 1; }

// Constant alpha of the focus frame at each animation step.
inline constexpr BYTE kFocusPulseAlpha[12] = {0, 52, 104, 156, 208, 255, 255, 208, 156, 104, 52, 0};
inline constexpr int kFocusPulseStepMs = 150;
// After the step that leaves the pulse at this value the animation rests a second.
inline constexpr int kFocusPulsePauseStep = 6;
inline constexpr int kFocusPulsePauseMs = 1000;

// Indicator places (54 x 26 each) and the clock.
inline constexpr RECT kHomeWiFiArea = {674, 14, 728, 40};
inline constexpr RECT kHomeSoundArea = {733, 14, 787, 40};
inline constexpr RECT kHomeClockArea = {316, 89, 483, 256};
inline constexpr POINT kHomeHourDigits[2] = {{414, 144}, {444, 144}};
inline constexpr POINT kHomeMinuteDigits[2] = {{414, 191}, {444, 191}};
inline constexpr POINT kHomeAmPm = {444, 125};
inline constexpr POINT kHomeHourNeedle = {342, 115};
inline constexpr POINT kHomeMinuteNeedle = {316, 89};
inline constexpr POINT kHomeClockCentre = {390, 163};

// What the clock shows at a time of day.
struct HomeClockFace {
    int hourDigits[2];    // tens and units of the 12-hour hour (0:xx is 12)
    int minuteDigits[2];
    bool pm;              // the lower half of the AM/PM strip
    int minuteImage;      // img_clock_needle_min_NN, 0-14
    int minuteAngle;      // clockwise: 0, 90, 180 or 270
    int hourImage;        // img_clock_needle_hour_NN, 0-14
    int hourAngle;        // clockwise: 90, 180, 270 or 360 (a full turn, drawn unturned)
};
// hour 0-23 and minute 0-59; values outside are brought to the nearest end.
HomeClockFace ComputeHomeClockFace(int hour, int minute);

// The indicator frame for the Wi-Fi manager's values: Execution 1 (Wi-Fi) shows frame
// Strength + 1 of the Wi-Fi strip when State is 5 (connected); Execution 2 (network over
// Bluetooth) shows Bluetooth frame 1 when connected, else frame 0; anything else nothing.
struct HomeNetIndicator {
    enum Strip { None, WiFi, Bluetooth } strip;
    int frame;
};
HomeNetIndicator ComputeNetIndicator(int execution, int state, int strength);

// The T-DMB player's drawing helpers: fonts by point size and the top bar's 12-hour clock (the shell
// start, the DIB and region helpers are the library's: common/ui/ShellOpen.h, common/ui/DibHelpers.h).
#pragma once

#include "platform/afx/afxwin.h"
#include "platform/core/types.h"
#include "platform/gdi/gdi.h"

// LOGFONT height of a point size at dpi dots per inch: -(points x dpi / 72), truncated.
LONG PointFontHeight(int points, int dpi);
// A font of the face at the point size for the screen's vertical resolution: the weight given,
// Hangul character set, antialiased, nothing else set. NULL when the font cannot be made.
HFONT CreatePointFont(LPCWSTR face, int points, int weight);
// The same, attached to a class-library font object (any font it held is deleted first).
BOOL CreatePointFont(CFont* font, LPCWSTR face, int points, int weight);

// The top bar's clock: the frames of indi_time_number.png (0-9 digits, 10 the colon) for hour tens,
// hour units, colon, minute tens and minute units on a 12-hour clock (0 and 12 show as 12), and the
// frame of indi_am_pm.png (0 before noon, 1 from 12:00).
struct ClockFrames {
    int digit[5];
    int ampm;
};
ClockFrames IndicatorClock(int hour, int minute);

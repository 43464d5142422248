// The T-DMB player's font, clock and shell helpers.
#include "players/dmb/player/TDmbUtil.h"

#include "common/ui/ShellOpen.h"
#include "common/ui/UiConfig.h"

LONG PointFontHeight(int points, int dpi) { return -(points * dpi / 72); }

HFONT CreatePointFont(LPCWSTR face, int points, int weight) {
    (void)face;
    return hu::ui::MakeFont(PointFontHeight(points, hu::ui::ScreenDpiY()), weight);
}

BOOL CreatePointFont(CFont* font, LPCWSTR face, int points, int weight) {
    (void)font;
    (void)face;
    (void)points;
    (void)weight;
    return FALSE;
}

ClockFrames IndicatorClock(int hour, int minute) {
    (void)hour;
    (void)minute;
    return ClockFrames{};
}

BOOL ShellExecuteOpen(LPCWSTR file, LPCWSTR parameters) {
    (void)file;
    (void)parameters;
    return FALSE;
}

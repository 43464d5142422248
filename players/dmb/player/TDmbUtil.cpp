// The T-DMB player's font and clock helpers.
#include "players/dmb/player/TDmbUtil.h"

#include "common/ui/UiConfig.h"

namespace {
// Builds fonts from a face, a point size and a weight, and turns a time into clock frame numbers.
// Both font makers share one LOGFONT builder scaled by the screen's vertical dpi, so equal
// arguments describe equal fonts.
LOGFONTW PointLogFont(LPCWSTR face, int points, int weight) {
    LOGFONTW lf{};
    lf.lfHeight = PointFontHeight(points, hu::ui::ScreenDpiY());
    lf.lfWeight = weight;
    lf.lfCharSet = HANGUL_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    for (int i = 0; face && i < LF_FACESIZE - 1 && face[i]; ++i) lf.lfFaceName[i] = face[i];
    return lf;
}
}  // namespace

// 33 points at 96 dpi give 3168 / 72 = 44, so -44; a negative height makes GDI match the character
// height, not the cell height.
LONG PointFontHeight(int points, int dpi) { return -(points * dpi / 72); }

HFONT CreatePointFont(LPCWSTR face, int points, int weight) {
    const LOGFONTW lf = PointLogFont(face, points, weight);
    return ::CreateFontIndirectW(&lf);
}

BOOL CreatePointFont(CFont* font, LPCWSTR face, int points, int weight) {
    if (!font) return FALSE;
    font->DeleteObject();
    const LOGFONTW lf = PointLogFont(face, points, weight);
    return font->CreateFontIndirect(&lf);
}

ClockFrames IndicatorClock(int hour, int minute) {
    // Wraps out-of-range input, negatives too: hour -1 becomes 23.
    hour = ((hour % 24) + 24) % 24;
    minute = ((minute % 60) + 60) % 60;
    // 13:05 gives hour 1, so the frames are 0, 1, 10, 0, 5 and ampm is 1.
    const int h12 = hour % 12 == 0 ? 12 : hour % 12;
    return ClockFrames{{h12 / 10, h12 % 10, 10, minute / 10, minute % 10}, hour >= 12 ? 1 : 0};
}

// The player's window-free rules: mode cycling and placements, drag snapping, clock, region text.
#include "players/dmb/player/FrameRules.h"

#include <algorithm>

namespace tdmb {

// Computes the player's screen behaviour from plain arguments and keeps no state between calls. A
// tap picks the next mode: with navi the left half ends up alternating between SS_PIP and SS_NIP,
// and without it runs SS_NORMAL, SS_FULL, SS_FULL_4_3 and back. LayoutOf turns a mode into window
// rectangles and takes the picture's place from VideoRectOf, while KeepPipOnScreen and SnapEdge
// bound a dragged position. The remaining functions turn masks, causes, rows and stored levels
// into text or values within range.
int NextModeLeft(int mode, bool navi) {
    switch (mode) {
        case SS_NORMAL: return navi ? SS_PIP : SS_FULL;
        case SS_NIP: return SS_PIP;
        case SS_PIP: return navi ? SS_NIP : SS_NORMAL;
        case SS_FULL_4_3: return navi ? SS_NIP : SS_NORMAL;
        case SS_FULL: return SS_FULL_4_3;
        default: return SS_NORMAL;
    }
}

// With navi the cycle visits modes 0, 2, 1, 3, 4 and returns to 0; without it SS_NORMAL skips the
// two navigation modes, giving 0, 3, 4, 0.
int NextModeRight(int mode, bool navi) {
    switch (mode) {
        case SS_NORMAL: return navi ? SS_PIP : SS_FULL_4_3;
        case SS_NIP: return SS_FULL_4_3;
        case SS_PIP: return SS_NIP;
        case SS_FULL_4_3: return SS_FULL;
        case SS_FULL: return SS_NORMAL;
        default: return SS_NORMAL;
    }
}

int TbtCode(int mode) {
    switch (mode) {
        case SS_NIP: return 2;
        case SS_PIP: return 1;
        default: return mode;
    }
}

namespace {
RECT Rect(int l, int t, int r, int b) { return RECT{l, t, r, b}; }
RECT Sized(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }
}  // namespace

RECT VideoRectOf(int mode, bool dmbNip, bool tripView, bool tsp, int pipX, int pipY) {
    switch (mode) {
        case SS_NORMAL: return Sized(22, 63, 432, 324);
        case SS_NIP:
            // The compact picture lies one pixel inside the screen window of LayoutOf: on the
            // right, frame 320 plus screen 13 is 333 and the video starts at 334. Change both
            // functions together.
            if (!tripView) return Rect(dmbNip ? 14 : 334, 76, dmbNip ? 469 : 789, 415);
            return Rect(dmbNip ? 38 : 358, tsp ? 76 : 116, dmbNip ? 440 : 760, tsp ? 376 : 416);
        case SS_PIP: return Sized(pipX + 1, pipY + 1, 318, 238);
        case SS_FULL_4_3: return Sized(1, 1, 638, 478);
        default: return Sized(0, 0, 800, 480);
    }
}

ModeLayout LayoutOf(int mode, bool dmbNip, bool tripView, bool tsp, int pipX, int pipY) {
    ModeLayout l{};
    l.video = VideoRectOf(mode, dmbNip, tripView, tsp, pipX, pipY);
    switch (mode) {
        case SS_NIP:
            if (!tripView) {
                l.frame = Sized(dmbNip ? 0 : 320, 0, 480, 426);
                l.screen = Sized(13, 75, 457, 341);
                l.bar = Sized(0, 0, 480, 426);
            } else {
                l.frame = Sized(dmbNip ? 0 : 320, tsp ? 0 : 40, 480, 386);
                l.screen = Sized(37, 75, 404, 302);
                l.bar = Sized(0, 0, 480, 386);
            }
            l.barShown = true;
            l.statusPt = 14, l.radioPt = 18;
            break;
        case SS_PIP:
            l.frame = Sized(pipX, pipY, 320, 240);
            l.screen = Sized(0, 0, 320, 240);
            l.statusPt = 10, l.radioPt = 12;
            break;
        case SS_FULL_4_3:
            l.frame = Sized(0, 0, 800, 480);
            l.screen = Sized(0, 0, 640, 480);
            l.sideBarShown = true;
            l.statusPt = 20, l.radioPt = 24;
            break;
        case SS_FULL:
            l.frame = Sized(0, 0, 800, 480);
            l.screen = Sized(0, 0, 800, 480);
            l.statusPt = 22, l.radioPt = 24;
            break;
        default:
            l.frame = Sized(0, 0, 800, 480);
            l.screen = Sized(22, 62, 432, 324);
            l.buttonsShown = true;
            l.statusPt = 13, l.radioPt = 18;
            break;
    }
    return l;
}

void KeepPipOnScreen(int* pipX, int* pipY, bool tripView, bool tsp) {
    *pipX = std::clamp(*pipX, 0, 800 - 320);
    *pipY = std::clamp(*pipY, 0, 480 - 240);
    if (tripView) {
        if (!tsp && *pipY < 40) *pipY = 40;
        // PipY 230 would put the bottom at 470, so it becomes 200, where the bottom meets 440
        // exactly.
        if (tsp && *pipY + 240 > 440) *pipY = 200;
    }
}

int SnapEdge(int movedEdge, int size, int extent, bool* anchorMoves) {
    *anchorMoves = false;
    // With extent 800 and size 320, edges up to 10 snap to 0 and edges from 471 snap to 480; 11 to
    // 470 pass unchanged and let the anchor move.
    if (movedEdge < 11) return 0;
    if (movedEdge + size > extent - 10) return extent - size;
    *anchorMoves = true;
    return movedEdge;
}

std::string RegionText(BYTE mask) {
    // Zero means the whole country, so it is answered before the loop, which would find no bit and
    // return an empty string.
    if (mask == 0) return "Total";
    static const char* const kNames[7] = {"Seoul-Gyeonggi ", "Chungcheong ", "Gangwon ", "Gyeongnam ",
                                          "Gyeongbuk ", "Jeolla ", "Jeju "};
    std::string text;
    for (int bit = 0; bit < 7; ++bit)
        if (mask & (1u << bit)) text += kNames[bit];
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

const char* ScanCauseText(int cause) {
    switch (cause) {
        case 1: return "Region Changed";
        case 2: return "NO TDMB";
        case 3: return "NO TPEG";
        default: return "";
    }
}

int PrevChannelRow(int marked, int count) {
    if (count < 2) return -1;
    // Adding count keeps row 0 from giving a negative remainder: with 5 channels (0 + 5 - 1) % 5
    // is 4, the last row.
    const int target = (marked + count - 1) % count;
    return target >= 0 && target < count ? target : -1;
}

int NextChannelRow(int marked, int count) {
    if (count < 2) return -1;
    // The last row wraps to the first: with 5 channels (4 + 5 + 1) % 5 is 0. A marked of -1 also
    // gives row 0.
    const int target = (marked + count + 1) % count;
    return target >= 0 && target < count ? target : -1;
}

int ClampLevel(int level) { return std::clamp(level, 0, 20); }

int SoundEffectPreset(int stored) { return stored >= 0 && stored <= 5 ? stored : 0; }

}  // namespace tdmb

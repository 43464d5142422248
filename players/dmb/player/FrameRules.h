// The player's rules that need no window: screen-mode cycling and placements, the picture-in-picture
// drag snapping, the scan region text, channel stepping, volume levels.
#pragma once

#include <string>

#include "platform/core/types.h"

namespace tdmb {

enum ScreenSize : int { SS_NORMAL = 0, SS_NIP = 1, SS_PIP = 2, SS_FULL_4_3 = 3, SS_FULL = 4 };

// The mode a tap in the left or right half of the screen window chooses; navi: "Tarvo" exists.
int NextModeLeft(int mode, bool navi);
int NextModeRight(int mode, bool navi);
// The screen-size code for the navigation program (WM_TDMB_TBT wParam): 0→0, 1→2, 2→1, 3→3, 4→4.
int TbtCode(int mode);

// Where the windows and the picture go in a mode. Rectangles are left, top, right, bottom.
struct ModeLayout {
    RECT video;      // overlay rectangle, screen coordinates
    RECT frame;      // the frame window
    RECT screen;     // the screen window, frame coordinates
    RECT bar;        // the compact bar (mode 1 only), frame coordinates
    bool barShown, sideBarShown, buttonsShown;
    int statusPt, radioPt;  // font point sizes
};
// dmbNip: compact player on the left; tripView: VIEW_TYPE 2; tsp: TRIP_STATIC_POS set.
ModeLayout LayoutOf(int mode, bool dmbNip, bool tripView, bool tsp, int pipX, int pipY);
// The video rectangle of WM_TDMB_VIDEO_START by mode (the same places as LayoutOf).
RECT VideoRectOf(int mode, bool dmbNip, bool tripView, bool tsp, int pipX, int pipY);
// PipX/PipY kept so that the 320x240 window lies on the 800x480 screen; in the trip view PipY is
// kept on the map (40 without the fixed panel; a bottom beyond 440 moves to 200 with it).
void KeepPipOnScreen(int* pipX, int* pipY, bool tripView, bool tsp);
// One axis of a drag: the window's new edge from its moved edge, the screen extent and its size;
// *anchorMoves tells whether the drag anchor follows the pen.
int SnapEdge(int movedEdge, int size, int extent, bool* anchorMoves);

// "Seoul-Gyeonggi Chungcheong" for mask 3, "Total" for 0.
std::string RegionText(BYTE mask);
// The cause's text in the scan's debug line.
const char* ScanCauseText(int cause);

// Channel stepping: the row to play, or -1 for nothing (fewer than two channels or a bad row).
int PrevChannelRow(int marked, int count);
int NextChannelRow(int marked, int count);

// The volume level kept within 0..20.
int ClampLevel(int level);
// A stored sound effect outside 0..5 selects preset 0.
int SoundEffectPreset(int stored);

}  // namespace tdmb

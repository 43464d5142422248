// The video player's decisions as plain functions, each the single place its rule lives: next and
// previous, taps to seek targets, the drawn widths of progress bars, times and clock digits, the
// key-focus ring, the screen-mode taps and cycle, and the options' steps.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"

namespace movara {

// ---- next / previous ----
// The index Next or Previous goes to from pos in a list of count files, or -1 when nothing happens
// (an empty list, or an end reached with repeat 0).
int NextIndex(int pos, int count, int repeat);
int PrevIndex(int pos, int count, int repeat);

// What the end of a file leads to: the index to switch to, or -1 with WM_PLAYER_NEXT to be posted
// (and *pos left one before the index that message will find past the end).
struct EndOfFile {
    int pos;           // m_nCurrentPos afterwards
    bool postNext;     // post WM_PLAYER_NEXT instead of switching
};
EndOfFile AtEndOfFile(int pos, int count, int repeat);

// Whether an index names a file of a list of count files.
inline bool ValidIndex(int index, int count) { return index >= 0 && index < count; }

// ---- seeking ----
// Seconds a tap at x on the progress bar seeks to: (x - 20) / 760 of the duration outside the
// compact view, (x - 12) / 459 in it (single precision, truncated), bounded to 0..duration.
int SeekByXTarget(int x, int durationSec, bool nipScreen);
// Seconds a tap at x on the top seek bar seeks to: x / 800 of the duration, bounded; 0 for a
// duration of 0.
int SeekBarTarget(int x, int durationSec);

// ---- drawn widths ----
// The main screen's progress bar: truncate(pos / dur * 100 * 760 * 0.01), 0 for a duration of 0,
// at most 760.
int ProgressWidth(int posSec, int durSec);
// The seek bar: percent * 800 * 0.01, 0 for a duration of 0, at most 800.
int SeekBarWidth(int posSec, int durSec);
// The compact view's bar: truncate(elapsed / total * 459), a total of 0 counting as elapsed 0 of 1.
int NipProgressWidth(int elapsedMs, int totalMs);

// ---- time and clock ----
struct HMS {
    int h, m, s;
};
HMS SplitSeconds(int sec);
// The 12-hour clock's hour: 0 and 12 show 12.
inline int ClockHour(int hour24) { return hour24 % 12 == 0 ? 12 : hour24 % 12; }
// "%03d/%03d" of the selected row (+1) and the count; empty for an empty list.
CString PageCount(int sel, int count);

// ---- key focus of the main screen (items 0-15) ----
int FocusDown(int focus);
int FocusUp(int focus);
// Left and right keys: 37 and 215 move left, 39 and 216 right; only 37 and 39 jump from the
// list's buttons (3-6) to the list (2) and the options (7).
int FocusLeft(int focus, UINT vk);
int FocusRight(int focus, UINT vk);

// ---- screen modes ----
enum class TapAction {
    SetSize,       // apply newMode through SetSize
    Direct,        // set newMode without SetSize (nothing told to the navigation program)
    BackToNormal,  // the way back to NORMAL_SCREEN
    SeekBar,       // show the seek bar, the mode stays
};
struct Tap {
    TapAction action;
    int newMode;
};
// A tap's release at (x, y) on the screen window in `mode`; `tarvo` when the navigation window
// exists.
Tap ScreenTap(int mode, int x, int y, bool tarvo);
// The mode key: NORMAL -> (NIP when the navigation window exists) -> SCREEN43 -> FULL -> NORMAL;
// NIP stays without the navigation window.
int CycleScreenMode(int mode, bool tarvo);
// The idle picture kind of a mode: 1 compact, 2 normal, 3 wide; 0 none.
int IdleKindOf(int mode);
// WM_TDMB_TBT's wParam for a mode.
int TbtOf(int mode);

// ---- volume ----
inline int ClampVolume(int level) { return level < 0 ? 0 : level > 20 ? 20 : level; }
// The slider window's level for a tap at (x, y), or -1 outside its band.
int SliderLevel(int x, int y);

// ---- options ----
inline int ClampFontSize(int points) { return points < 15 ? 15 : points > 30 ? 30 : points; }
int StepFontSize(int points, int delta);  // 15..30, wrapping
int StepSync(int ms, int delta);          // -10000..10000 in 500 steps, wrapping
CString SyncText(int ms);                 // "%02.1f sec" of ms * 0.001 + 0.005
// The options window's up and down table (indices 0-8).
int OptionsUp(int index);
int OptionsDown(int index);

// ---- compact view ----
// A tap at (x, y) on the compact view seeks when it lies on the bar or its end strips.
bool NipSeekZone(int x, int y);

}  // namespace movara

// The video player's rules as plain functions (see PlayLogic.h).
#include "players/video/PlayLogic.h"

#include <algorithm>

#include "players/video/MovaraDefs.h"

namespace movara {

// Turns indexes, taps, positions and option values into results using nothing but the arguments,
// so a function can be changed or checked on its own. List moves give -1 at an end unless repeat
// is exactly 1, seek and width functions bound their result to the bar or duration, and the focus
// functions and option tables map one item number to the next. The caller applies each result.
int NextIndex(int pos, int count, int repeat) {
    if (count <= 0) return -1;
    int next = pos + 1;
    if (next > count - 1) return repeat == 1 ? 0 : -1;
    return std::max(next, 0);
}

int PrevIndex(int pos, int count, int repeat) {
    if (count <= 0) return -1;
    int prev = pos - 1;
    if (prev < 0) return repeat == 1 ? count - 1 : -1;
    return std::min(prev, count - 1);
}

// Only repeat 1 wraps: pos 4 of 5 files gives {0, false} with it and {4, true} otherwise. next - 1
// is pos itself, so the posted message steps past the end again.
EndOfFile AtEndOfFile(int pos, int count, int repeat) {
    const int next = pos + 1;
    if (count <= 0) return {next - 1, true};
    if (next > count - 1) return repeat == 1 ? EndOfFile{0, false} : EndOfFile{next - 1, true};
    return {std::max(next, 0), false};
}

// The bar starts at x 12 and is 459 wide in the compact view, at 20 and 760 wide elsewhere: x 400
// outside it is half way, about 1800 s of 3600.
int SeekByXTarget(int x, int durationSec, bool nipScreen) {
    const float percent = nipScreen ? static_cast<float>(x - 12) * (1.0f / 459.0f) * 100.0f
                                    : static_cast<float>(x - 20) * (1.0f / 760.0f) * 100.0f;
    const float target = static_cast<float>(durationSec) * percent * 0.01f;
    // A tap beyond either end of the bar seeks to that end.
    if (!(target > 0.0f)) return 0;
    // The max matters for a negative duration, which would otherwise come back as a negative
    // target.
    if (target >= static_cast<float>(durationSec)) return std::max(durationSec, 0);
    return static_cast<int>(target);
}

int SeekBarTarget(int x, int durationSec) {
    if (durationSec <= 0) return 0;
    // Widened before multiplying so a long duration times x cannot overflow; x 400 of 3600 s gives
    // 1800. The check above also keeps the clamp's bounds in order.
    const long long t = static_cast<long long>(durationSec) * x / 800;
    return static_cast<int>(std::clamp<long long>(t, 0, durationSec));
}

int ProgressWidth(int posSec, int durSec) {
    if (durSec <= 0 || posSec <= 0) return 0;
    const float w = static_cast<float>(posSec) / static_cast<float>(durSec) * 100.0f * 760.0f * 0.01f;
    // A position past the duration would draw beyond the bar, hence the cap. 30 s of 120 s gives
    // 190 pixels.
    return std::min(static_cast<int>(w), 760);
}

int SeekBarWidth(int posSec, int durSec) {
    if (durSec <= 0 || posSec <= 0) return 0;
    const double percent = static_cast<double>(posSec) / durSec * 100.0;
    return std::min(static_cast<int>(percent * 800 * 0.01), 800);
}

int NipProgressWidth(int elapsedMs, int totalMs) {
    if (totalMs <= 0 || elapsedMs <= 0) return 0;
    // Fractions are dropped: 60000 of 120000 ms is 229.5, drawn as 229.
    return std::min(static_cast<int>(static_cast<double>(elapsedMs) / totalMs * 459), 459);
}

HMS SplitSeconds(int sec) {
    if (sec < 0) sec = 0;
    return {sec / 3600, (sec % 3600) / 60, sec % 60};
}

// Row 0 of 12 reads "001/012"; a sel of -1, no row, reads "000/012".
CString PageCount(int sel, int count) {
    CString text;
    if (count > 0) text.Format(u"%03d/%03d", sel + 1, count);
    return text;
}

// Down runs the ring 0, 3, 4, 5, 6, 15 and back to 0, and FocusUp walks it in reverse, so change
// the two together. Item 2 keeps the focus in both.
int FocusDown(int f) {
    switch (f) {
    case 0: return 3;
    case 1: return 7;
    case 2: return 2;
    case 3: case 4: case 5: return f + 1;
    case 6: return 15;
    default: return 0;
    }
}

int FocusUp(int f) {
    switch (f) {
    case 0: return 15;
    case 1: case 3: return 0;
    case 2: return 2;
    case 4: case 5: case 6: return f - 1;
    case 7: case 8: case 9: case 10: case 11: return 1;
    case 12: case 13: case 14: return 2;
    case 15: return 6;
    default: return 0;
    }
}

// Other left keys, and 37 outside items 3-6, step back by one and wrap from 0 to 15.
int FocusLeft(int f, UINT vk) {
    if (vk == 37 && f >= 3 && f <= 6) return 2;
    return f - 1 < 0 ? 15 : f - 1;
}

int FocusRight(int f, UINT vk) {
    if (vk == 39 && f >= 3 && f <= 6) return 7;
    return f + 1 > 15 ? 0 : f + 1;
}

// In the two wide modes the top 40 rows belong to the seek bar, so y is tested before x picks a
// mode.
Tap ScreenTap(int mode, int x, int y, bool tarvo) {
    switch (mode) {
    case NIP_SCREEN: return x < 238 ? Tap{TapAction::SetSize, NORMAL_SCREEN} : Tap{TapAction::SetSize, SCREEN43};
    case NORMAL_SCREEN:
        if (tarvo) return {TapAction::SetSize, NIP_SCREEN};
        return x <= 200 ? Tap{TapAction::Direct, FULL_SCREEN} : Tap{TapAction::Direct, SCREEN43};
    case SCREEN43:
        if (y < 40) return {TapAction::SeekBar, SCREEN43};
        return x > 400 ? Tap{TapAction::SetSize, FULL_SCREEN} : Tap{TapAction::BackToNormal, NORMAL_SCREEN};
    case FULL_SCREEN:
        if (y < 40) return {TapAction::SeekBar, FULL_SCREEN};
        return x <= 400 ? Tap{TapAction::Direct, SCREEN43} : Tap{TapAction::BackToNormal, NORMAL_SCREEN};
    default: return {TapAction::Direct, mode};
    }
}

int CycleScreenMode(int mode, bool tarvo) {
    switch (mode) {
    case NORMAL_SCREEN: return tarvo ? NIP_SCREEN : SCREEN43;
    case NIP_SCREEN: return tarvo ? SCREEN43 : NIP_SCREEN;
    case SCREEN43: return FULL_SCREEN;
    case FULL_SCREEN: return NORMAL_SCREEN;
    default: return mode;
    }
}

int IdleKindOf(int mode) {
    switch (mode) {
    case NIP_SCREEN: return 1;
    case NORMAL_SCREEN: return 2;
    case SCREEN43: case FULL_SCREEN: return 3;
    default: return 0;
    }
}

// NORMAL_SCREEN has no case of its own and shares 0 with unknown modes.
int TbtOf(int mode) {
    switch (mode) {
    case NIP_SCREEN: return 2;
    case SCREEN43: return 3;
    case FULL_SCREEN: return 4;
    default: return 0;
    }
}

// Each level is 16 pixels high, counted down from y 24: y 39 gives 20, y 40 gives 19 and y 344
// gives 0. Above and below that span the level stays at 20 or 0.
int SliderLevel(int x, int y) {
    if (x < 17 || x >= 104) return -1;
    if (y < 24) return 20;
    if (y < 345) return 20 - (y - 24) / 16;
    return 0;
}

// Clamping first brings an out-of-range stored size into 15..30 before the step; 30 plus 1 then
// wraps to 15.
int StepFontSize(int points, int delta) {
    int v = ClampFontSize(points) + delta;
    if (v < 15) return 30;
    if (v > 30) return 15;
    return v;
}

// A step past one end lands exactly on the other: 10000 plus 500 gives -10000.
int StepSync(int ms, int delta) {
    int v = ms + delta;
    if (v < -10000) return 10000;
    if (v > 10000) return -10000;
    return v;
}

CString SyncText(int ms) {
    CString text;
    text.Format(u"%02.1f sec", ms * 0.001 + 0.005);
    return text;
}

// Up and down are not exact inverses: down from 4 and from 5 both reach 7, but up from 7 returns
// to 4. An index outside 0-8 goes to 0.
int OptionsUp(int i) {
    static const int up[9] = {8, 0, 0, 1, 2, 2, 3, 4, 6};
    return i >= 0 && i < 9 ? up[i] : 0;
}

int OptionsDown(int i) {
    static const int down[9] = {1, 3, 4, 6, 7, 7, 8, 8, 0};
    return i >= 0 && i < 9 ? down[i] : 0;
}

// Right and bottom edges are exclusive. The thin strips beside the bar widen the target, and
// SeekByXTarget bounds an x left of the bar to 0.
bool NipSeekZone(int x, int y) {
    auto in = [&](int l, int t, int r, int b) { return x >= l && x < r && y >= t && y < b; };
    return in(12, 109, 471, 133) || in(0, 121, 12, 124) || in(471, 121, 800, 124);
}

}  // namespace movara

// The video player's rules as tables: next and previous, taps to seek targets, drawn widths, times,
// the focus ring, screen-mode taps and cycle, slider rows, the options' steps, volume words, the
// compact view's key map and seek zones, and caption file names.
#include <gtest/gtest.h>

#include "players/video/MovaraDefs.h"
#include "players/video/NIPView.h"
#include "players/video/PlayLogic.h"
#include "players/video/SRPlayMgr.h"
#include "players/video/ScreenWnd.h"

namespace {

using namespace movara;

// -1 means there is no file to go to. The position may equal the count, which is how a list
// stopped past its end looks: with 5 files, previous from 5 gives 4, the last file. Larger
// positions are bounded the same way, so 40 also gives 4.
TEST(PlayLogic, NextAndPrevious) {
    struct Case {
        const char* name;
        int pos, count, repeat, next, prev;
    } cases[] = {
        {"middle", 2, 5, 0, 3, 1},
        {"last, no repeat: next does nothing", 4, 5, 0, -1, 3},
        {"last, repeat: next wraps", 4, 5, 1, 0, 3},
        {"first, no repeat: previous does nothing", 0, 5, 0, 1, -1},
        {"first, repeat: previous wraps", 0, 5, 1, 1, 4},
        {"one past the last (stopped at the end): previous replays the last", 5, 5, 0, -1, 4},
        {"one past the last, repeat: next starts over", 5, 5, 1, 0, 4},
        {"far past the end is bounded", 40, 5, 0, -1, 4},
        {"empty list", 0, 0, 1, -1, -1},
        {"single file, repeat", 0, 1, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NextIndex(c.pos, c.count, c.repeat), c.next);
        EXPECT_EQ(PrevIndex(c.pos, c.count, c.repeat), c.prev);
    }
}

// Either the position moves on to a file, or it stays and postNext asks the caller for
// WM_PLAYER_NEXT. From 1 of 3 it becomes 2; from 2 it wraps to 0 with repeat and stays 2 without.
// An empty list takes the message path even with repeat on.
TEST(PlayLogic, EndOfFile) {
    struct Case {
        const char* name;
        int pos, count, repeat;
        int after;
        bool postNext;
    } cases[] = {
        {"middle file switches to the next", 1, 3, 0, 2, false},
        {"last file, repeat: the first", 2, 3, 1, 0, false},
        {"last file, no repeat: WM_PLAYER_NEXT stops past the end", 2, 3, 0, 2, true},
        {"empty list: WM_PLAYER_NEXT", 0, 0, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EndOfFile e = AtEndOfFile(c.pos, c.count, c.repeat);
        EXPECT_EQ(e.pos, c.after);
        EXPECT_EQ(e.postNext, c.postNext);
    }
}

// The main bar runs from x 20 to 780, so x 400 is (400 - 20) / 760 = half of 600 s. The compact
// bar starts at x 12 and is 459 pixels wide. With a duration of 459 s one pixel is one second, and
// x 470 gives 458. Taps beside either bar are bounded to its ends.
TEST(PlayLogic, SeekTargetsAreBoundedToTheFile) {
    struct Case {
        const char* name;
        int x, duration;
        bool nip;
        int target;
    } cases[] = {
        {"start of the bar", 20, 600, false, 0},
        {"middle", 400, 600, false, 300},
        {"end of the bar", 780, 600, false, 600},
        {"left of the bar (x < 20)", 5, 600, false, 0},
        {"right of the bar", 800, 600, false, 600},
        {"compact view start", 12, 459, true, 0},
        {"compact view near the end", 470, 459, true, 458},
        {"compact view left strip", 0, 459, true, 0},
        {"compact view right strip", 799, 459, true, 459},
        {"no duration", 400, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SeekByXTarget(c.x, c.duration, c.nip), c.target);
    }
    // The top seek bar: x / 800 of the duration.
    EXPECT_EQ(SeekBarTarget(400, 120), 60);
    // 119.85 is cut down, so a tap on the last pixel stays short of the end.
    EXPECT_EQ(SeekBarTarget(799, 120), 119);
    EXPECT_EQ(SeekBarTarget(0, 120), 0);
    EXPECT_EQ(SeekBarTarget(-30, 120), 0);
    EXPECT_EQ(SeekBarTarget(900, 120), 120);
    // A file without a known duration must yield 0, not a division by zero.
    EXPECT_EQ(SeekBarTarget(400, 0), 0);
}

// The three bars are 760, 800 and 459 pixels wide. Half of 459 is 229.5, cut down to 229. A
// duration of 0 draws nothing, and a position past the end never draws beyond the bar.
TEST(PlayLogic, DrawnWidths) {
    EXPECT_EQ(ProgressWidth(2700, 5400), 380);  // a 90-minute file half played
    EXPECT_EQ(ProgressWidth(0, 5400), 0);
    EXPECT_EQ(ProgressWidth(10, 0), 0);
    EXPECT_EQ(ProgressWidth(9000, 5400), 760);  // a position past a short-reported duration
    EXPECT_EQ(SeekBarWidth(30, 120), 200);
    EXPECT_EQ(SeekBarWidth(120, 120), 800);
    EXPECT_EQ(SeekBarWidth(10, 0), 0);
    EXPECT_EQ(NipProgressWidth(0, 0), 0);
    EXPECT_EQ(NipProgressWidth(60000, 120000), 229);
    EXPECT_EQ(NipProgressWidth(200000, 120000), 459);
}

TEST(PlayLogic, TimesAndClock) {
    HMS t = SplitSeconds(3723);
    EXPECT_EQ(t.h, 1);
    EXPECT_EQ(t.m, 2);
    EXPECT_EQ(t.s, 3);
    // The clock shows twelve hours: midnight and noon are both 12, and 13 becomes 1.
    EXPECT_EQ(ClockHour(0), 12);
    EXPECT_EQ(ClockHour(12), 12);
    EXPECT_EQ(ClockHour(13), 1);
    EXPECT_EQ(ClockHour(11), 11);
    // The index counts from 0 and the text from 1. With no selection in an empty list the text is
    // empty.
    EXPECT_EQ(PageCount(0, 12), CString(u"001/012"));
    EXPECT_EQ(PageCount(-1, 0), CString());
}

TEST(PlayLogic, FocusRing) {
    // The array index is the item that has the focus and the value is where it goes. Down runs 0,
    // 3, 4, 5, 6, 15 and back to 0, and up walks the same loop in reverse. Items 7 to 14 all go
    // down to 0, while item 2 stays put in both directions.
    const int down[16] = {3, 7, 2, 4, 5, 6, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const int up[16] = {15, 0, 2, 0, 3, 4, 5, 1, 1, 1, 1, 1, 2, 2, 2, 6};
    for (int f = 0; f < 16; ++f) {
        EXPECT_EQ(FocusDown(f), down[f]) << f;
        EXPECT_EQ(FocusUp(f), up[f]) << f;
    }
    // 37 and 39 are the left and right arrow keys; 215 and 216 are a second pair that moves
    // differently in places. From item 5, key 37 jumps to 2 but 215 only steps to 4, which is why
    // the functions need the key as well as the item.
    struct Case {
        int from;
        UINT vk;
        int to;
    } cases[] = {
        {6, 39, 7},   {5, 37, 2},   {15, 39, 0},  {0, 37, 15},  {4, 39, 7},  {3, 37, 2},
        {6, 216, 7},  {5, 215, 4},  {3, 215, 2},  {15, 216, 0}, {0, 215, 15}, {9, 39, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        if (c.vk == 37 || c.vk == 215) EXPECT_EQ(FocusLeft(c.from, c.vk), c.to);
        else EXPECT_EQ(FocusRight(c.from, c.vk), c.to);
    }
}

// Most rows come in pairs on either side of a zone edge. The halves are mirrored between the two
// large modes: in FULL the left half leads to SCREEN43 and the right to NORMAL, in SCREEN43 the
// left leads to NORMAL and the right to FULL.
TEST(PlayLogic, ScreenTapsAndModeCycle) {
    struct Case {
        const char* name;
        int mode, x, y;
        bool tarvo;
        TapAction action;
        int newMode;
    } cases[] = {
        {"compact, x 237", NIP_SCREEN, 237, 100, true, TapAction::SetSize, NORMAL_SCREEN},
        {"compact, x 238", NIP_SCREEN, 238, 100, true, TapAction::SetSize, SCREEN43},
        {"normal without navigation, x 200", NORMAL_SCREEN, 200, 100, false, TapAction::Direct, FULL_SCREEN},
        {"normal without navigation, x 201", NORMAL_SCREEN, 201, 100, false, TapAction::Direct, SCREEN43},
        {"normal with navigation", NORMAL_SCREEN, 10, 10, true, TapAction::SetSize, NIP_SCREEN},
        {"full, y 39", FULL_SCREEN, 400, 39, false, TapAction::SeekBar, FULL_SCREEN},
        {"full, y 40 x 400", FULL_SCREEN, 400, 40, false, TapAction::Direct, SCREEN43},
        {"full, y 40 x 401", FULL_SCREEN, 401, 40, false, TapAction::BackToNormal, NORMAL_SCREEN},
        {"4:3, y 39", SCREEN43, 100, 39, true, TapAction::SeekBar, SCREEN43},
        {"4:3, y 40 x 400", SCREEN43, 400, 40, false, TapAction::BackToNormal, NORMAL_SCREEN},
        {"4:3, y 40 x 401", SCREEN43, 401, 40, false, TapAction::SetSize, FULL_SCREEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tap t = ScreenTap(c.mode, c.x, c.y, c.tarvo);
        EXPECT_EQ(t.action, c.action);
        EXPECT_EQ(t.newMode, c.newMode);
    }
    // The mode key, with and without the navigation window.
    int mode = NORMAL_SCREEN;
    std::vector<int> with, without;
    // Each result is stored back in mode, so every call starts from the one before. Without the
    // navigation window the compact mode is skipped and three steps close the cycle.
    for (int i = 0; i < 4; ++i) with.push_back(mode = CycleScreenMode(mode, true));
    mode = NORMAL_SCREEN;
    for (int i = 0; i < 3; ++i) without.push_back(mode = CycleScreenMode(mode, false));
    EXPECT_EQ(with, (std::vector<int>{NIP_SCREEN, SCREEN43, FULL_SCREEN, NORMAL_SCREEN}));
    EXPECT_EQ(without, (std::vector<int>{SCREEN43, FULL_SCREEN, NORMAL_SCREEN}));
    // Without the navigation window the compact mode has no successor, so it stays as it is.
    EXPECT_EQ(CycleScreenMode(NIP_SCREEN, false), NIP_SCREEN);
    EXPECT_EQ(TbtOf(NIP_SCREEN), 2);
    EXPECT_EQ(TbtOf(NORMAL_SCREEN), 0);
    EXPECT_EQ(TbtOf(SCREEN43), 3);
    EXPECT_EQ(TbtOf(FULL_SCREEN), 4);
}

// The level is 20 - (y - 24) / 16 in whole rows: y 200 is 11 rows down and gives 9. Above and
// below the track it is bounded to 20 and 0. Outside x 17 to 103 the result is -1, a miss that the
// volume window must not take for a level.
TEST(PlayLogic, SliderRows) {
    struct Case {
        int x, y, level;
    } cases[] = {{50, 23, 20}, {50, 24, 20}, {50, 39, 20}, {50, 40, 19}, {50, 344, 0},
                 {50, 400, 0}, {16, 100, -1}, {104, 100, -1}, {17, 200, 9}, {103, 24, 20}};
    for (const auto& c : cases) EXPECT_EQ(SliderLevel(c.x, c.y), c.level) << c.x << "," << c.y;
}

TEST(PlayLogic, OptionsStepsAndWraps) {
    EXPECT_EQ(StepFontSize(15, -1), 30);
    EXPECT_EQ(StepFontSize(30, +1), 15);
    EXPECT_EQ(StepFontSize(20, +1), 21);
    // Stored sizes outside 15-30 (10 from the first start, 0 for a key without value) step from
    // the nearest allowed size.
    EXPECT_EQ(StepFontSize(0, +1), 16);
    // 10 is first raised to 15, and the step down from there wraps to 30.
    EXPECT_EQ(StepFontSize(10, -1), 30);
    EXPECT_EQ(ClampFontSize(0), 15);
    EXPECT_EQ(ClampFontSize(99), 30);
    // The sync runs from -10000 to 10000 ms. A step past one end lands on the other end, not at a
    // remainder.
    EXPECT_EQ(StepSync(-10000, -500), 10000);
    EXPECT_EQ(StepSync(10000, 500), -10000);
    EXPECT_EQ(StepSync(0, 500), 500);
    EXPECT_EQ(SyncText(-500), CString(u"-0.5 sec"));
    EXPECT_EQ(SyncText(1500), CString(u"1.5 sec"));
    EXPECT_EQ(SyncText(0), CString(u"0.0 sec"));
    EXPECT_EQ(OptionsUp(0), 8);
    EXPECT_EQ(OptionsDown(8), 0);
    // The tables are not inverses of each other. Down goes from 7 to 8, but up from 8 goes to 6,
    // so both have to be changed with care when an item moves.
    const int up[9] = {8, 0, 0, 1, 2, 2, 3, 4, 6}, down[9] = {1, 3, 4, 6, 7, 7, 8, 8, 0};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(OptionsUp(i), up[i]);
        EXPECT_EQ(OptionsDown(i), down[i]);
    }
}

TEST(PlayLogic, VolumeWords) {
    EXPECT_EQ(CSRPlayMgr::VolumeWord(0), 0u);
    // The same 16-bit level fills both halves of the word, here 0x9265 twice.
    EXPECT_EQ(CSRPlayMgr::VolumeWord(1), 0x92659265u);
    EXPECT_EQ(CSRPlayMgr::VolumeWord(2), 0x982A982Au);
    EXPECT_EQ(CSRPlayMgr::VolumeWord(20), 0xFFFFFFFFu);
    // Levels from outside (a command or a stored Volume of 25) are bounded.
    EXPECT_EQ(CSRPlayMgr::VolumeWord(25), 0xFFFFFFFFu);
    EXPECT_EQ(CSRPlayMgr::VolumeWord(-3), 0u);
    // Every step from 1 to 20 must raise the value, so no two neighbouring levels may share a
    // word. Comparing the low half is enough for that.
    for (int l = 2; l <= 20; ++l) EXPECT_GT(CSRPlayMgr::VolumeWord(l) & 0xFFFF, CSRPlayMgr::VolumeWord(l - 1) & 0xFFFF);
}

// The arrow keys and the keys 215 and 216 follow different rules on the picture: left and right
// keep the focus there, while 215 moves to the close button and 216 to the sound button. A target
// of 0 means that the key does not move the focus, as with return.
TEST(PlayLogic, CompactViewKeysAndSeekZones) {
    struct Case {
        UINT from, vk, to;
    } cases[] = {
        {IDC_NIP_SOUND, 215, IDC_NIP_PICTURE}, {IDC_NIP_CLOSE, 216, IDC_NIP_PICTURE},
        {IDC_NIP_PICTURE, 215, IDC_NIP_CLOSE}, {IDC_NIP_PICTURE, 216, IDC_NIP_SOUND},
        {IDC_NIP_PICTURE, VK_LEFT, IDC_NIP_PICTURE}, {IDC_NIP_PICTURE, VK_RIGHT, IDC_NIP_PICTURE},
        {IDC_NIP_SOUND, VK_LEFT, IDC_NIP_CLOSE}, {IDC_NIP_CLOSE, VK_RIGHT, IDC_NIP_SOUND},
        {IDC_NIP_PLAY, VK_UP, IDC_NIP_PICTURE},  {IDC_NIP_PICTURE, VK_DOWN, IDC_NIP_CLOSE},
        {IDC_NIP_PREV, 216, IDC_NIP_PLAY},       {IDC_NIP_NEXT, 215, IDC_NIP_PLAY},
        {IDC_NIP_NEXT, VK_RETURN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CNIPView::NavTarget(c.from, c.vk), c.to) << c.from << " " << c.vk;
    EXPECT_TRUE(NipSeekZone(12, 121));
    EXPECT_TRUE(NipSeekZone(470, 121));
    // At y 121 even the strips beside the bar count, and SeekByXTarget then bounds the target to
    // the ends. At y 124 the left strip no longer does.
    EXPECT_TRUE(NipSeekZone(0, 121));
    EXPECT_TRUE(NipSeekZone(799, 123));
    EXPECT_FALSE(NipSeekZone(0, 124));
    EXPECT_FALSE(NipSeekZone(200, 134));
}

TEST(PlayLogic, CaptionFileOfAMovie) {
    EXPECT_EQ(CScreenWnd::CaptionPath(CString(u"\\SDMMC\\a.avi")), CString(u"\\SDMMC\\a.smi"));
    // Only the final four characters are replaced, not every ".avi".
    EXPECT_EQ(CScreenWnd::CaptionPath(CString(u"\\SDMMC\\x.avi.avi")), CString(u"\\SDMMC\\x.avi.smi"));
    EXPECT_EQ(CScreenWnd::CaptionPath(CString(u"a.avi")), CString(u"a.smi"));
    // A name of only four characters gives an empty path, not a bare ".smi".
    EXPECT_EQ(CScreenWnd::CaptionPath(CString(u"x.av")), CString());
}

}  // namespace

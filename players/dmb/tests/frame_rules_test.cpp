// The player frame's window-free rules as tables: screen-mode cycling and placements, the
// picture-in-picture position, the drag snapping, the scan region text, channel
// stepping, volume and sound-effect values, and the channel order files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "players/dmb/player/ChannelOrder.h"
#include "players/dmb/player/FrameRules.h"

using namespace tdmb;

namespace {
// Compares the edges one by one, as RECT has no equality operator of its own. A failing
// EXPECT_TRUE on it prints no coordinates, so callers stream the ones they need.
bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
}  // namespace

TEST(TDmbScreenModes, TapCyclesByHalfAndNavigationProgram) {
    struct Row {
        int mode;
        int leftNavi, leftAlone, rightNavi, rightAlone;
    };
    // Followed row to row, right taps beside the navigation program visit all five modes, 0, 2, 1,
    // 3, 4 and back to 0, while left taps from 0 settle into swapping 2 and 1. Alone, a right tap
    // goes round 0, 3, 4 and a left tap round 0, 4, 3; modes 1 and 2 lead into those rounds but
    // are not reached from them.
    const Row rows[] = {{0, 2, 4, 2, 3}, {1, 2, 2, 3, 3}, {2, 1, 0, 1, 1}, {3, 1, 0, 4, 4}, {4, 3, 3, 0, 0}};
    for (const Row& r : rows) {
        EXPECT_EQ(NextModeLeft(r.mode, true), r.leftNavi) << r.mode;
        EXPECT_EQ(NextModeLeft(r.mode, false), r.leftAlone) << r.mode;
        EXPECT_EQ(NextModeRight(r.mode, true), r.rightNavi) << r.mode;
        EXPECT_EQ(NextModeRight(r.mode, false), r.rightAlone) << r.mode;
    }
}

TEST(TDmbScreenModes, NavigationCodesSwapCompactAndPip) {
    // Indexed by mode. Only 1 and 2 trade places, so applying the mapping twice gives the mode
    // back.
    const int codes[5] = {0, 2, 1, 3, 4};
    for (int m = 0; m < 5; ++m) EXPECT_EQ(TbtCode(m), codes[m]) << m;
}

TEST(TDmbScreenModes, PlacementsByModeTripViewAndSide) {
    struct Row {
        int mode;
        bool nipLeft, trip, tsp;
        RECT video, frame, screen;
        bool bar, side, buttons;
    };
    // In modes 1 to 3 the video is the screen rectangle moved by the frame's corner and drawn in
    // one pixel on each side: in the first mode 1 row, left is 320 + 13 + 1 = 334 and right is 320
    // + 470 - 1 = 789. Modes 0 and 4 do not follow this.
    const Row rows[] = {
        {0, false, false, false, {22, 63, 454, 387}, {0, 0, 800, 480}, {22, 62, 454, 386}, false, false, true},
        {1, false, false, false, {334, 76, 789, 415}, {320, 0, 800, 426}, {13, 75, 470, 416}, true, false, false},
        {1, true, false, false, {14, 76, 469, 415}, {0, 0, 480, 426}, {13, 75, 470, 416}, true, false, false},
        {1, false, true, false, {358, 116, 760, 416}, {320, 40, 800, 426}, {37, 75, 441, 377}, true, false, false},
        {1, true, true, true, {38, 76, 440, 376}, {0, 0, 480, 386}, {37, 75, 441, 377}, true, false, false},
        {2, false, false, false, {101, 51, 419, 289}, {100, 50, 420, 290}, {0, 0, 320, 240}, false, false, false},
        {3, false, false, false, {1, 1, 639, 479}, {0, 0, 800, 480}, {0, 0, 640, 480}, false, true, false},
        {4, false, false, false, {0, 0, 800, 480}, {0, 0, 800, 480}, {0, 0, 800, 480}, false, false, false},
    };
    for (const Row& r : rows) {
        // The 100, 50 is the picture-in-picture corner; only the mode 2 row depends on it.
        const ModeLayout l = LayoutOf(r.mode, r.nipLeft, r.trip, r.tsp, 100, 50);
        EXPECT_TRUE(Same(l.video, r.video)) << r.mode << " " << l.video.left << "," << l.video.top << "," << l.video.right << "," << l.video.bottom;
        EXPECT_TRUE(Same(l.frame, r.frame)) << r.mode << " " << l.frame.left << "," << l.frame.top;
        EXPECT_TRUE(Same(l.screen, r.screen)) << r.mode;
        EXPECT_EQ(l.barShown, r.bar) << r.mode;
        EXPECT_EQ(l.sideBarShown, r.side) << r.mode;
        EXPECT_EQ(l.buttonsShown, r.buttons) << r.mode;
        // VideoRectOf must agree with the video rectangle LayoutOf gives for the same arguments.
        EXPECT_TRUE(Same(VideoRectOf(r.mode, r.nipLeft, r.trip, r.tsp, 100, 50), r.video)) << r.mode;
    }
}

TEST(TDmbScreenModes, PipPositionStaysOnTheScreenAndTheMap) {
    struct Row {
        int x, y;
        bool trip, tsp;
        int wantX, wantY;
    };
    // The window is 320 by 240 on 800 by 480, so x ends at 480 and y at 240. With trip alone y
    // starts at 40; with tsp as well it starts at 0 but ends at 200, so 210 becomes 200.
    const Row rows[] = {
        {100, 50, false, false, 100, 50},  {-30, -5, false, false, 0, 0},   {900, 700, false, false, 480, 240},
        {10, 20, true, false, 10, 40},     {10, 210, true, true, 10, 200},  {10, 190, true, true, 10, 190},
        {10, 20, true, true, 10, 20},
    };
    for (const Row& r : rows) {
        // Copies, because KeepPipOnScreen corrects the position through its pointers.
        int x = r.x, y = r.y;
        KeepPipOnScreen(&x, &y, r.trip, r.tsp);
        EXPECT_EQ(x, r.wantX) << r.x << "," << r.y;
        EXPECT_EQ(y, r.wantY) << r.x << "," << r.y;
    }
}

TEST(TDmbScreenModes, DragSnapsNearTheEdges) {
    struct Row {
        int edge;
        int want;
        bool anchorMoves;
    };
    // A 320-wide window on an 800-wide screen.
    const Row rows[] = {{10, 0, false}, {11, 11, true}, {470, 470, true}, {471, 480, false}, {-40, 0, false}};
    for (const Row& r : rows) {
        // Starts true so that the snapping rows prove SnapEdge clears it.
        bool moves = true;
        EXPECT_EQ(SnapEdge(r.edge, 320, 800, &moves), r.want) << r.edge;
        EXPECT_EQ(moves, r.anchorMoves) << r.edge;
    }
}

TEST(TDmbFrameValues, RegionStepsVolumeAndSoundEffect) {
    EXPECT_EQ(RegionText(0), "Total");
    EXPECT_EQ(RegionText(3), "Seoul-Gyeonggi Chungcheong");
    EXPECT_EQ(RegionText(64), "Jeju");
    // Seven bits, seven names, joined by single spaces with none at the end.
    EXPECT_EQ(RegionText(0x7F), "Seoul-Gyeonggi Chungcheong Gangwon Gyeongnam Gyeongbuk Jeolla Jeju");
    // Previous and next wrap; fewer than two channels play nothing.
    EXPECT_EQ(NextChannelRow(4, 5), 0);
    EXPECT_EQ(PrevChannelRow(0, 5), 4);
    EXPECT_EQ(NextChannelRow(1, 5), 2);
    EXPECT_EQ(NextChannelRow(0, 1), -1);
    EXPECT_EQ(PrevChannelRow(0, 0), -1);
    for (auto [in, out] : {std::pair{-3, 0}, {0, 0}, {17, 17}, {20, 20}, {127, 20}}) EXPECT_EQ(ClampLevel(in), out) << in;
    // Unlike the level, a preset out of range falls back to 0 rather than to the nearest end: 6
    // gives 0, not 5.
    for (auto [in, out] : {std::pair{0, 0}, {5, 5}, {6, 0}, {-1, 0}}) EXPECT_EQ(SoundEffectPreset(in), out) << in;
}

TEST(TDmbChannelOrder, EveryWholeRecordIsTaken) {
    // A band of 40 channels keeps its whole order (the reader has no 32-record limit).
    std::vector<CHANNELDATA> band(40);
    for (int i = 0; i < 40; ++i) {
        // Six channels share a frequency, so channel 39 is at 175280 + 6 * 1728 = 185648. Labels
        // repeat after 26, which leaves subChId as the field that tells every record apart.
        band[i].frequency = 175280u + static_cast<unsigned>(i / 6) * 1728u;
        band[i].subChId = static_cast<unsigned>(i);
        band[i].label[0] = static_cast<char16_t>(u'A' + i % 26);
    }
    std::vector<std::uint8_t> bytes(band.size() * sizeof(CHANNELDATA));
    std::memcpy(bytes.data(), band.data(), bytes.size());
    auto back = ParseChannelOrder(bytes.data(), bytes.size());
    ASSERT_EQ(back.size(), 40u);
    EXPECT_EQ(back[39].subChId, 39u);
    // Compares whole records, so fields the test left at zero must come back unchanged too.
    EXPECT_EQ(std::memcmp(back.data(), band.data(), bytes.size()), 0);
    // A trailing part shorter than a record is not a record; nothing at all is an empty order.
    bytes.resize(bytes.size() + 50);
    EXPECT_EQ(ParseChannelOrder(bytes.data(), bytes.size()).size(), 40u);
    EXPECT_TRUE(ParseChannelOrder(bytes.data(), 107).empty());
    // A null pointer is valid input when the length is zero.
    EXPECT_TRUE(ParseChannelOrder(nullptr, 0).empty());
}

// Camvista's rules as tables: video rectangles, the slider, stored values, the clock, focus moves.
#include <gtest/gtest.h>

#include "platform/windowing/winuser.h"
#include "players/camera/CamvistaLogic.h"

namespace {

struct RectCase {
    int mode, left, top, w, h;
    RECT want;
};

TEST(VideoRect, ViewsAndModes) {
    const RectCase cases[] = {
        // The normal view (14, 82, 772 x 319) and the full-screen view (800 x 480).
        {0, 14, 82, 772, 319, {187, 82, 611, 398}},
        {1, 14, 82, 772, 319, {116, 82, 680, 398}},
        {2, 14, 82, 772, 319, {14, 82, 786, 398}},
        {0, 0, 0, 800, 480, {80, 0, 720, 480}},
        {1, 0, 0, 800, 480, {0, 14, 800, 462}},
        {2, 0, 0, 800, 480, {0, 0, 800, 480}},
        // 16:9 letterboxing takes one line more than 400 x 9 / 16 = 225: 226, cut to 224, centred on 226.
        {1, 0, 0, 400, 300, {0, 37, 400, 261}},
        // Widths and heights are cut to multiples of 4.
        {2, 3, 5, 103, 67, {3, 5, 103, 69}},
        // An empty window gives an empty rectangle.
        {0, 0, 0, 0, 0, {0, 0, 0, 0}},
        {1, 10, 10, 0, 0, {10, 10, 10, 10}},
    };
    for (const RectCase& c : cases) {
        const RECT r = cam::VideoRectFor(c.mode, c.left, c.top, c.w, c.h);
        EXPECT_EQ(r.left, c.want.left) << c.mode << " " << c.w << "x" << c.h;
        EXPECT_EQ(r.top, c.want.top) << c.mode << " " << c.w << "x" << c.h;
        EXPECT_EQ(r.right, c.want.right) << c.mode << " " << c.w << "x" << c.h;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.mode << " " << c.w << "x" << c.h;
    }
}

TEST(Slider, LevelFromY) {
    const struct {
        int y, level;
    } cases[] = {{0, 7}, {22, 7}, {23, 7}, {68, 7}, {69, 6}, {115, 5}, {344, 1}, {345, 0}, {346, 0}, {400, 0}, {-5, 7}};
    for (const auto& c : cases) EXPECT_EQ(cam::LevelFromY(c.y), c.level) << c.y;
}

TEST(Slider, Geometry) {
    const cam::SliderGeometry top = cam::SliderFor(7);
    EXPECT_EQ(top.knobY, 23);
    EXPECT_EQ(top.barTop, 45);
    EXPECT_EQ(top.barTop + top.barHeight, 371);
    const cam::SliderGeometry bottom = cam::SliderFor(0);
    EXPECT_EQ(bottom.knobY, 345);
    EXPECT_EQ(bottom.barHeight, 4);
}

TEST(StoredValues, Clamps) {
    EXPECT_EQ(cam::ClampScreen(5), 1);
    EXPECT_EQ(cam::ClampScreen(2), 2);
    EXPECT_EQ(cam::ClampScreen(0), 0);
    // The volume's levels are 0-7: every stored value above the top is brought to it.
    const struct {
        DWORD stored;
        int level;
    } volumes[] = {{0, 0}, {5, 5}, {7, 7}, {8, 7}, {9, 7}, {0x7FFFFFFF, 7}, {0x80000000u, 7}, {static_cast<DWORD>(-1), 7}};
    for (const auto& v : volumes) EXPECT_EQ(cam::ClampVolume(v.stored), v.level) << v.stored;
}

TEST(Clock, Digits) {
    const struct {
        int hour, minute;
        bool pm;
        int d[4];
    } cases[] = {{0, 5, false, {1, 2, 0, 5}}, {12, 0, true, {1, 2, 0, 0}}, {9, 30, false, {0, 9, 3, 0}},
                 {13, 7, true, {0, 1, 0, 7}}, {23, 59, true, {1, 1, 5, 9}}, {11, 59, false, {1, 1, 5, 9}}};
    for (const auto& c : cases) {
        const cam::ClockFace f = cam::ClockFor(c.hour, c.minute);
        EXPECT_EQ(f.pm, c.pm) << c.hour;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(f.digits[i], c.d[i]) << c.hour << ":" << c.minute << " digit " << i;
    }
}

TEST(Focus, RowMovesInNormalView) {
    // index -> after LEFT, RIGHT, UP, DOWN
    const int want[5][4] = {{4, 1, 4, 1}, {0, 2, 0, 2}, {1, 3, 1, 4}, {2, 4, 1, 0}, {3, 0, 1, 0}};
    const UINT keys[4] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN};
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(cam::MoveRowFocus(i, keys[k]), want[i][k]) << i << " key " << keys[k];
    EXPECT_EQ(cam::MoveRowFocus(3, VK_RETURN), 3);
}

TEST(Focus, SliderEntryAndExit) {
    EXPECT_EQ(cam::MoveSliderItem(-1, -1), 2);  // up from none: mute
    EXPECT_EQ(cam::MoveSliderItem(-1, +1), 0);  // down from none: plus
    EXPECT_EQ(cam::MoveSliderItem(1, -1), 0);
    EXPECT_EQ(cam::MoveSliderItem(1, +1), 2);
    EXPECT_TRUE(cam::LeavesSlider(0, -1));
    EXPECT_TRUE(cam::LeavesSlider(2, +1));
    EXPECT_FALSE(cam::LeavesSlider(-1, -1));
    EXPECT_FALSE(cam::LeavesSlider(1, +1));
}

}  // namespace

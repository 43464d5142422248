// CULevelCtrl: the filled width in whole steps, and a control in a window stepping within its range
// and reporting every press, at the limits too.
#include <gtest/gtest.h>

#include <vector>

#include "platform/windowing/tests/support.h"
#include "setting/SettingDefs.h"
#include "setting/ULevelCtrl.h"

namespace {

// Checks the level control in two parts: first the pure width calculation, then a real control in
// a parent window. The parent records each change message, so the test can compare the sequence of
// presses with the reported levels. Presses at a limit must leave the level alone and still send a
// report.
TEST(LevelFill, WholeSteps) {
    struct Case {
        // The step is the whole-number quotient of width and maximum: 64 / 10 is 6, so level 10
        // fills 60 and leaves 4 pixels empty. A negative level fills nothing.
        int width, max, level, filled;
    } cases[] = {
        {60, 10, 0, 0}, {60, 10, 1, 6}, {60, 10, 5, 30}, {60, 10, 10, 60}, {64, 10, 1, 6},
        {64, 10, 10, 60}, {60, 20, 1, 3}, {60, 20, 20, 60}, {60, 20, 13, 39}, {60, 10, -3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LevelFillWidth(c.width, c.max, c.level), c.filled) << c.width << " " << c.max << " " << c.level;
}

class CLevelParent : public CWnd {
public:
    std::vector<std::pair<WPARAM, LPARAM>> reports;
    LRESULT WindowProc(UINT m, WPARAM wp, LPARAM lp) override {
        // Records the message, then still hands it to the base class.
        if (m == setting::WM_LEVELCTRL_CHANGED) reports.push_back({wp, lp});
        return CWnd::WindowProc(m, wp, lp);
    }
};

class LevelCtrl : public wmtest::ServerSuite {};

TEST_F(LevelCtrl, StepsWithinTheRangeAndReportsEachPress) {
    CLevelParent parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"level-parent", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr));
    CULevelCtrl level;
    LEVELCTRLINFO info{};
    info.pszBgImage = u"-+Btn_cen_bg.png";  // missing in this root: the numbers still draw
    info.pszBarImage = u"progress.png";
    info.rcCtrl = RECT{222, 188, 298, 270};
    // The bar is 290 - 230 = 60 pixels wide, so with a maximum of 10 each level fills 6.
    info.rcBar = RECT{230, 246, 290, 254};
    info.rcLevelText = RECT{229, 211, 257, 239};
    info.rcMaxText = RECT{257, 211, 293, 239};
    info.nMaxLevel = 10;
    info.nInitLevel = 9;
    level.SetLevelInfo(&info);
    ASSERT_TRUE(level.Create(WS_CHILD | WS_VISIBLE, &info.rcCtrl, &parent, 1049, nullptr));
    level.LevelUp();
    level.LevelUp();  // at the maximum: kept, reported again
    // Ten presses go from 10 to 0; the eleventh meets the lower limit.
    for (int i = 0; i < 11; ++i) level.LevelDown();
    EXPECT_EQ(level.GetLevel(), 0);
    // Two presses up and eleven down make 13 reports, and messages must be pumped until they have
    // arrived. Each carries the control's identifier, 1049, and the level.
    ASSERT_TRUE(wmtest::PumpUntil([&] { return parent.reports.size() == 13; }));
    EXPECT_EQ(parent.reports[0], std::make_pair(WPARAM{1049}, LPARAM{10}));
    EXPECT_EQ(parent.reports[1], std::make_pair(WPARAM{1049}, LPARAM{10}));
    EXPECT_EQ(parent.reports[11], std::make_pair(WPARAM{1049}, LPARAM{0}));
    EXPECT_EQ(parent.reports[12], std::make_pair(WPARAM{1049}, LPARAM{0}));
    EXPECT_EQ(level.m_nFilledWidth, 0);
    level.SetLevel(10, TRUE);
    EXPECT_EQ(level.m_nFilledWidth, 60);
    level.DestroyWindow();
    parent.DestroyWindow();
}

}  // namespace

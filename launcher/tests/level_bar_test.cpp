// The level bar: its fill widths, level clamping, the fill it composes at each level over its
// parent's background, and keys that reach both the bar and its owner.
#include <gtest/gtest.h>

#include "launcher/UBar.h"
#include "launcher/tests/screens_support.h"

namespace {

using screens::SurfaceAt;

// A window that counts the keys it is sent.
class KeyCounter : public CWnd {
public:
    int keyDowns = 0;
    LRESULT WindowProc(UINT m, WPARAM wp, LPARAM lp) override {
        if (m == WM_KEYDOWN) ++keyDowns;
        return CWnd::WindowProc(m, wp, lp);
    }
};

class CountingBar : public CUBar {
public:
    int keyDowns = 0;
    LRESULT WindowProc(UINT m, WPARAM wp, LPARAM lp) override {
        if (m == WM_KEYDOWN) ++keyDowns;
        return CUBar::WindowProc(m, wp, lp);
    }
};

TEST(LevelBar, FillWidthsAndClamping) {
    const int widths21[21] = {0, 3, 6, 9, 11, 15, 17, 20, 22, 25, 28, 31, 33, 36, 39, 42, 44, 47, 50, 53, 56};
    const int widths11[11] = {0, 6, 11, 17, 22, 28, 33, 39, 44, 50, 56};
    for (int i = 0; i < 21; ++i) EXPECT_EQ(CUBar::FillWidthTable(21)[i], widths21[i]) << i;
    for (int i = 0; i < 11; ++i) EXPECT_EQ(CUBar::FillWidthTable(11)[i], widths11[i]) << i;
    EXPECT_EQ(CUBar::FillWidthTable(7), nullptr);

    struct Case {
        int levels, set, expected;
    } cases[] = {{21, 25, 20}, {21, -3, 0}, {21, 20, 20}, {21, 7, 7}, {11, 11, 10}, {11, 10, 10}, {11, -1, 0}};
    for (const auto& c : cases) {
        CUBar bar;
        bar.SetLevelCount(c.levels);
        bar.SetLevel(c.set);
        EXPECT_EQ(bar.GetLevel(), c.expected) << c.levels << " levels, set " << c.set;
    }
    // Steps stop at the ends.
    CUBar bar;
    bar.SetLevelCount(11);
    bar.SetLevel(10);
    bar.StepUp();
    EXPECT_EQ(bar.GetLevel(), 10);
    bar.SetLevel(0);
    bar.StepDown();
    EXPECT_EQ(bar.GetLevel(), 0);
    bar.StepUp();
    EXPECT_EQ(bar.GetLevel(), 1);
}

class LevelBarWindow : public screens::Suite {};

TEST_F(LevelBarWindow, ComposesTheFillOfEachLevelOverTheParentsBackground) {
    KeyCounter parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"bar-parent", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr));
    CEDC back;
    ASSERT_TRUE(back.CreateEDC(nullptr, 800, 480, 16));
    back.FillSolidRect(RGB(161, 161, 161));
    const RECT rc{193, 362, 249, 370};
    CountingBar bar;
    ASSERT_TRUE(bar.Create(&rc, &parent, 5060, back.m_hDC, back.m_hDC, u"\\ResidentFlash\\Launcher\\Res\\M_Progressbar.png"));
    bar.SetLevelCount(21);
    bar.ShowWindow(SW_SHOW);
    const int w = 56, h = 8, mid = 4;
    // The picture: an empty track above, the full bar below, both drawn over the parent's grey.
    ASSERT_TRUE(bar.m_edcPicture.IsValid());
    EXPECT_NE(SurfaceAt(bar.m_edcPicture, 28, mid), SurfaceAt(bar.m_edcPicture, 28, h + mid));
    EXPECT_EQ(SurfaceAt(bar.m_edcBackground, 28, mid), screens::Rgb565(161, 161, 161));
    for (int level : {0, 1, 10, 19, 20}) {
        SCOPED_TRACE(level);
        bar.SetLevel(level);
        bar.Draw();
        const int fill = CUBar::FillWidthTable(21)[level];
        for (int x = 0; x < w; ++x) {
            const std::uint16_t expected = x < fill ? SurfaceAt(bar.m_edcPicture, x, h + mid) : SurfaceAt(bar.m_edcPicture, x, mid);
            ASSERT_EQ(SurfaceAt(bar.m_edcDisplay, x, mid), expected) << "x " << x;
        }
        // And on the screen, at the bar's place.
        ASSERT_TRUE(screens::Pump([&] {
            auto px = screens::Screen();
            return screens::At(px, rc.left + std::max(0, fill - 2), rc.top + mid) ==
                       SurfaceAt(bar.m_edcDisplay, std::max(0, fill - 2), mid) &&
                   screens::At(px, rc.left + std::min(w - 1, fill + 1), rc.top + mid) ==
                       SurfaceAt(bar.m_edcDisplay, std::min(w - 1, fill + 1), mid);
        }));
    }

    // A key while the bar has the focus reaches the bar and its owner.
    bar.SetFocus();
    screens::Key(VK_RIGHT);
    EXPECT_TRUE(screens::Pump([&] { return bar.keyDowns > 0 && parent.keyDowns > 0; }));
    bar.DestroyWindow();
    parent.DestroyWindow();
}

}  // namespace

// The home screen's volume window: one row or two at their places, the bar's fill and the number
// of each level, an unreadable level left blank, and three seconds from the last key.
#include <gtest/gtest.h>

#include "launcher/tests/screens_support.h"
#include "platform/core/clock.h"

namespace {

using screens::At;
using screens::SurfaceAt;

class VolumeWindow : public CLaunVolWnd {
public:
    using CLaunVolWnd::DrawRow;
};

class LauncherVolume : public screens::Suite {
protected:
    void SetUp() override {
        ASSERT_TRUE(frame.Open());
        ASSERT_TRUE(vol.Create(&frame));
        ASSERT_TRUE(vol.IsCreated());
    }
    void TearDown() override {
        vol.Close();
        screens::PumpFor(50);
    }
    // Pixels of the main surface's bar row (x 76-251 at y0 + 23) that show the full bar.
    int FullPixels(int y0) {
        int n = 0;
        for (int x = 0; x < 176; ++x) n += SurfaceAt(vol.m_edcMain, 76 + x, y0 + 23) == SurfaceAt(vol.m_edcBarFull, x, 2);
        return n;
    }
    bool ShowsBackgroundAt(const RECT& rc, const CEDC& clean) {
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x)
                if (SurfaceAt(vol.m_edcMain, x, y) != SurfaceAt(clean, x, y)) return false;
        return true;
    }
    RECT Placed() {
        RECT rc{};
        vol.GetWindowRect(&rc);
        return rc;
    }
    screens::TestFrame frame;
    VolumeWindow vol;
};

TEST_F(LauncherVolume, OneRowForTheOutputThatChangedWithItsFillAndNumber) {
    EXPECT_FALSE(vol.IsWindowVisible());
    EXPECT_EQ(vol.GetDlgCtrlID(), static_cast<int>(IDC_LAUN_VOLWND));
    EXPECT_FALSE(vol.m_edcMain.IsValid()) << "its pictures are drawn when it first shows, not at boot";
    for (int level : {0, 1, 7, 10, 15, 19, 20}) {
        SCOPED_TRACE(level);
        vol.ShowVolume(0, 3, level, TRUE);
        ASSERT_NE(SurfaceAt(vol.m_edcBarFull, 88, 2), SurfaceAt(vol.m_edcBarEmpty, 88, 2));
        EXPECT_TRUE(vol.IsWindowVisible());
        const RECT rc = Placed();
        EXPECT_EQ(rc.left, 251);
        EXPECT_EQ(rc.top, 215);
        EXPECT_EQ(rc.right, 549);
        EXPECT_EQ(rc.bottom, 264);
        const int fill = CLaunVolWnd::kFillWidths[level];
        EXPECT_EQ(FullPixels(0), fill);
        if (fill > 0) {
            EXPECT_EQ(SurfaceAt(vol.m_edcMain, 76 + fill - 1, 23), SurfaceAt(vol.m_edcBarFull, fill - 1, 2));
        }
        if (fill < 176) {
            EXPECT_EQ(SurfaceAt(vol.m_edcMain, 76 + fill, 23), SurfaceAt(vol.m_edcBarEmpty, fill, 2));
        }
        // The number is drawn in its place; the label is the speaker's.
        EXPECT_FALSE(ShowsBackgroundAt(vol.m_rcNumber1, vol.m_edcOneRowBg));
        const std::string digits = std::to_string(level);
        EXPECT_EQ(std::u16string(vol.m_szNumber), std::u16string(digits.begin(), digits.end()));
        EXPECT_EQ(SurfaceAt(vol.m_edcMain, 30, 25), SurfaceAt(vol.m_edcLabelSpeaker, 22, 11));
    }
    // On the screen at the window's place.
    std::vector<std::uint16_t> px;
    EXPECT_TRUE(screens::Pump([&] {
        px = screens::Screen();
        return screens::At(px, 251 + 76 + 100, 215 + 23) == SurfaceAt(vol.m_edcBarFull, 100, 2);
    }));
    screens::SaveScreenshot("volume_one_row");

    // The earphone's row, its level read when none is given (mark or level -1).
    vol.ShowVolume(1, -1, -1, TRUE);
    EXPECT_EQ(FullPixels(0), CLaunVolWnd::kFillWidths[frame.m_cFuncMgr.GetHeadsetVolume()]);
    EXPECT_EQ(SurfaceAt(vol.m_edcMain, 30, 25), SurfaceAt(vol.m_edcLabelEarphone, 22, 11));

    vol.ShowVolume(0, 0, 0, FALSE);
    EXPECT_FALSE(vol.IsWindowVisible());
}

TEST_F(LauncherVolume, TwoRowsWhenTheOutputsAreCoupledAndAnUnreadableRowStaysBlank) {
    vol.ShowVolume(2, -1, -1, TRUE);
    const RECT rc = Placed();
    EXPECT_EQ(rc.left, 251);
    EXPECT_EQ(rc.top, 191);
    EXPECT_EQ(rc.right, 549);
    EXPECT_EQ(rc.bottom, 289);
    EXPECT_EQ(FullPixels(0), CLaunVolWnd::kFillWidths[frame.m_cFuncMgr.GetSpeakerVolume()]);
    EXPECT_EQ(FullPixels(49), CLaunVolWnd::kFillWidths[frame.m_cFuncMgr.GetHeadsetVolume()]);
    EXPECT_EQ(SurfaceAt(vol.m_edcMain, 30, 49 + 25), SurfaceAt(vol.m_edcLabelEarphone, 22, 11));
    screens::PumpFor(200);
    screens::SaveScreenshot("volume_two_rows");

    // A level that cannot be read: the label only, no bar, no number.
    vol.m_edcMain.BitBlt(0, 0, 298, 98, &vol.m_edcTwoRowBg, 0, 0, SRCCOPY);
    vol.DrawRow(1, -1, 49);
    EXPECT_EQ(FullPixels(49), 0);
    EXPECT_TRUE(ShowsBackgroundAt(RECT{76, 49 + 21, 252, 49 + 27}, vol.m_edcTwoRowBg));  // not even the empty bar
    EXPECT_TRUE(ShowsBackgroundAt(vol.m_rcNumber2, vol.m_edcTwoRowBg));
    EXPECT_EQ(SurfaceAt(vol.m_edcMain, 30, 49 + 25), SurfaceAt(vol.m_edcLabelEarphone, 22, 11));
}

TEST_F(LauncherVolume, StaysThreeSecondsFromTheLastKey) {
    // Timers of three seconds beside the first and the last key time the window however late a
    // loaded machine runs them: when the first one runs, the window is still up; it goes with the
    // last one. The first is set before the window's own, so that it runs first when both are due.
    bool upAtFirst = false;
    screens::TimerBeside first(3000, [&] { upAtFirst = vol.IsWindowVisible() != FALSE; });
    vol.ShowVolume(0, 1, 5, TRUE);
    screens::PumpFor(1500);
    const DWORD last = ::GetTickCount();
    vol.ShowVolume(0, 1, 6, TRUE);
    screens::TimerBeside beside(3000);
    first.WaitFired();
    EXPECT_TRUE(upAtFirst);
    EXPECT_TRUE(screens::Pump([&] { return !vol.IsWindowVisible(); }));
    const DWORD hidden = ::GetTickCount();
    EXPECT_GE(hidden - last, 2900u);
    const DWORD due = beside.WaitFired();
    EXPECT_LT(static_cast<int>(hidden - due), 500) << "hidden after " << hidden - last << " ms, a 3-s timer ran after "
                                                   << due - last;
}

// The clock drawn by the home screen (a minute later, from its thread) stays under the volume
// window shown over it.
TEST_F(LauncherVolume, TheClockDrawsUnderTheVolumeWindow) {
    ASSERT_TRUE(frame.InitHomeScreen());
    vol.ShowVolume(2, -1, -1, TRUE);
    const RECT rc = Placed();
    ASSERT_GT(rc.right, rc.left);
    // A point of the window inside the clock's area.
    const int x = 400, y = rc.top + 10;
    ASSERT_TRUE(screens::Pump([&] { return At(screens::Screen(), x, y) == SurfaceAt(vol.m_edcMain, x - rc.left, y - rc.top); }));
    for (int minute : {7, 8, 9}) {
        frame.DrawClock(10, minute);
        // Composed once the server has the clock's drawing: the window's pixel, not the clock's.
        EXPECT_TRUE(screens::Pump([&] { return At(screens::Screen(), x, y) == SurfaceAt(vol.m_edcMain, x - rc.left, y - rc.top); }))
            << minute;
    }
}

}  // namespace

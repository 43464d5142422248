// The home screen: the clock's digits and needles by time, the network indicator's frame, and the
// screen drawn from the skin (focus frame, pressed frame, clock, sound indicator, the pulse and its
// thread), also without a background image.
#include <gtest/gtest.h>

#include <filesystem>

#include "launcher/HomeScreen.h"
#include "launcher/tests/screens_support.h"

namespace {

using screens::At;
using screens::SurfaceAt;

TEST(HomeClock, DigitsAmPmAndNeedlesByTime) {
    struct Case {
        int hour, minute;
        int h10, h1, m10, m1;
        bool pm;
        int minImage, minAngle, hourImage, hourAngle;
    } cases[] = {
        {0, 5, 1, 2, 0, 5, false, 5, 0, 0, 360},      // midnight shows 12 AM
        {0, 0, 1, 2, 0, 0, false, 0, 0, 0, 360},
        {12, 30, 1, 2, 3, 0, true, 0, 180, 2, 360},   // noon half past: 12 PM, hour image 2 unturned
        {12, 0, 1, 2, 0, 0, true, 0, 0, 0, 360},
        {13, 7, 0, 1, 0, 7, true, 7, 0, 5, 0},        // 1 PM
        {3, 0, 0, 3, 0, 0, false, 0, 0, 0, 90},
        {9, 15, 0, 9, 1, 5, false, 0, 90, 1, 270},
        {6, 45, 0, 6, 4, 5, false, 0, 270, 3, 180},
        {11, 14, 1, 1, 1, 4, false, 14, 0, 11, 270},  // minute 14: last image of the first quarter
        {23, 59, 1, 1, 5, 9, true, 14, 270, 14, 270}, // minute 59: image 14 turned 270 degrees
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute);
        const HomeClockFace f = ComputeHomeClockFace(c.hour, c.minute);
        EXPECT_EQ(f.hourDigits[0], c.h10);
        EXPECT_EQ(f.hourDigits[1], c.h1);
        EXPECT_EQ(f.minuteDigits[0], c.m10);
        EXPECT_EQ(f.minuteDigits[1], c.m1);
        EXPECT_EQ(f.pm, c.pm);
        EXPECT_EQ(f.minuteImage, c.minImage);
        EXPECT_EQ(f.minuteAngle, c.minAngle);
        EXPECT_EQ(f.hourImage, c.hourImage);
        EXPECT_EQ(f.hourAngle, c.hourAngle);
    }
}

TEST(HomeIndicators, NetworkFrameFromTheWiFiManagersValues) {
    struct Case {
        int execution, state, strength;
        HomeNetIndicator::Strip strip;
        int frame;
    } cases[] = {
        {1, 5, 0, HomeNetIndicator::WiFi, 1},      {1, 5, 5, HomeNetIndicator::WiFi, 6},
        {1, 4, 5, HomeNetIndicator::None, 0},      {1, 5, 6, HomeNetIndicator::None, 0},   // out of range
        {1, 5, -1, HomeNetIndicator::None, 0},     {2, 5, 0, HomeNetIndicator::Bluetooth, 1},
        {2, 0, 3, HomeNetIndicator::Bluetooth, 0}, {0, 5, 3, HomeNetIndicator::None, 0},
        {3, 5, 3, HomeNetIndicator::None, 0},
    };
    for (const auto& c : cases) {
        const HomeNetIndicator ind = ComputeNetIndicator(c.execution, c.state, c.strength);
        EXPECT_EQ(ind.strip, c.strip) << c.execution << "/" << c.state << "/" << c.strength;
        EXPECT_EQ(ind.frame, c.frame) << c.execution << "/" << c.state << "/" << c.strength;
    }
}

class HomeScreen : public screens::Suite {
protected:
    void SetUp() override { ASSERT_TRUE(frame.Open()); }

    // The pixels a strip's frame blended over the background gives at (x, y).
    void Expected(CEDC& e, int x, int y, const CEDC& strip, int frames, int index) {
        const int w = strip.Width(), h = strip.Height() / frames;
        e.CreateEDC(nullptr, w, h, 16);
        e.BitBlt(0, 0, w, h, &frame.m_edcBg, x, y, SRCCOPY);
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        ::AlphaBlend(e.m_hDC, 0, 0, w, h, strip.m_hDC, 0, index * h, w, h, blend);
    }
    // Whether the composition surface holds exactly that frame at (x, y).
    bool Shows(int x, int y, const CEDC& strip, int frames, int index) {
        CEDC e;
        Expected(e, x, y, strip, frames, index);
        for (int j = 0; j < e.Height(); ++j)
            for (int i = 0; i < e.Width(); ++i)
                if (SurfaceAt(frame.m_edcMain, x + i, y + j) != SurfaceAt(e, i, j)) return false;
        return true;
    }
    bool ShowsBackground(int x, int y) { return SurfaceAt(frame.m_edcMain, x, y) == SurfaceAt(frame.m_edcBg, x, y); }

    screens::TestFrame frame;
};

TEST_F(HomeScreen, DrawsFocusPressedClockAndIndicatorsFromTheSkin) {
    ASSERT_TRUE(frame.InitHomeScreen());
    ASSERT_NE(frame.m_pAniThread, nullptr);
    // Hold the drawing lock: the pulse waits, the frames below stay as drawn.
    ::EnterCriticalSection(&frame.m_csDraw);

    // The screen is the background where nothing else is drawn.
    auto px = screens::Screen();
    ASSERT_TRUE(screens::Pump([&] {
        px = screens::Screen();
        return At(px, 20, 460) == SurfaceAt(frame.m_edcBg, 20, 460) && At(px, 300, 300) == SurfaceAt(frame.m_edcBg, 300, 300);
    }));

    // The focus frame moves from icon 0 to icon n; the old icon is background again.
    const std::uint16_t orange = screens::Rgb565(0xFF, 0x6A, 0x1A);
    for (int n : {1, 4, 8, 0}) {
        SCOPED_TRACE(n);
        frame.m_nIdxBtnOld = frame.m_nIdxBtnSel;
        frame.m_nIdxBtnSel = n;
        const int old = frame.m_nIdxBtnOld;
        frame.UpdateBgMove(TRUE);
        const RECT& rc = kHomeIconRects[n];
        const RECT& orc = kHomeIconRects[old];
        const int mid = (rc.top + rc.bottom) / 2, omid = (orc.top + orc.bottom) / 2;
        EXPECT_EQ(SurfaceAt(frame.m_edcMain, rc.left + 2, mid), orange);
        EXPECT_EQ(SurfaceAt(frame.m_edcMain, rc.right - 3, mid), orange);
        if (old != n) {
            EXPECT_TRUE(ShowsBackground(orc.left + 2, omid));
        }
        EXPECT_TRUE(screens::Pump([&] {
            px = screens::Screen();
            return At(px, rc.left + 2, mid) == orange && (old == n || At(px, orc.left + 2, omid) == SurfaceAt(frame.m_edcBg, orc.left + 2, omid));
        }));
    }

    // The pressed frame covers the pressed icon; nothing is drawn while no icon is pressed.
    frame.m_nIdxBtnOld = 0;
    frame.m_nIdxBtnSel = 5;
    EXPECT_EQ(frame.DrawPressed(), 0);
    frame.m_bPressed = TRUE;
    EXPECT_EQ(frame.DrawPressed(), 1);
    const RECT& pr = kHomeIconRects[5];
    EXPECT_TRUE(Shows(pr.left, pr.top, frame.m_edcPressB, 1, 0));
    EXPECT_TRUE(ShowsBackground(kHomeIconRects[0].left + 2, 170));  // the old focus is gone
    EXPECT_EQ(frame.DrawFocusFrame(), 0);                            // no pulse while pressed
    frame.m_bPressed = FALSE;

    // The clock: digits and AM/PM chosen by the time, whole also where the hands pass over their
    // places (3:15 and 2:57 lay both hands across the digits).
    struct Time {
        int hour, minute;
    } times[] = {{12, 30}, {0, 45}, {19, 40}, {3, 15}, {14, 57}, {4, 20}};
    for (const Time& t : times) {
        SCOPED_TRACE(testing::Message() << t.hour << ":" << t.minute);
        frame.DrawClock(t.hour, t.minute);
        const HomeClockFace f = ComputeHomeClockFace(t.hour, t.minute);
        EXPECT_TRUE(Shows(414, 144, frame.m_edcClockHour, 10, f.hourDigits[0]));
        EXPECT_TRUE(Shows(444, 144, frame.m_edcClockHour, 10, f.hourDigits[1]));
        EXPECT_TRUE(Shows(414, 191, frame.m_edcClockMin, 10, f.minuteDigits[0]));
        EXPECT_TRUE(Shows(444, 191, frame.m_edcClockMin, 10, f.minuteDigits[1]));
        EXPECT_TRUE(Shows(444, 125, frame.m_edcAmPm, 2, f.pm ? 1 : 0));
        EXPECT_EQ(frame.m_nLastHour, t.hour);
        EXPECT_EQ(frame.m_nLastMinute, t.minute);
    }
    // The minute needle, turned by the quarter: up at :00, down at :30, left at :45.
    const POINT up{399, 112}, down{399, 232}, left{339, 172};
    struct Needle {
        int hour, minute;
        POINT drawn, clear1, clear2;
    } needles[] = {{0, 0, up, down, left}, {12, 30, down, up, left}, {0, 45, left, up, down}};
    for (const Needle& n : needles) {
        SCOPED_TRACE(testing::Message() << "needle " << n.hour << ":" << n.minute);
        frame.DrawClock(n.hour, n.minute);
        EXPECT_FALSE(ShowsBackground(n.drawn.x, n.drawn.y));
        EXPECT_TRUE(ShowsBackground(n.clear1.x, n.clear1.y));
        EXPECT_TRUE(ShowsBackground(n.clear2.x, n.clear2.y));
    }

    // The sound indicator follows the mute state.
    EXPECT_TRUE(Shows(733, 14, frame.m_edcSound, 2, 0));
    frame.m_mi.nSound = 1;
    frame.DrawSoundIndicator();
    EXPECT_TRUE(Shows(733, 14, frame.m_edcSound, 2, 1));
    frame.m_mi.nSound = 0;
    frame.DrawSoundIndicator();
    EXPECT_TRUE(Shows(733, 14, frame.m_edcSound, 2, 0));

    frame.m_nIdxBtnOld = frame.m_nIdxBtnSel;
    frame.m_nIdxBtnSel = 0;
    frame.UpdateBgMove(TRUE);
    frame.DrawClock(10, 8);
    frame.SetWaitCursor(0);
    screens::PumpFor(300);
    screens::SaveScreenshot("home");
    ::LeaveCriticalSection(&frame.m_csDraw);
}

TEST_F(HomeScreen, NetworkIndicatorFromTheWiFiManagersValues) {
    ASSERT_TRUE(frame.InitHomeScreen());
    ::EnterCriticalSection(&frame.m_csDraw);
    auto set = [](DWORD execution, DWORD state, DWORD strength) {
        CLaunFunction::SetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeyWiFi, u"Execution", execution, TRUE);
        CLaunFunction::SetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeyWiFi, u"State", state, TRUE);
        CLaunFunction::SetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeyWiFi, u"Strength", strength, TRUE);
    };
    set(1, 5, 3);
    frame.DrawWiFiIndicator();
    EXPECT_TRUE(Shows(674, 14, frame.m_edcWiFi, 7, 4));
    set(2, 5, 0);
    frame.DrawWiFiIndicator();
    EXPECT_TRUE(Shows(674, 14, frame.m_edcBluetooth, 2, 1));
    set(2, 1, 0);
    frame.DrawWiFiIndicator();
    EXPECT_TRUE(Shows(674, 14, frame.m_edcBluetooth, 2, 0));
    set(1, 4, 3);  // Wi-Fi not connected: nothing
    frame.DrawWiFiIndicator();
    for (int y = 14; y < 40; ++y)
        for (int x = 674; x < 728; ++x) ASSERT_TRUE(ShowsBackground(x, y)) << x << "," << y;
    set(1, 5, 5);
    frame.DrawWiFiIndicator();
    EXPECT_TRUE(Shows(674, 14, frame.m_edcWiFi, 7, 6));
    ::LeaveCriticalSection(&frame.m_csDraw);
}

// A Bluetooth network manager writes the values without a broadcast: the pulse alone brings each
// change onto the screen, although it copies the indicator to the window only when it changed.
TEST_F(HomeScreen, PulseBringsAnUnannouncedNetworkChangeOntoTheScreen) {
    auto set = [](DWORD execution, DWORD state) {
        CLaunFunction::SetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeyWiFi, u"Execution", execution, TRUE);
        CLaunFunction::SetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeyWiFi, u"State", state, TRUE);
    };
    set(0, 0);
    ASSERT_TRUE(frame.InitHomeScreen());
    // The screen holds that frame of the strip at the indicator's place.
    auto onScreen = [&](const CEDC& strip, int frames, int index) {
        CEDC e;
        Expected(e, 674, 14, strip, frames, index);
        const auto px = screens::Screen();
        for (int j = 0; j < e.Height(); ++j)
            for (int i = 0; i < e.Width(); ++i)
                if (At(px, 674 + i, 14 + j) != SurfaceAt(e, i, j)) return false;
        return true;
    };
    const struct {
        DWORD execution, state;
        int frame;
    } steps[] = {{2, 5, 1}, {2, 1, 0}, {2, 5, 1}};
    for (const auto& st : steps) {
        SCOPED_TRACE(testing::Message() << st.execution << "/" << st.state);
        set(st.execution, st.state);
        EXPECT_TRUE(screens::Pump([&] { return onScreen(frame.m_edcBluetooth, 2, st.frame); }));
    }
    set(0, 0);
}

// The pulse's second step at the same strength draws nothing, but a step after anything else drew
// over the icon (the pressed frame, a focus move) draws again.
TEST_F(HomeScreen, PulseRepeatsNoStepButRedrawsOverThePressedFrame) {
    ASSERT_TRUE(frame.InitHomeScreen());
    ::EnterCriticalSection(&frame.m_csDraw);  // the pulse thread waits; the steps below are the test's
    const std::uint16_t orange = screens::Rgb565(0xFF, 0x6A, 0x1A);
    const RECT& rc = kHomeIconRects[0];
    const int x = rc.left + 2, y = (rc.top + rc.bottom) / 2;
    frame.m_nIdxBtnSel = 0;
    frame.m_nAniStep = 5;  // full strength
    EXPECT_EQ(frame.DrawFocusFrame(), 1);
    EXPECT_EQ(SurfaceAt(frame.m_edcMain, x, y), orange);
    EXPECT_TRUE(frame.m_bAniPause.load());  // the pause follows the first step of full strength
    frame.m_bPressed = TRUE;
    frame.m_nIdxBtnOld = 0;
    EXPECT_EQ(frame.DrawPressed(), 1);
    const std::uint16_t pressed = SurfaceAt(frame.m_edcMain, x, y);
    ASSERT_NE(pressed, orange);
    frame.m_bPressed = FALSE;
    EXPECT_EQ(frame.DrawFocusFrame(), 1);  // step 6: full strength again, over the pressed frame
    EXPECT_EQ(SurfaceAt(frame.m_edcMain, x, y), orange);
    EXPECT_EQ(frame.m_nAniStep, 7);
    EXPECT_TRUE(screens::Pump([&] { return At(screens::Screen(), x, y) == orange; }));
    // The end of the pulse and the start of the next: two steps without the frame, both counted.
    frame.m_nAniStep = 11;
    EXPECT_EQ(frame.DrawFocusFrame(), 1);
    EXPECT_TRUE(ShowsBackground(x, y));
    EXPECT_EQ(frame.DrawFocusFrame(), 1);
    EXPECT_EQ(frame.m_nAniStep, 1);
    EXPECT_TRUE(ShowsBackground(x, y));
    ::LeaveCriticalSection(&frame.m_csDraw);
}

TEST_F(HomeScreen, PulseRunsWhileTheLauncherIsActiveAndEndsWithTheRelease) {
    ASSERT_TRUE(frame.InitHomeScreen());
    // The pulse steps on by itself, one step at a time.
    const int first = frame.m_nAniStep;
    EXPECT_TRUE(screens::Pump([&] { return frame.m_nAniStep != first; }, 3000));
    // The pause comes after the step that shows the full frame.
    EXPECT_TRUE(screens::Pump([&] { return frame.m_bAniPause.load() == TRUE; }, 5000));
    // Another program in front: the pulse stops.
    ::ResetEvent(frame.m_hLauncherActive);
    screens::PumpFor(1500);
    const int stopped = frame.m_nAniStep;
    screens::PumpFor(600);
    EXPECT_EQ(frame.m_nAniStep, stopped);
    // Pressed: no step either, even with the launcher active.
    frame.m_bPressed = TRUE;
    ::SetEvent(frame.m_hLauncherActive);
    screens::PumpFor(600);
    EXPECT_EQ(frame.m_nAniStep, stopped);
    frame.m_bPressed = FALSE;
    // Closing while another program is in front still ends the thread.
    ::ResetEvent(frame.m_hLauncherActive);
    frame.ReleaseObjects();
    EXPECT_EQ(frame.m_pAniThread, nullptr);
    EXPECT_EQ(frame.m_hLauncherActive, nullptr);
    EXPECT_FALSE(frame.m_edcMain.IsValid());
}

TEST_F(HomeScreen, WaitCursorIsTheSystemsWithoutTheCursorLibrary) {
    EXPECT_EQ(frame.SetWaitCursor(2), 0);
    EXPECT_EQ(frame.SetWaitCursor(1), 1);
    EXPECT_EQ(frame.m_hSpinres, nullptr);
    EXPECT_EQ(frame.m_hWaitCursor, ::LoadCursorW(nullptr, IDC_WAIT));
    EXPECT_TRUE(frame.m_bWaitCursorShown);
    EXPECT_EQ(frame.SetWaitCursor(0), 1);
    EXPECT_FALSE(frame.m_bWaitCursorShown);
}

TEST_F(HomeScreen, WithoutTheBackgroundImageTheLocksEventAndThreadStillExist) {
    const std::string bg = skin::HostPath(wce::DeviceRoot(), "\\ResidentFlash\\Launcher\\MainRes\\main_bg.png");
    const std::string aside = bg + ".aside";
    std::filesystem::rename(bg, aside);
    const BOOL loaded = frame.InitHomeScreen();
    std::filesystem::rename(aside, bg);
    EXPECT_FALSE(loaded);
    ASSERT_NE(frame.m_hLauncherActive, nullptr);
    ASSERT_NE(frame.m_pAniThread, nullptr);
    EXPECT_EQ(::WaitForSingleObject(frame.m_hLauncherActive, 0), WAIT_OBJECT_0);
    // What input does with the drawing lock works: a focus move and a press.
    ::EnterCriticalSection(&frame.m_csDraw);
    frame.m_nIdxBtnOld = 0;
    frame.m_nIdxBtnSel = 3;
    frame.UpdateBgMove(TRUE);
    EXPECT_EQ(SurfaceAt(frame.m_edcMain, kHomeIconRects[3].left + 2, 370), screens::Rgb565(0xFF, 0x6A, 0x1A));
    ::LeaveCriticalSection(&frame.m_csDraw);
    const int step = frame.m_nAniStep;
    EXPECT_TRUE(screens::Pump([&] { return frame.m_nAniStep != step; }, 3000));
    frame.ReleaseObjects();
    EXPECT_EQ(frame.m_pAniThread, nullptr);
}

}  // namespace

// The status strip in both layouts: the clock's 12-hour frames, the mute marks, the owner's
// background under it, missing images, the clock timer and releasing the strip.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/ui/UIndicator.h"
#include "platform/core/clock.h"
#include "platform/core/devroot.h"
#include "platform/core/utf.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "skin/canvas.h"
#include "skin/catalogue.h"

namespace {

using wmtest::Pump;
using wmtest::PumpUntil;

// Fixture images: every frame one opaque colour that RGB565 keeps exactly.
skin::Rgba Digit(int k) { return {static_cast<uint8_t>((k + 1) * 16), 200, 0, 255}; }
// Red and blue are multiples of 8 and green a multiple of 4, so the cut to RGB565 drops only zero
// bits.
const skin::Rgba kAm{0, 0, 248, 255}, kPm{248, 0, 248, 255};
const skin::Rgba kSpeaker[2] = {{0, 252, 0, 255}, {248, 252, 0, 255}};
const skin::Rgba kOnOff[2] = {{0, 252, 248, 255}, {248, 128, 0, 255}};
const skin::Rgba kLine{248, 248, 248, 255};
constexpr int kSpeakerOpaque = 12;  // columns of the loudspeaker icon that are opaque; the rest is clear

// Keeps the top 5, 6 and 5 bits. For {248, 128, 0} that is 31, 32 and 0, packed as 0xFC00.
uint16_t To565(skin::Rgba c) { return static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3)); }
// The owner's background: a different colour in every column.
COLORREF BackAt(int x) { return RGB((x * 8) & 0xF8, 0x80, ((x / 32) * 8) & 0xF8); }
uint16_t Back565(int x) {
    // Red runs through its 32 steps every 32 columns and blue moves one step per run, so colours
    // repeat only after 1024 columns, more than the 800 in use. Column 40 has red 64, green 128
    // and blue 8, which is 0x4401.
    COLORREF c = BackAt(x);
    return To565({GetRValue(c), GetGValue(c), GetBValue(c), 255});
}

void WriteFrames(const std::string& folder, const char* name, int w, int frameH, const std::vector<skin::Rgba>& frames,
                 int opaqueCols = -1) {
    // Frames are stacked downwards in one image, with frame f starting at row f * frameH. Eleven
    // digits 30 rows high make 330 rows, and frame 10 covers rows 300 to 329. A negative
    // opaqueCols makes the full width opaque.
    skin::Canvas c(w, frameH * static_cast<int>(frames.size()));
    for (size_t f = 0; f < frames.size(); ++f)
        for (int y = 0; y < frameH; ++y)
            for (int x = 0; x < w; ++x)
                c.Put(x, static_cast<int>(f) * frameH + y,
                      opaqueCols < 0 || x < opaqueCols ? frames[f] : skin::Rgba{0, 0, 0, 0});
    std::string host = skin::HostPath(wce::DeviceRoot(), folder + "\\" + name);
    // The folders are created first so that the image has somewhere to be written.
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    ASSERT_TRUE(skin::WritePng(c, host));
}

void InstallImages(const std::string& folder, bool digits) {
    std::vector<skin::Rgba> d;
    // Frames 0 to 9 are the digits and frame 10 is the colon, the numbering that Shown uses.
    for (int k = 0; k < 11; ++k) d.push_back(Digit(k));
    // Without digits only this image is left out; the others are still written, so the rest of the
    // strip can be tested without a clock.
    if (digits) WriteFrames(folder, "indi_time_number.png", 16, 30, d);
    WriteFrames(folder, "indi_am_pm.png", 26, 30, {kAm, kPm});
    WriteFrames(folder, "indi_sound_icon.png", 23, 30, {kSpeaker[0], kSpeaker[1]}, kSpeakerOpaque);
    WriteFrames(folder, "indi_sound_onoff.png", 26, 30, {kOnOff[0], kOnOff[1]});
    WriteFrames(folder, "indi_divisionline.png", 2, 30, {kLine});
}

// A copy of the settings layout that differs only in its image folder, so the positions remain
// those of the settings strip.
const INDICATORLAYOUT kNoDigits = [] {
    INDICATORLAYOUT l = kIndicatorLayoutSetting;
    l.pszFolder = u"\\ResidentFlash\\NoDigits";
    return l;
}();

struct Build {
    const char* name;
    const INDICATORLAYOUT* layout;
    RECT rc;
};
// The strips are 171 and 244 pixels wide. Neither starts at column 0, so a background taken from
// the wrong owner column shows as a wrong colour.
const Build kBuilds[] = {
    {"Wi-Fi manager", &kIndicatorLayoutWifi, {537, 0, 708, 30}},
    {"settings", &kIndicatorLayoutSetting, {494, 0, 738, 30}},
};

uint16_t Px(const CEDC& s, int x, int y) {
    const BITMAP& bm = s.m_pEDC->m_bm;
    // Rows are stored bottom-up, so y = 0 is the last row in memory. The cast below reads two
    // bytes per pixel and is valid only for 16-bit surfaces.
    auto* row = static_cast<const uint8_t*>(s.GetBits()) + (bm.bmHeight - 1 - y) * bm.bmWidthBytes;
    return reinterpret_cast<const uint16_t*>(row)[x];
}

// What the strip shows: the clock as frame indices, AM/PM, and the mute frame of the sound marks.
struct Shown {
    // Hour tens, hour units, colon, minute tens and minute units. The third entry is therefore 10
    // throughout.
    int frames[5];
    bool pm;
    int soundFrame;
};

::testing::AssertionResult StripShows(const CUIndicator& ind, const Shown& want) {
    // Checks the canvas, not the screen, and stops at the first wrong pixel with its name and
    // position. The result can also be expected to fail, as the test with missing digits does.
    const INDICATORLAYOUT& L = *ind.m_pLayout;
    const CEDC& c = ind.m_edcCanvas;
    if (!c.IsValid()) return ::testing::AssertionFailure() << "no canvas";
    // Columns are relative to the strip. The loudspeaker is probed at 4, inside its 12 opaque
    // columns, and at 18, in the clear part where the owner's background must show. The background
    // is looked up at rc.left + x, because it is laid out in the owner's coordinates.
    struct Probe {
        const char* what;
        int x;
        uint16_t colour;
    } probes[] = {
        {"hour tens", L.xClock[0] + 4, To565(Digit(want.frames[0]))},
        {"hour units", L.xClock[1] + 4, To565(Digit(want.frames[1]))},
        {"colon", L.xClock[2] + 4, To565(Digit(want.frames[2]))},
        {"minute tens", L.xClock[3] + 4, To565(Digit(want.frames[3]))},
        {"minute units", L.xClock[4] + 4, To565(Digit(want.frames[4]))},
        {"am/pm", L.xAmPm + 20, To565(want.pm ? kPm : kAm)},
        {"loudspeaker", L.xSpeaker + 4, To565(kSpeaker[want.soundFrame])},
        {"loudspeaker's clear part", L.xSpeaker + 18, Back565(ind.m_info.rc.left + L.xSpeaker + 18)},
        {"sound mark", L.xSoundOnOff + 20, To565(kOnOff[want.soundFrame])},
        {"division line", L.xDivision + 1, To565(kLine)},
        {"gap before the line", L.xDivision - 2, Back565(ind.m_info.rc.left + L.xDivision - 2)},
    };
    for (const auto& p : probes)
        for (int y : {0, 14, 29})
            if (Px(c, p.x, y) != p.colour)
                return ::testing::AssertionFailure() << p.what << " at " << p.x << "," << y << ": " << std::hex
                                                     << Px(c, p.x, y) << " != " << p.colour;
    return ::testing::AssertionSuccess();
}

class Indicator : public wmtest::ServerSuite {
protected:
    // Static functions are hidden, not overridden, so the base version has to be called here by
    // name. It runs before the images are written.
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        InstallImages("\\ResidentFlash\\Common", true);
        InstallImages("\\ResidentFlash\\NETWISP\\Res", true);
        InstallImages("\\ResidentFlash\\NoDigits", false);
    }
    void SetUp() override {
        ASSERT_TRUE(demo.CreateEx(0, nullptr, u"indicator-demo", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr,
                                  nullptr));
        ASSERT_TRUE(back.CreateEDC(nullptr, 800, 480, 16));
        for (int x = 0; x < 800; ++x) {
            RECT col{x, 0, x + 1, 480};
            back.FillSolidRect(&col, BackAt(x));
        }
    }
    // The strips are locals of the test bodies and are destroyed before this runs, so the parent
    // window outlives them.
    void TearDown() override { demo.DestroyWindow(); }
    // Writes the time into the strip's own state and draws at once, so tests need no timer. A
    // later clock tick replaces these values with the device's time.
    void SetTime(CUIndicator& ind, int hour, int minute) {
        ind.m_info.st.wHour = static_cast<WORD>(hour);
        ind.m_info.st.wMinute = static_cast<WORD>(minute);
        ind.DrawIndicator();
    }
    // The window shows the canvas (sampled across the strip).
    bool ScreenShowsCanvas(const CUIndicator& ind) {
        // Polls because the canvas may be drawn before the window's pixels reach the screen.
        return wmtest::WaitUntil([&] {
            std::vector<uint16_t> px;
            // The size is checked before indexing, since the loop below addresses the screen as
            // rows of 800 pixels.
            if (!wce::wm::ReadScreen(false, &px) || px.size() < 800 * 480) return false;
            for (int x = 0; x < ind.m_edcCanvas.Width(); x += 3)
                for (int y : {1, 15, 28})
                    if (px[(ind.m_info.rc.top + y) * 800 + ind.m_info.rc.left + x] != Px(ind.m_edcCanvas, x, y))
                        return false;
            return true;
        });
    }
    CWnd demo;
    // The strip stores this surface's device context handle, so the surface must stay alive while
    // a strip draws from it.
    CEDC back;
};

TEST_F(Indicator, ClockShowsTwelveHourTimeInBothLayouts) {
    // Hour 0 shows as 12, hours 1 to 12 as they are and later ones less 12, so 23:45 gives 11:45
    // with PM. The PM mark starts at hour 12.
    struct Case {
        int hour, minute;
        Shown want;
    } cases[] = {
        {0, 0, {{1, 2, 10, 0, 0}, false, 0}},    // midnight: 12 AM
        {11, 59, {{1, 1, 10, 5, 9}, false, 0}},
        {12, 30, {{1, 2, 10, 3, 0}, true, 0}},   // noon: 12 PM
        {13, 5, {{0, 1, 10, 0, 5}, true, 0}},    // the hour's tens always drawn
        {9, 7, {{0, 9, 10, 0, 7}, false, 0}},
        {23, 45, {{1, 1, 10, 4, 5}, true, 0}},
    };
    for (const Build& b : kBuilds) {
        SCOPED_TRACE(b.name);
        CUIndicator ind(b.layout);
        ASSERT_TRUE(ind.Create(WS_CHILD | WS_VISIBLE, &b.rc, &demo, 1113, back.m_hDC));
        EXPECT_EQ(ind.m_edcCanvas.Width(), b.rc.right - b.rc.left);
        EXPECT_EQ(ind.m_edcCanvas.BitsPixel(), 16);
        // The image file has 330 rows, so a height of 30 shows that the frames were split and not
        // kept as one tall surface.
        EXPECT_EQ(ind.m_edcTime.Height(), 30);  // one frame of the digits
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute);
            SetTime(ind, c.hour, c.minute);
            EXPECT_TRUE(StripShows(ind, c.want));
        }
        EXPECT_TRUE(ScreenShowsCanvas(ind));
    }
}

TEST_F(Indicator, MuteSelectsTheLowerFramesAtOnce) {
    CUIndicator ind;
    RECT rc{494, 0, 738, 30};
    ASSERT_TRUE(ind.Create(WS_CHILD | WS_VISIBLE, &rc, &demo, 1113, back.m_hDC));
    // Any value other than 0 counts as muted, including 7 and -1, and selects frame 1. Going back
    // to 0 between them shows that the state switches both ways.
    struct Case {
        int mute, frame;
    } cases[] = {{1, 1}, {0, 0}, {7, 1}, {-1, 1}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mute);
        ind.SetMute(c.mute);  // no message is pumped: the change shows without waiting for the clock
        SetTime(ind, 10, 0);
        EXPECT_TRUE(StripShows(ind, {{1, 0, 10, 0, 0}, false, c.frame}));
        EXPECT_TRUE(ScreenShowsCanvas(ind));
    }
}

TEST_F(Indicator, TimerFollowsTheDeviceClock) {
    SYSTEMTIME st{};
    st.wYear = 2024;
    st.wMonth = 3;
    st.wDay = 14;
    st.wHour = 13;
    st.wMinute = 5;
    // The device clock is set before Create because the strip must show this time right after it
    // is created, before any message is pumped.
    ASSERT_TRUE(::SetLocalTime(&st));
    CUIndicator ind;
    RECT rc{494, 0, 738, 30};
    ASSERT_TRUE(ind.Create(WS_CHILD | WS_VISIBLE, &rc, &demo, 1113, back.m_hDC));
    EXPECT_TRUE(StripShows(ind, {{0, 1, 10, 0, 5}, true, 0}));
    // A time other than the device's is put in, so the return of hour 13 can only come from the
    // timer.
    SetTime(ind, 4, 44);
    EXPECT_TRUE(StripShows(ind, {{0, 4, 10, 4, 4}, false, 0}));
    // The clock timer reads the device's time again.
    EXPECT_TRUE(PumpUntil([&] { return ind.m_info.st.wHour == 13; }, 5000));
    EXPECT_TRUE(StripShows(ind, {{0, 1, 10, 0, 5}, true, 0}));

    // Released: the timer stops and the strip draws nothing.
    ind.ReleaseIndicator();
    EXPECT_FALSE(ind.m_edcCanvas.IsValid());
    EXPECT_FALSE(ind.m_edcTime.IsValid());
    // A timer still running would set the hour back to 13 during the pumping below. The Invalidate
    // also asks for a paint while the strip has no canvas.
    ind.m_info.st.wHour = 4;
    ind.Invalidate(FALSE);
    Pump(1500);
    EXPECT_EQ(ind.m_info.st.wHour, 4);
}

TEST_F(Indicator, MissingDigitsLeaveTheRestOfTheStrip) {
    CUIndicator ind(&kNoDigits);
    RECT rc{494, 0, 738, 30};
    ASSERT_TRUE(ind.Create(WS_CHILD | WS_VISIBLE, &rc, &demo, 1113, back.m_hDC));
    EXPECT_FALSE(ind.m_edcTime.IsValid());
    SetTime(ind, 15, 0);
    ::testing::AssertionResult r = StripShows(ind, {{0, 3, 10, 0, 0}, true, 0});
    // The hour tens are probed first and have no image, so the combined check must fail; the parts
    // are then checked one by one.
    EXPECT_FALSE(r);  // no clock
    for (int i = 0; i < 5; ++i) {
        int x = kNoDigits.xClock[i] + 4;
        // Where a digit would be, the owner's background shows through. The 494 is the left edge
        // of the strip and turns x into an owner column.
        EXPECT_EQ(Px(ind.m_edcCanvas, x, 10), Back565(494 + x)) << i;
    }
    EXPECT_EQ(Px(ind.m_edcCanvas, kNoDigits.xAmPm + 20, 10), To565(kPm));
    EXPECT_EQ(Px(ind.m_edcCanvas, kNoDigits.xSpeaker + 4, 10), To565(kSpeaker[0]));
    EXPECT_EQ(Px(ind.m_edcCanvas, kNoDigits.xDivision + 1, 10), To565(kLine));
}

TEST_F(Indicator, NullBackgroundKeepsTheOneStoredBefore) {
    CUIndicator ind;
    RECT rc{494, 0, 738, 30};
    ASSERT_TRUE(ind.Create(WS_CHILD | WS_VISIBLE, &rc, &demo, 1113, back.m_hDC));
    // Only the window goes; the object keeps its stored background handle, which the next Create
    // relies on.
    ASSERT_TRUE(ind.DestroyWindow());
    // The background has the same colours in every row, so moving the strip down by 100 does not
    // change the expected pixels.
    RECT moved{494, 100, 738, 130};
    ASSERT_TRUE(ind.Create(WS_CHILD | WS_VISIBLE, &moved, &demo, 1113, nullptr));
    EXPECT_EQ(ind.m_hBackDC, back.m_hDC);
    SetTime(ind, 8, 20);
    EXPECT_TRUE(StripShows(ind, {{0, 8, 10, 2, 0}, false, 0}));
    EXPECT_TRUE(ScreenShowsCanvas(ind));
    // The rectangle is required: a null one makes Create fail.
    EXPECT_FALSE(ind.Create(WS_CHILD, nullptr, &demo, 1114, nullptr));
}

}  // namespace

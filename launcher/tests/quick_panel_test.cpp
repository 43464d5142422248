// The quick panel: its layout and the three brightness layouts on the screen, the clock and sound
// indicator of its top bar, the program buttons by the programs' state, the arrow keys with the
// jumps into the brightness column, the level buttons, closing and hiding.
#include <gtest/gtest.h>

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "launcher/tests/screens_support.h"

namespace {

using screens::At;
using screens::SurfaceAt;

// Control ids by button index. The ids do not simply count up: index 14 is 5030, while 5010 + 14 =
// 5024 belongs to index 15. Code that needs an id must go through this table.
constexpr UINT kIds[MBTN_COUNT] = {5010, 5011, 5012, 5013, 5014, 5015, 5016, 5017, 5018, 5019, 5020, 5021, 5022,
                                   5023, 5030, 5024, 5025, 5026, 5027, 5028, 5029, 5031, 5032, 5033, 5034};

// Glyphs 0 to 9 are the digits and 10 is the colon. Hour 0 becomes 12 AM, 12 stays 12 PM, 13
// becomes 01 PM, and hours below ten keep their leading zero: 9:30 gives 0, 9, 10, 3, 0.
TEST(QuickPanelClock, TwelveHourGlyphs) {
    struct Case {
        int hour, minute;
        int glyphs[5];
        BOOL pm;
    } cases[] = {
        {0, 5, {1, 2, 10, 0, 5}, FALSE},  {12, 0, {1, 2, 10, 0, 0}, TRUE}, {13, 7, {0, 1, 10, 0, 7}, TRUE},
        {11, 59, {1, 1, 10, 5, 9}, FALSE}, {23, 41, {1, 1, 10, 4, 1}, TRUE}, {9, 30, {0, 9, 10, 3, 0}, FALSE},
    };
    for (const auto& c : cases) {
        int g[5];
        // Neither TRUE nor FALSE, so a call that leaves the flag unset fails in each case.
        BOOL pm = -1;
        CMultiWnd::ClockGlyphs(c.hour, c.minute, g, &pm);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(g[i], c.glyphs[i]) << c.hour << ":" << c.minute << " glyph " << i;
        EXPECT_EQ(pm, c.pm) << c.hour << ":" << c.minute;
    }
    // Buttons 0 and 10, close and mute, stand for no program.
    EXPECT_EQ(CMultiWnd::GetProgramIndex(0), -1);
    EXPECT_EQ(CMultiWnd::GetProgramIndex(10), -1);
    // Program table rows for buttons 1 to 9. From button 4 on the two orders part: button 4 is row
    // 5, button 6 is row 10, button 9 is row 14.
    const int rows[9] = {0, 1, 2, 5, 6, 10, 8, 7, 14};
    for (int b = 1; b <= 9; ++b) EXPECT_EQ(CMultiWnd::GetProgramIndex(b), rows[b - 1]) << b;
}

// Makes a real panel on a test frame but leaves it hidden. Tests that read pixels from the screen,
// or depend on which window is in front, call Show first; the others work on the hidden panel's
// state.
class QuickPanel : public screens::Suite {
protected:
    void SetUp() override {
        ASSERT_TRUE(frame.Open());
        // All programs start out as startable and not running, so a test sets just the entries it
        // is about, and the programs of the machine play no part.
        for (auto& p : frame.m_cFuncMgr.m_Programs) {
            p.bCanStart = TRUE;
            p.bRunning = FALSE;
        }
        ASSERT_TRUE(panel().Create(&frame));
        ASSERT_TRUE(panel().IsCreated());
    }
    void TearDown() override {
        panel().ClosePanel();
        // Lets messages that are still queued be handled while the frame exists.
        screens::PumpFor(50);
    }
    CMultiWnd& panel() { return frame.m_cMultiWnd; }
    // Brings the panel into a known state, 22:08 on the clock and no hide timer running, then
    // shows it and pumps long enough for painting. The ASSERT in here leaves this helper only; the
    // calling test goes on after a failure.
    void Show() {
        frame.m_mi.time.wHour = 22;
        frame.m_mi.time.wMinute = 8;
        panel().DrawClock();
        panel().StopHideTimer();
        ASSERT_TRUE(panel().UpdateProgramButtons());
        panel().RefreshAll();
        panel().ShowWindow(SW_SHOW);
        panel().SetForegroundWindow();
        screens::PumpFor(150);
    }
    // Shown by its own style (whether the panel itself is shown or not).
    bool Visible(int index) { return (::GetWindowLongW(panel().m_pBtn[index].m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0; }
    bool BarVisible(int bar) {
        // Bars 0 and 1 are the volume bars, and the brightness bars follow from 2, so bar 4 is
        // m_barBright[2].
        CUBar* b = bar < 2 ? &panel().m_barVolume[bar] : &panel().m_barBright[bar - 2];
        return (::GetWindowLongW(b->m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0;
    }
    // Whether the panel's surface holds `what` at (x, y).
    bool Holds(int x, int y, const CEDC& what) {
        // Compares pixel by pixel with the panel's own surface, not with the screen, so no
        // painting has to be waited for. A picture of zero width or height would match anywhere.
        for (int j = 0; j < what.Height(); ++j)
            for (int i = 0; i < what.Width(); ++i)
                if (SurfaceAt(panel().m_edcBackground, x + i, y + j) != SurfaceAt(what, i, j)) return false;
        return true;
    }
    // Whether a top-bar glyph frame is blended over the backup at (x, y).
    bool ShowsGlyph(int x, int y, int w, const CEDC& strip, int glyphHeight, int frame, const CEDC& backup, int bx) {
        // Builds the expected picture the way the bar should: first the background from the backup
        // at bx, then the glyph over it. Comparing with the bare glyph would fail wherever it is
        // partly transparent.
        CEDC e;
        e.CreateEDC(nullptr, w, glyphHeight, 16);
        e.BitBlt(0, 0, w, glyphHeight, const_cast<CEDC*>(&backup), bx, 0, SRCCOPY);
        // A constant alpha of 255 leaves the blending to the alpha of each pixel. The frames lie
        // one below the other, so digit 7 of a strip 30 high begins at row 210.
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        ::AlphaBlend(e.m_hDC, 0, 0, w, glyphHeight, strip.m_hDC, 0, frame * glyphHeight, w, glyphHeight, blend);
        return Holds(x, y, e);
    }
    // Calls the key handling directly and returns the button focused afterwards, so the result
    // does not depend on the queue or on which window has the keyboard.
    int PressKey(UINT key) {
        MSG m{panel().m_hWnd, WM_KEYDOWN, key, 0, 0, {}};
        panel().PreTranslateMessage(&m);
        return panel().m_nFocusedIdx;
    }
    // Sends the notification a button gives its parent. The handler has finished when this
    // returns, and it is reached whether the button is enabled or not.
    void Click(int index) { panel().SendMessage(WM_COMMAND, MAKEWPARAM(kIds[index], BN_CLICKED), 0); }

    screens::TestFrame frame;
};

TEST_F(QuickPanel, LayoutOfButtonsBarsAndTexts) {
    Show();
    RECT rc{};
    panel().GetWindowRect(&rc);
    EXPECT_EQ(rc.right - rc.left, 800);
    EXPECT_EQ(rc.bottom - rc.top, 480);
    WCHAR title[32] = {};
    panel().GetWindowText(title, 32);
    EXPECT_EQ(std::u16string(title), hu::ipc::kWndQuickPanel);
    // Buttons at their places, by id.
    const RECT places[] = {{741, 7, 791, 57},    {18, 81, 122, 161},   {128, 81, 232, 161},  {238, 81, 342, 161},
                           {348, 81, 452, 161},  {458, 81, 562, 161},  {568, 81, 672, 161},  {678, 81, 782, 161},
                           {18, 171, 122, 251},  {128, 171, 232, 251}, {322, 331, 436, 441}, {137, 331, 187, 380},
                           {255, 331, 305, 380}, {137, 397, 187, 446}, {255, 397, 305, 446}, {564, 331, 614, 380},
                           {682, 331, 732, 380}, {564, 397, 614, 446}, {682, 397, 732, 446}, {564, 331, 614, 380},
                           {682, 331, 732, 380}, {564, 331, 614, 380}, {682, 331, 732, 380}, {564, 397, 614, 446},
                           {682, 397, 732, 446}};
    // The rectangles are compared in screen coordinates, which works because the panel lies at the
    // screen's origin. Some places occur more than once: buttons 15, 19 and 21 share one spot, as
    // they belong to different brightness layouts and are not shown together.
    for (int i = 0; i < MBTN_COUNT; ++i) {
        // Looked up by id and not through m_pBtn, so the pairing of ids and places is tested as
        // well.
        HWND b = ::GetDlgItem(panel().m_hWnd, static_cast<int>(kIds[i]));
        ASSERT_NE(b, nullptr) << i;
        RECT r{};
        ::GetWindowRect(b, &r);
        EXPECT_EQ(r.left, places[i].left) << i;
        EXPECT_EQ(r.top, places[i].top) << i;
        EXPECT_EQ(r.right, places[i].right) << i;
        EXPECT_EQ(r.bottom, places[i].bottom) << i;
    }
    // The volume bars show the stored levels, with their numbers.
    const int speaker = frame.m_cFuncMgr.GetSpeakerVolume(), earphone = frame.m_cFuncMgr.GetHeadsetVolume();
    EXPECT_EQ(panel().m_barVolume[0].GetLevel(), speaker);
    EXPECT_EQ(panel().m_barVolume[1].GetLevel(), earphone);
    auto px = screens::Screen();
    // The width of the filled part for each of the 21 levels, 0 to 20.
    const int fill = CUBar::FillWidthTable(21)[earphone];
    // The pixel just inside the fill must come from the filled look, 8 rows further down in the
    // bar's picture; the next check takes one just outside it, from the empty look above.
    EXPECT_EQ(At(px, 193 + fill - 1, 432), SurfaceAt(panel().m_barVolume[1].m_edcPicture, fill - 1, 8 + 4));
    EXPECT_EQ(At(px, 193 + fill + 1, 432), SurfaceAt(panel().m_barVolume[1].m_edcPicture, fill + 1, 4));
    const std::uint16_t grey = screens::Rgb565(161, 161, 161);
    EXPECT_EQ(At(px, 300, 300), grey);
    // These checks show that something is drawn on the grey at the text's place, not that it is
    // the right text.
    EXPECT_GT(screens::CountNotIn(px, RECT{197, 340, 217, 356}, grey), 10);  // "20"
    EXPECT_GT(screens::CountNotIn(px, RECT{197, 406, 217, 422}, grey), 10);  // "14"
    EXPECT_GT(screens::CountNotIn(px, RECT{80, 343, 124, 360}, grey), 10);   // "스피커"
    EXPECT_GT(screens::CountNotIn(px, RECT{89, 284, 179, 305}, grey), 10);   // "볼륨 조절"
    EXPECT_NE(At(px, 290, 211), grey);                                       // an empty tile
    EXPECT_NE(At(px, 300, 10), grey);                                        // the top bar
}

TEST_F(QuickPanel, BrightnessLayouts) {
    Show();
    struct Layout {
        const char* name;
        int sensor, automatic;
        // In the order day, night, manual, maximum, minimum.
        int levels[5];
        std::vector<int> bars, buttons;  // shown
        int label1, label2;              // indices of the labels at (507, 343) and (507, 409), -1 blank
    } layouts[] = {
        {"manual", 0, 0, {0, 0, 7, 0, 0}, {MBAR_HAND}, {19, 20}, 2, -1},
        {"day_night", 0, 1, {8, 3, 0, 0, 0}, {MBAR_DAY, MBAR_NIGHT}, {15, 16, 17, 18}, 0, 1},
        {"light_sensor", 1, 0, {0, 0, 0, 10, 2}, {MBAR_MAX, MBAR_MIN}, {21, 22, 23, 24}, 3, 4},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.name);
        panel().ShowBrightnessLayout(l.sensor, l.automatic, l.levels);
        // The numbers are read from the screen further down, so the panel has to be repainted and
        // the queue pumped first.
        panel().Invalidate(TRUE);
        screens::PumpFor(150);
        // Hidden bars are checked as well as shown ones, so a bar left over from the layout before
        // is noticed.
        for (int bar = MBAR_DAY; bar < MBAR_COUNT; ++bar) {
            const bool shown = std::find(l.bars.begin(), l.bars.end(), bar) != l.bars.end();
            EXPECT_EQ(BarVisible(bar), shown) << "bar " << bar;
        }
        for (int b = 15; b <= 24; ++b) {
            const bool shown = std::find(l.buttons.begin(), l.buttons.end(), b) != l.buttons.end();
            EXPECT_EQ(Visible(b), shown) << "button " << b;
        }
        EXPECT_TRUE(Holds(507, 343, panel().m_edcBrightLabel[l.label1]));
        // The manual layout has one row. Its second label must be overdrawn with the blank one, or
        // the text of an earlier layout would remain.
        EXPECT_TRUE(Holds(507, 409, l.label2 < 0 ? panel().m_edcBlankLabel : panel().m_edcBrightLabel[l.label2]));
        for (int bar : l.bars) {
            CUBar& b = panel().m_barBright[bar - MBAR_DAY];
            // Translates the bar into its place in levels: MBAR_NIGHT is item 1, so in the
            // day/night layout its level must be 3.
            const int item = bar == MBAR_DAY ? 0 : bar == MBAR_NIGHT ? 1 : bar == MBAR_HAND ? 2 : bar == MBAR_MAX ? 3 : 4;
            EXPECT_EQ(b.GetLevel(), l.levels[item]);
        }
        // The number of the first row is drawn on the grey, the second row's blanked in the manual layout.
        const std::uint16_t grey = screens::Rgb565(161, 161, 161);
        auto px = screens::Screen();
        EXPECT_GT(screens::CountNotIn(px, RECT{624, 340, 644, 356}, grey), 10);
        // Both sides are truth values: with no second label the area must be pure grey, otherwise
        // something must be drawn there. The area is wider than the number, so remains beside it
        // count too.
        EXPECT_EQ(screens::CountNotIn(px, RECT{624, 406, 678, 422}, grey) == 0, l.label2 < 0);
        screens::SaveScreenshot(std::string("quick_panel_") + l.name);
    }
}

TEST_F(QuickPanel, BrightnessLayoutAndMuteButtonFromTheSettings) {
    auto set = [](const char16_t* name, DWORD value) {
        CLaunFunction::SetRegDWORD(HKEY_LOCAL_MACHINE, laun::kKeySetting, name, value, TRUE);
    };
    struct Case {
        const char* name;
        DWORD sensor, automatic;
        int bar, level;
    } cases[] = {
        {"light sensor", 1, 1, MBAR_MAX, 9},
        {"manual", 0, 0, MBAR_HAND, 6},
        {"day/night", 0, 1, MBAR_DAY, 8},
    };
    set(u"MaxBright", 9);
    set(u"MinBright", 3);
    set(u"HandChangeBright", 6);
    set(u"DayBright", 8);
    set(u"NightBright", 4);
    // The five stored levels, 9, 3, 6, 8 and 4, all differ, so a bar that reads the wrong value
    // shows a wrong number.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set(u"UseLightSensor", c.sensor);
        set(u"UseAutoBright", c.automatic);
        // RefreshAll reads the settings again. The panel stays hidden in this test, which is why
        // BarVisible looks at the bar's own style.
        panel().RefreshAll();
        EXPECT_TRUE(BarVisible(c.bar));
        EXPECT_EQ(panel().m_barBright[c.bar - MBAR_DAY].GetLevel(), c.level);
        EXPECT_EQ(panel().m_nUseLSensor, static_cast<int>(c.sensor));
    }
    // The night bar belongs to the last case's layout, so this relies on day/night being last.
    EXPECT_EQ(panel().m_barBright[MBAR_NIGHT - MBAR_DAY].GetLevel(), 4);

    // The mute button shows the sound-off picture while muted.
    frame.m_cFuncMgr.SetMute(1);
    // SetMute alone is not relied on to change the picture; the button is brought up to date by
    // this call. Picture 0 is sound off, 1 is sound on.
    panel().UpdateMuteButton();
    EXPECT_EQ(panel().m_pBtn[MBTN_MUTE].GetImgIdx(), 0);
    frame.m_cFuncMgr.SetMute(0);
    panel().UpdateMuteButton();
    EXPECT_EQ(panel().m_pBtn[MBTN_MUTE].GetImgIdx(), 1);
}

TEST_F(QuickPanel, TopBarClockAndSoundIndicator) {
    Show();
    struct Time {
        int hour, minute;
    } times[] = {{0, 5}, {12, 0}, {13, 47}};
    const int gh = panel().m_edcClockGlyphs.Height(), ah = panel().m_edcAmPmGlyphs.Height();
    ASSERT_EQ(gh, 30);
    ASSERT_EQ(ah, 30);
    for (const Time& t : times) {
        SCOPED_TRACE(testing::Message() << t.hour << ":" << t.minute);
        frame.m_mi.time.wHour = static_cast<WORD>(t.hour);
        frame.m_mi.time.wMinute = static_cast<WORD>(t.minute);
        panel().DrawClock();
        int g[5];
        BOOL pm = FALSE;
        CMultiWnd::ClockGlyphs(t.hour, t.minute, g, &pm);
        // The clock backup begins at x = 606, so a glyph's place in it is its x less 606: 634
        // gives 28, 650 gives 44 and 690 gives 84. Frame 0 of this strip is AM, frame 1 PM.
        EXPECT_TRUE(ShowsGlyph(606, 0, 26, panel().m_edcAmPmGlyphs, ah, pm ? 1 : 0, panel().m_edcClockBackup, 0));
        // The first two digits stand alone (the colon and the minutes overlap one another).
        EXPECT_TRUE(ShowsGlyph(634, 0, 16, panel().m_edcClockGlyphs, gh, g[0], panel().m_edcClockBackup, 28));
        EXPECT_TRUE(ShowsGlyph(650, 0, 16, panel().m_edcClockGlyphs, gh, g[1], panel().m_edcClockBackup, 44));
        // The last digit, g[4], has a part of its own as well. g[2] and g[3] are left out because
        // of the overlap.
        EXPECT_TRUE(ShowsGlyph(690, 0, 16, panel().m_edcClockGlyphs, gh, g[4], panel().m_edcClockBackup, 84));
    }
    // The sound indicator: the upper half for sound, the lower half muted.
    auto indicator = [&](int muted) {
        CEDC e;
        e.CreateEDC(nullptr, 49, 30, 16);
        // The expected picture starts from the saved background, since the indicator is blended
        // and not copied.
        e.BitBlt(0, 0, 49, 30, &panel().m_edcSoundBackup, 0, 0, SRCCOPY);
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        ::AlphaBlend(e.m_hDC, 0, 0, 49, 30, panel().m_edcSoundIndicator.m_hDC, 0, muted * 30, 49, 30, blend);
        return Holds(537, 0, e);
    };
    EXPECT_TRUE(indicator(0));
    frame.m_mi.nSound = 1;
    panel().DrawSoundIndicator();
    EXPECT_TRUE(indicator(1));
    // Shows that the two pictures differ; if they were alike, the check before would prove
    // nothing.
    EXPECT_FALSE(indicator(0));
}

TEST_F(QuickPanel, ProgramButtonsFollowThePrograms) {
    LaunProgramEntry* p = frame.m_cFuncMgr.m_Programs;
    // Button 5 stands for row 6 and button 2 for row 1, by the mapping of GetProgramIndex.
    p[PROG_MOVARA].bRunning = TRUE;    // button 5
    p[PROG_GPS].bCanStart = FALSE;     // button 2
    ASSERT_TRUE(panel().UpdateProgramButtons());
    EXPECT_EQ(panel().m_nFocusedIdx, 0);
    for (int b = 1; b <= 9; ++b) {
        // A running program's button is checked, and one whose program cannot start is disabled.
        // The two are independent, so each of the nine buttons is tested for both.
        EXPECT_EQ(panel().m_pBtn[b].GetCheck(), b == 5 ? 1 : 0) << b;
        EXPECT_EQ(panel().m_pBtn[b].IsBtnEnabled(), b == 2 ? FALSE : TRUE) << b;
    }
    // The activity picture shows the running program's frame.
    EXPECT_EQ(panel().m_pBtn[5].m_nImgIdx, 1);
    EXPECT_EQ(panel().m_pBtn[2].m_nImgIdx, 2);

    // Programs that cover the panel: games, the camera, the program box in front.
    struct Cover {
        int row;
        bool infocaskInFront;
        // FALSE means that the panel should not be shown over the program. PROG_INFOCASK covers it
        // just while its window is in front; the other two do so by running at all.
        BOOL result;
    } covers[] = {{PROG_GAMEDECK, false, FALSE}, {PROG_CAMVISTA, false, FALSE}, {PROG_INFOCASK, true, FALSE},
                  {PROG_INFOCASK, false, TRUE}};
    for (const Cover& c : covers) {
        SCOPED_TRACE(c.row);
        // Cleared for each case, so that the result comes from the one program set next.
        for (auto& e : frame.m_cFuncMgr.m_Programs) e.bRunning = FALSE;
        p[c.row].bRunning = TRUE;
        CWnd front;
        if (c.infocaskInFront) {
            // The launcher knows the program by its window title, so a plain window with that
            // title takes its place.
            ASSERT_TRUE(front.CreateEx(0, nullptr, u"Infocask", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr));
            front.SetForegroundWindow();
            screens::PumpFor(50);
        }
        EXPECT_EQ(panel().UpdateProgramButtons(), c.result);
        // Destroyed before the next case, where the same program must be found running but not in
        // front.
        if (front.m_hWnd) front.DestroyWindow();
    }

    panel().SetLiveViewButton(FALSE, FALSE);
    EXPECT_FALSE(Visible(MBTN_PROG_LIVEVIEW));
    EXPECT_FALSE(panel().m_pBtn[MBTN_PROG_LIVEVIEW].IsBtnEnabled());
    panel().SetLiveViewButton(TRUE, TRUE);
    EXPECT_TRUE(Visible(MBTN_PROG_LIVEVIEW));
    EXPECT_TRUE(panel().m_pBtn[MBTN_PROG_LIVEVIEW].IsBtnEnabled());
}

// Going left or up from the close button leads to the last button of the current brightness
// layout, 24, 20 or 18; going right from mute leads to its first, 21, 19 or 15. The light sensor
// flag decides first, then the mode, where 1 and 2 both mean day/night.
TEST_F(QuickPanel, ArrowKeysFollowTheMapAndJumpIntoTheBrightnessColumn) {
    Show();
    struct Case {
        const char* name;
        int sensor, mode, from;
        UINT key;
        int to;
    } cases[] = {
        {"close left, light sensor", 1, 0, 0, VK_LEFT, 24},
        {"close up, manual", 0, 0, 0, VK_UP, 20},
        {"close left, day/night", 0, 1, 0, VK_LEFT, 18},
        {"close left, sensor mode without the sensor flag", 0, 2, 0, VK_LEFT, 18},
        {"mute right, light sensor", 1, 0, 10, VK_RIGHT, 21},
        {"mute right, manual", 0, 0, 10, VK_RIGHT, 19},
        {"mute right, day/night", 0, 1, 10, VK_RIGHT, 15},
        {"6 down, manual", 0, 0, 6, VK_DOWN, 19},
        {"6 down, light sensor", 1, 0, 6, VK_DOWN, 21},
        {"1 right", 0, 0, 1, VK_RIGHT, 2},
        {"8 down", 0, 0, 8, VK_DOWN, 11},
        {"215 is left", 0, 0, 3, VK_LAUN_LEFT2, 2},
        {"216 is right", 0, 0, 3, VK_LAUN_RIGHT2, 4},
        {"close right", 0, 0, 0, VK_RIGHT, 1},
        {"24 right wraps to close", 1, 0, 24, VK_RIGHT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The key handling reads these two values, so they are set directly and no layout has to
        // be switched.
        panel().m_nUseLSensor = c.sensor;
        frame.m_cFuncMgr.m_nLCDBKLChangeMode = c.mode;
        panel().m_nFocusedIdx = c.from;
        EXPECT_EQ(PressKey(c.key), c.to);
        EXPECT_TRUE(panel().m_pBtn[c.to].IsFocus());
    }
    // A disabled button is passed over in the same direction.
    panel().m_nUseLSensor = 0;
    panel().m_pBtn[2].EnableBtn(FALSE);
    panel().m_pBtn[3].EnableBtn(FALSE);
    // With 2 and 3 disabled, right from 1 passes on to 4, and left from 4 comes back to 1.
    panel().m_nFocusedIdx = 1;
    EXPECT_EQ(PressKey(VK_RIGHT), 4);
    EXPECT_EQ(PressKey(VK_LEFT), 1);
}

TEST_F(QuickPanel, LevelButtonsStepStoreAndStopAtTheEnds) {
    Show();
    CUBar& speaker = panel().m_barVolume[0];
    // 20 is the top of the volume range. A click on up changes nothing there but still moves the
    // focus to the button.
    speaker.SetLevel(20);
    Click(MBTN_SPK_UP);
    EXPECT_EQ(speaker.GetLevel(), 20);
    EXPECT_EQ(panel().m_nFocusedIdx, MBTN_SPK_UP);
    Click(MBTN_SPK_DOWN);
    EXPECT_EQ(speaker.GetLevel(), 19);
    speaker.SetLevel(0);
    Click(MBTN_SPK_DOWN);
    EXPECT_EQ(speaker.GetLevel(), 0);

    // In the order of the layout's items: day is at its top of 10 and stays, night goes from 5 to
    // 4.
    const int day[5] = {10, 5, 4, 10, 2};
    panel().ShowBrightnessLayout(0, 1, day);
    Click(MBTN_DAY_UP);
    EXPECT_EQ(panel().m_barBright[0].GetLevel(), 10);
    Click(MBTN_NIGHT_DOWN);
    EXPECT_EQ(panel().m_barBright[1].GetLevel(), 4);
    // The number shows two digits.
    auto px = screens::Screen();
    // Painting comes later than the click, so the screen is read anew on each try until the number
    // has appeared.
    EXPECT_TRUE(screens::Pump([&] {
        px = screens::Screen();
        return screens::CountNotIn(px, RECT{624, 406, 644, 422}, screens::Rgb565(161, 161, 161)) > 10;
    }));

    // In battery mode the manual brightness is left alone.
    const int manual[5] = {0, 0, 6, 0, 0};
    panel().ShowBrightnessLayout(0, 0, manual);
    // The click still moves the focus to the button; just the level stays at 6. With battery mode
    // off again the same click gives 7.
    frame.m_cFuncMgr.m_bBatteryMode = TRUE;
    Click(MBTN_HAND_UP);
    EXPECT_EQ(panel().m_barBright[2].GetLevel(), 6);
    EXPECT_EQ(panel().m_nFocusedIdx, MBTN_HAND_UP);
    frame.m_cFuncMgr.m_bBatteryMode = FALSE;
    Click(MBTN_HAND_UP);
    EXPECT_EQ(panel().m_barBright[2].GetLevel(), 7);

    // The volume keys step the speaker (no earphone, outputs not coupled).
    speaker.SetLevel(10);
    // One step up and two down: 10, 11, then 9.
    PressKey(VK_LAUN_VOLUME_UP);
    EXPECT_EQ(speaker.GetLevel(), 11);
    PressKey(VK_LAUN_VOLUME_DOWN);
    PressKey(VK_LAUN_VOLUME_DOWN);
    EXPECT_EQ(speaker.GetLevel(), 9);

    // The decrease and increase buttons by the level the launcher announces.
    struct Step {
        BOOL volume;
        // Volume items are numbered the other way round from m_barVolume: item 1 is the speaker,
        // whose bar is m_barVolume[0], and item 0 the earphone.
        int item, level, down, up;
        BOOL downEnabled, upEnabled;
    } steps[] = {
        {TRUE, 1, 0, MBTN_SPK_DOWN, MBTN_SPK_UP, FALSE, TRUE},   {TRUE, 1, 20, MBTN_SPK_DOWN, MBTN_SPK_UP, TRUE, FALSE},
        {TRUE, 0, 7, MBTN_EAR_DOWN, MBTN_EAR_UP, TRUE, TRUE},    {FALSE, 2, 10, MBTN_HAND_DOWN, MBTN_HAND_UP, TRUE, FALSE},
        {FALSE, 4, 0, MBTN_MIN_DOWN, MBTN_MIN_UP, FALSE, TRUE},  {FALSE, 0, 5, MBTN_DAY_DOWN, MBTN_DAY_UP, TRUE, TRUE},
    };
    // At level 0 the decrease button is off; at the top, 20 for volume and 10 for brightness, the
    // increase button is off. In between both are on.
    for (const Step& s : steps) {
        panel().UpdateStepButtons(s.volume, s.item, s.level);
        EXPECT_EQ(panel().m_pBtn[s.down].IsBtnEnabled(), s.downEnabled) << s.item << "/" << s.level;
        EXPECT_EQ(panel().m_pBtn[s.up].IsBtnEnabled(), s.upEnabled) << s.item << "/" << s.level;
    }
}

TEST_F(QuickPanel, CloseButtonAndTheHideTimer) {
    Show();
    // The close button asks the frame to hide the panel; no hide timer follows.
    Click(MBTN_CLOSE);
    EXPECT_TRUE(screens::Pump([&] { return frame.Count(WM_RUN_MULTI, 0) == 1; }));
    EXPECT_TRUE(panel().m_bHideRequested);

    // Left for another window without a request: hidden three seconds later.
    panel().m_bHideRequested = FALSE;
    // Forgets the message of the close button, so that the counts below start from zero.
    frame.got.clear();
    CWnd other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, u"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr));
    other.SetForegroundWindow();
    screens::PumpFor(2000);
    // Nothing after two seconds, then one message within three more: this brackets the
    // three-second timer without depending on its exact moment.
    EXPECT_EQ(frame.Count(WM_RUN_MULTI, 0), 0);
    EXPECT_TRUE(screens::Pump([&] { return frame.Count(WM_RUN_MULTI, 0) == 1; }, 3000));

    // Back in front after a program was started from it: it hides itself.
    panel().m_bProgramStarted = TRUE;
    frame.m_bMultiShown = TRUE;
    // Coming to the front is what sets off the hiding here; no message to the frame and no timer
    // is waited for.
    panel().SetForegroundWindow();
    EXPECT_TRUE(screens::Pump([&] { return !panel().IsWindowVisible(); }));
    EXPECT_TRUE(panel().m_bHideRequested);
    // Hiding has to clear the frame's own flag too, or the frame would still take the panel for
    // shown.
    EXPECT_FALSE(frame.m_bMultiShown);
    // Back to the value that a newly built function manager has.
    EXPECT_EQ(frame.m_cFuncMgr.m_nBrightDecision, -1);
    other.DestroyWindow();
}

// The panel is made when first asked for, not with the launcher; the level broadcasts before that
// still decide its step buttons (the last one of each item), and it is made once.
class QuickPanelOnDemand : public screens::Suite {
protected:
    // Unlike the fixture above, this opens the frame alone and leaves making the panel to the
    // test.
    void SetUp() override { ASSERT_TRUE(frame.Open()); }
    void TearDown() override {
        frame.m_cMultiWnd.ClosePanel();
        screens::PumpFor(50);
    }
    screens::TestFrame frame;
};

TEST_F(QuickPanelOnDemand, MadeOnceWithTheStepButtonsOfTheLevelsAnnouncedBefore) {
    CMultiWnd& panel = frame.m_cMultiWnd;
    EXPECT_FALSE(panel.IsCreated());
    // Searched by title as well, so a panel window left over from somewhere else is noticed before
    // the test goes on.
    EXPECT_EQ(::FindWindowW(nullptr, hu::ipc::kWndQuickPanel), nullptr);
    frame.OnLevelChanged(WM_LAUN_VOLUME_CHANGED, 1, 7);
    // Replaces the 7 from the line before. If the first level were kept, both speaker buttons
    // would be on below.
    frame.OnLevelChanged(WM_LAUN_VOLUME_CHANGED, 1, 20);   // speaker at the top, the last word
    frame.OnLevelChanged(WM_LAUN_BRIGHTNESS_CHANGED, 4, 0);  // minimum at the bottom
    frame.OnLevelChanged(WM_LAUN_BRIGHTNESS_CHANGED, 9, 0);  // no such item: ignored
    EXPECT_FALSE(panel.IsCreated()) << "a level broadcast does not make the panel";

    // Makes the panel without showing it, and applies the remembered levels to its step buttons.
    ASSERT_TRUE(frame.EnsureQuickPanel());
    ASSERT_TRUE(panel.IsCreated());
    EXPECT_FALSE(panel.IsWindowVisible());
    EXPECT_NE(::FindWindowW(nullptr, hu::ipc::kWndQuickPanel), nullptr);
    struct Pair {
        int down, up;
        BOOL downEnabled, upEnabled;
    } pairs[] = {
        {MBTN_SPK_DOWN, MBTN_SPK_UP, TRUE, FALSE},  {MBTN_MIN_DOWN, MBTN_MIN_UP, FALSE, TRUE},
        {MBTN_EAR_DOWN, MBTN_EAR_UP, TRUE, TRUE},   {MBTN_DAY_DOWN, MBTN_DAY_UP, TRUE, TRUE},  // never announced
    };
    // Items without an announced level keep both buttons on, as the last two pairs show.
    for (const Pair& p : pairs) {
        EXPECT_EQ(panel.m_pBtn[p.down].IsBtnEnabled(), p.downEnabled) << p.down;
        EXPECT_EQ(panel.m_pBtn[p.up].IsBtnEnabled(), p.upEnabled) << p.up;
    }
    // Later broadcasts reach the made panel; asking again makes no second one.
    const HWND made = panel.m_hWnd;
    // The opposite end from the remembered 20, so both speaker buttons have to change over.
    frame.OnLevelChanged(WM_LAUN_VOLUME_CHANGED, 1, 0);
    EXPECT_FALSE(panel.m_pBtn[MBTN_SPK_DOWN].IsBtnEnabled());
    EXPECT_TRUE(panel.m_pBtn[MBTN_SPK_UP].IsBtnEnabled());
    EXPECT_TRUE(frame.EnsureQuickPanel());
    // The same window handle proves that the second request kept the panel and did not build
    // another.
    EXPECT_EQ(panel.m_hWnd, made);
}

}  // namespace

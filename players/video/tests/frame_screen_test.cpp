// The frame's screens with the test kit and a stand-in navigation window: the tap table and the mode
// key with and without the navigation program, the seek bar, volume keys and the remote-control
// type, voice announcements, the mute command, the options window, the compact view, captions, and
// the removal of the SD card and the USB disk.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/ui/RegHelpers.h"
#include "platform/core/codepage.h"
#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"
#include "platform/registry/registry.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "players/video/tests/frame_harness.h"

namespace fs = std::filesystem;
using frametest::Pump;
using frametest::PumpFor;

namespace {

// Packs a position as mouse messages carry it, x in the low word and y in the high word. The masks
// keep a negative x from spilling into y. Point(400, 5) gives 0x00050190.
LPARAM Point(int x, int y) { return static_cast<LPARAM>((static_cast<DWORD>(y & 0xFFFF) << 16) | (x & 0xFFFF)); }

// The folders must match the cards mounted in SetUpTestSuite, since the tests play, pull and
// remount these volumes by name.
const std::u16string kA = u"\\SDMMC\\Video\\a.mp4", kB = u"\\SDMMC\\Video\\b.mp4", kU = u"\\USB Disk\\u.mp4";

// Saves what the screen shows when MOVARA_SHOTS names a folder (for looking at the screens).
void Shot(const char* name) {
    const char* dir = std::getenv("MOVARA_SHOTS");
    if (!dir) return;
    PumpFor(300);
    std::string err;
    // The error text is dropped on purpose: a failed screenshot must not fail a test.
    wce::wm::Screenshot(std::string(dir) + "/" + name + ".png", &err);
}

// Fixture for the screen tests. The suite mounts both cards once, so a test that unmounts one has
// to put it back. Each test opens its own frame, usually through OpenPlaying, then acts with
// TapScreen or direct messages and reads the frame's fields, the fake kit's call log and the
// recorder's message log.
class FrameScreen : public frametest::FrameTest {
protected:
    static void SetUpTestSuite() {
        FrameTest::SetUpTestSuite();
        wmtest::RegisterRecorder(hu::ipc::kWndClassTarvo);
        frametest::MakeCard(u"SDMMC", {"Video/a.mp4", "Video/b.mp4"});
        frametest::MakeCard(u"USB Disk", {"u.mp4"});
    }
    void SetUp() override {
        FrameTest::SetUp();
        // Cleared after the base setup, so that messages from an earlier test cannot satisfy a
        // check in this one.
        wmtest::ClearLog();
    }
    void TearDown() override {
        if (tarvo) ::DestroyWindow(tarvo);
        tarvo = nullptr;
        FrameTest::TearDown();
    }
    // Registers the files with the fake kit, opens the frame, fills its list and starts playing.
    // The list belongs to the frame, so Fill has to come after Open. A failed ASSERT here leaves
    // only this helper, and the calling test goes on.
    void OpenPlaying(const std::vector<std::u16string>& files) {
        for (const auto& f : files) Known(f);
        Open();
        Fill(files);
        frame->PlayFile(-1);
        ASSERT_EQ(frame->m_nCurrentState, STATE_PLAYING);
    }
    // Makes the navigation window that switches the frame to the other tap table, so call it
    // before the first tap. It takes the left 320 pixels, and the compact frame then fills the
    // remaining 480.
    void MakeTarvo() {
        tarvo = wmtest::MakeWindow(hu::ipc::kWndClassTarvo, u"Tarvo", WS_POPUP | WS_VISIBLE, RECT{0, 0, 320, 480});
        ASSERT_NE(tarvo, nullptr);
    }
    // Coordinates are relative to the screen window, not to the frame. SendMessage returns once
    // the tap is handled, and the short pump lets posted follow-ups run before the test looks.
    void TapScreen(int x, int y) {
        frame->m_wndScreen.SendMessage(WM_LBUTTONUP, 0, Point(x, y));
        PumpFor(20);
    }
    RECT FrameRect() {
        RECT rc{};
        ::GetWindowRect(frame->m_hWnd, &rc);
        return rc;
    }
    int TbtSent() {
        int last = -1;
        for (const auto& s : wmtest::Log())
            if (s.hwnd == tarvo && s.msg == WM_TDMB_TBT) last = static_cast<int>(s.wp);
        return last;
    }
    HWND tarvo = nullptr;
};

TEST_F(FrameScreen, TapsWithoutTheNavigationProgram) {
    OpenPlaying({kA});
    Shot("normal");
    // The steps form a chain: each tap starts in the mode the previous one left, so rows cannot be
    // reordered or removed alone. The path is NORMAL, FULL, FULL with the seek bar, NORMAL,
    // SCREEN43, FULL, SCREEN43, NORMAL. The pairs 39/40, 200/201 and 400/401 sit on the edges of
    // the tap zones.
    struct Step {
        int x, y;
        int mode;
        bool seekBar;
    } steps[] = {
        {200, 100, FULL_SCREEN, false},  {400, 39, FULL_SCREEN, true},   {401, 40, NORMAL_SCREEN, false},
        {201, 100, SCREEN43, false},     {401, 40, FULL_SCREEN, false},  {400, 40, SCREEN43, false},
        {400, 40, NORMAL_SCREEN, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.x);
        TapScreen(s.x, s.y);
        EXPECT_EQ(frame->m_nScreenMode, s.mode);
        // The frame and the screen window each keep their own copy of the mode, and the two must
        // agree after every tap.
        EXPECT_EQ(frame->m_wndScreen.m_nScreenMode, s.mode);
        EXPECT_EQ(frame->m_wndSeekBar.IsWindowVisible() != FALSE, s.seekBar);
        EXPECT_EQ(frame->m_nFocus, 1);
        RECT rc{};
        ::GetWindowRect(frame->m_wndScreen.m_hWnd, &rc);
        // Only the normal mode shares the width with the controls; the other modes reached here
        // use all 800 pixels.
        EXPECT_EQ(rc.right - rc.left, s.mode == NORMAL_SCREEN ? 400 : 800);
    }
    EXPECT_TRUE(frame->m_btn[0].IsWindowVisible());  // the controls are back

    // The mode key in the compact mode without the navigation program: the mode stays, and it is
    // applied again (the frame back at the compact place).
    frame->m_nScreenMode = NIP_SCREEN;
    // Taps cannot reach the compact mode without the navigation window, so both copies of the mode
    // are set by hand.
    frame->m_wndScreen.m_nScreenMode = NIP_SCREEN;
    frame->m_wndScreen.SetSize(NIP_SCREEN);
    ::SetWindowPos(frame->m_hWnd, nullptr, 0, 0, 800, 480, SWP_NOZORDER | SWP_NOACTIVATE);
    // The frame was just moved to 0,0 at 800 x 480, so the compact rectangle checked below can
    // only come from this call applying the mode again.
    frame->m_wndScreen.CycleScreenMode();
    EXPECT_EQ(frame->m_wndScreen.m_nScreenMode, NIP_SCREEN);
    RECT rc = FrameRect();
    EXPECT_EQ(rc.left, 320);
    EXPECT_EQ(rc.right - rc.left, 480);
    EXPECT_EQ(rc.bottom - rc.top, 426);
}

TEST_F(FrameScreen, TapsAndModeKeyWithTheNavigationProgram) {
    MakeTarvo();
    OpenPlaying({kA});
    frame->SetForegroundWindow();
    PumpFor(50);
    TapScreen(100, 100);
    EXPECT_EQ(frame->m_nScreenMode, NIP_SCREEN);
    RECT rc = FrameRect();
    EXPECT_EQ(rc.left, 320);  // DMBNIP 0: the compact view sits at x 320
    EXPECT_EQ(rc.right - rc.left, 480);
    EXPECT_EQ(rc.bottom - rc.top, 426);
    EXPECT_TRUE(frame->m_wndNIPView.IsWindowVisible());
    PumpFor(50);
    EXPECT_EQ(TbtSent(), 2);
    EXPECT_TRUE(wmtest::Has(WM_DMB_NIP_MODE, tarvo));
    Shot("compact");
    // In the compact view x 237 is the last column that leads to NORMAL, and x 238 below is the
    // first that leads to SCREEN43. The tap at 10,10 between them only returns to the compact
    // view.
    TapScreen(237, 100);
    EXPECT_EQ(frame->m_nScreenMode, NORMAL_SCREEN);
    PumpFor(30);
    EXPECT_EQ(TbtSent(), 0);
    TapScreen(10, 10);
    TapScreen(238, 100);
    EXPECT_EQ(frame->m_nScreenMode, SCREEN43);
    PumpFor(30);
    EXPECT_EQ(TbtSent(), 3);
    // SCREEN43 fits the 640 x 360 picture to the width: 800 x 450 at y 15.
    int x, y, w, h;
    frame->PlayMgr().GetVideoRect(&x, &y, &w, &h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 15);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 450);
    // The mode key from NORMAL: NIP, SCREEN43, FULL, NORMAL.
    TapScreen(400, 40);
    ASSERT_EQ(frame->m_nScreenMode, NORMAL_SCREEN);
    std::vector<int> seen;
    // Item 1 of the focus ring does the mode key's work. Four presses bring the mode back to where
    // it began, which proves the cycle closes.
    for (int i = 0; i < 4; ++i) {
        frame->ActivateFocusItem(1);
        seen.push_back(frame->m_nScreenMode);
    }
    EXPECT_EQ(seen, (std::vector<int>{NIP_SCREEN, SCREEN43, FULL_SCREEN, NORMAL_SCREEN}));
}

// SCREEN43 keeps the picture's shape in 800 x 480; a picture of unknown size takes the whole screen.
TEST_F(FrameScreen, FourThreePlacement) {
    // A 720 x 480 picture already has the full height, so it keeps its size and is centred: (800 -
    // 720) / 2 = 40. For 640 x 360 the width limits the scale to 1.25, which gives 800 x 450 and a
    // margin of (480 - 450) / 2 = 15.
    struct Case {
        int w, h;
        int x, y, width, height;
    } cases[] = {{720, 480, 40, 0, 720, 480}, {640, 360, 0, 15, 800, 450}, {0, 0, 0, 0, 800, 480}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        // Known hands back a reference to the fake file's entry, so the size can be changed before
        // the file is played again.
        fakekit::File& f = Known(kA);
        f.width = c.w;
        f.height = c.h;
        if (!frame) OpenPlaying({kA});
        // The frame stays open across the cases. Stopping first makes PlayFile start the file
        // afresh with the new size, where a call during playback would pause it.
        frame->StopByKey();
        frame->PlayFile(-1);
        ASSERT_EQ(frame->m_nCurrentState, STATE_PLAYING);
        frame->m_wndScreen.SetSize(SCREEN43);
        int x, y, w, h;
        frame->PlayMgr().GetVideoRect(&x, &y, &w, &h);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        // Back to the normal mode, so each case enters SCREEN43 from the same state.
        frame->m_wndScreen.SetSize(NORMAL_SCREEN);
    }
}

TEST_F(FrameScreen, SeekBar) {
    OpenPlaying({kA});
    fakekit::Kit().position = 30000;  // 30 s of 120 s
    TapScreen(200, 100);              // full screen
    TapScreen(400, 10);               // the seek bar
    ASSERT_TRUE(frame->m_wndSeekBar.IsWindowVisible());
    // 30 s of 120 s is a quarter of the 800-pixel bar.
    EXPECT_EQ(frame->m_wndSeekBar.m_nLastWidth, 200);
    Shot("seekbar");
    fakekit::Kit().calls.clear();
    frame->m_wndSeekBar.SendMessage(WM_LBUTTONDOWN, 0, Point(400, 5));
    EXPECT_EQ(fakekit::Kit().Count("Seek"), 0);  // the first tap only arms it
    // The second tap seeks: 400 / 800 of 120 s is 60 s, sent to the kit in milliseconds.
    frame->m_wndSeekBar.SendMessage(WM_LBUTTONDOWN, 0, Point(400, 5));
    EXPECT_EQ(fakekit::Kit().Count("Seek 60000"), 1);
    // The bar is still armed, so this tap seeks at once. 799 / 800 of 120 s is 119.85 s, cut down
    // to whole seconds.
    frame->m_wndSeekBar.SendMessage(WM_LBUTTONDOWN, 0, Point(799, 5));
    EXPECT_EQ(fakekit::Kit().Count("Seek 119000"), 1);
}

TEST_F(FrameScreen, VolumeKeysAndTheRemoteControlType) {
    // Each case starts at volume 16, so 17 and 15 show one step up or down and 16 shows that the
    // key went elsewhere. The popup must appear exactly when the volume changes.
    struct Case {
        const char* name;
        DWORD type;
        UINT vk;
        int volume;
        bool popup;
    } cases[] = {
        {"volume up key", 0, VK_VOLUME_UP, 17, true},
        {"volume down key", 0, VK_VOLUME_DOWN, 15, true},
        {"up moves the focus with the focus ring", 0, VK_UP, 16, false},
        {"up raises the volume with type 2", 2, VK_UP, 17, true},
        {"down lowers it with type 2", 2, VK_DOWN, 15, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both values are written before Open, because the frame is reopened for each case to pick
        // them up.
        WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegRemocon, u"Type", c.type);
        WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegMovara, u"Volume", 16);
        Open();
        frame->m_bFocusHidden = FALSE;
        ::PostMessageW(frame->m_hWnd, WM_KEYDOWN, c.vk, 0);
        PumpFor(60);
        EXPECT_EQ(frame->m_nVolume, c.volume);
        EXPECT_EQ(frame->m_wndVolumePopUp.IsWindowVisible() != FALSE, c.popup);
        if (c.popup) {
            EXPECT_EQ(frame->m_wndVolumePopUp.m_nShownLevel, c.volume);
            Shot("volumepopup");
        }
        // Type 2 turns key focus off, which is why up and down are free to change the volume
        // there.
        EXPECT_EQ(frame->m_bKeyFocus != FALSE, c.type != 2);
        Close();
    }
    // Removes the type 2 left by the last case, so later tests open with the default remote
    // control.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kRegRemocon);
}

TEST_F(FrameScreen, SliderVolumeWindow) {
    OpenPlaying({kA});
    frame->OnBtnVolume();
    ASSERT_TRUE(frame->m_pVolumeWnd && frame->m_pVolumeWnd->IsWindowVisible());
    // This reference is good only until the second OnBtnVolume call below, which closes the window
    // and empties m_pVolumeWnd.
    CVolumeWnd& v = *frame->m_pVolumeWnd;
    EXPECT_EQ(v.m_nLevel, 16);
    Shot("volumewnd");
    // The order matters. The taps at x 16 and x 104 miss the slider and keep the level 0 set by
    // the tap before them. Within the slider each row is 16 pixels high: y 40 is one row below the
    // top, hence 19. A tap above the track, at y 23, gives the full 20.
    struct Case {
        int x, y, level;
    } cases[] = {{50, 40, 19}, {50, 344, 0}, {16, 100, 0}, {104, 100, 0}, {50, 23, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        v.SendMessage(WM_LBUTTONDOWN, 0, Point(c.x, c.y));
        EXPECT_EQ(v.m_nLevel, c.level);
        EXPECT_EQ(frame->m_nVolume, c.level);
    }
    // The level of the last tap must already be in the registry while the window is still open.
    DWORD stored = 0;
    ReadRegDWORD(HKEY_LOCAL_MACHINE, &stored, kRegMovara, u"Volume");
    EXPECT_EQ(stored, 20u);
    // Plus at 20 and minus at 0 change nothing.
    v.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_VOLWND_PLUS, BN_CLICKED), 0);
    EXPECT_EQ(v.m_nLevel, 20);
    // A second press of the frame's button closes it.
    frame->OnBtnVolume();
    EXPECT_FALSE(frame->m_pVolumeWnd);
}

TEST_F(FrameScreen, VoiceAnnouncementLowersAndRestoresTheVolume) {
    OpenPlaying({kA});
    // An announcement lowers the sound to level 4 only if announcements are enabled, the sound is
    // not muted and the volume is above that level. Volume 3 is quieter already and must not be
    // raised.
    struct Case {
        const char* name;
        DWORD multi, mute;
        int volume;
        bool lowered;
    } cases[] = {
        {"volume 16", 1, 0, 16, true},
        {"volume 3 stays", 1, 0, 3, false},
        {"announcements off", 0, 0, 16, false},
        {"muted", 1, 1, 16, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRegDWORD(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Setting", u"MultiVolume", c.multi);
        WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegVantelric, u"Mute", c.mute);
        frame->SetVolume(c.volume);
        // Cleared after SetVolume, so the log holds only what the announcement itself sends.
        fakekit::Kit().volumes.clear();
        ::PostMessageW(frame->m_hWnd, WM_TARVO_START_MENT, 0, 3000);
        PumpFor(50);
        EXPECT_EQ(!fakekit::Kit().volumes.empty() && fakekit::Kit().volumes.back() == CSRPlayMgr::VolumeWord(4),
                  c.lowered);
        ::PostMessageW(frame->m_hWnd, WM_TARVO_STOP_MENT, 0, 0);
        PumpFor(50);
        // Where the kit was sent no volume at all there is nothing to restore, so the empty log
        // passes.
        if (c.volume >= 5 && !fakekit::Kit().volumes.empty()) {
            EXPECT_EQ(fakekit::Kit().volumes.back(), CSRPlayMgr::VolumeWord(c.volume));
        }
    }
    // The last case leaves the registry muted, which would carry over into later tests.
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegVantelric, u"Mute", 0);
}

TEST_F(FrameScreen, MuteCommandFollowsTheAcMode) {
    wmtest::RegisterRecorder(u"mute-listener");
    // The frame is not handed this window, so the request arrives here only if it is sent beyond
    // the frame's own windows.
    HWND listener = wmtest::MakeWindow(u"mute-listener", u"mute-listener", WS_POPUP, RECT{0, 0, 1, 1});
    Open();
    const BOOL before = frame->m_bMute;
    ::PostMessageW(frame->m_hWnd, WM_LAUN_AC_MODE_OFF, 0, 0);
    ::PostMessageW(frame->m_hWnd, WM_PLAYER_CTRL, PCMD_MUTE, 0);
    Pump([&] { return wmtest::Has(WM_APP_REQ_MUTE, listener); });
    // With the AC mode off the frame asks others to mute and leaves its own flag alone.
    EXPECT_EQ(frame->m_bMute, before);
    ASSERT_TRUE(wmtest::Has(WM_APP_REQ_MUTE, listener));
    // 99 is neither of the two valid values, so a missing message cannot pass for one.
    WPARAM sent = 99;
    for (const auto& s : wmtest::Log())
        if (s.msg == WM_APP_REQ_MUTE) sent = s.wp;
    // The request carries the mute state from before the command, not the state wanted after it.
    EXPECT_EQ(sent, static_cast<WPARAM>(before ? 1 : 0));
    ::PostMessageW(frame->m_hWnd, WM_LAUN_AC_MODE_ON, 0, 0);
    ::PostMessageW(frame->m_hWnd, WM_PLAYER_CTRL, PCMD_MUTE, 0);
    // With the AC mode on, the same command flips the frame's own flag instead.
    Pump([&] { return frame->m_bMute != before; });
    EXPECT_NE(frame->m_bMute, before);
    ::DestroyWindow(listener);
}

TEST_F(FrameScreen, OptionsWindow) {
    OpenPlaying({kA});
    frame->OnBtnSetting();
    ASSERT_TRUE(frame->m_wndSetting && frame->m_wndSetting->m_hWnd);
    // Opening the options pauses the file; closing them at the end of the test must resume it.
    EXPECT_EQ(frame->m_nCurrentState, STATE_PAUSED);
    CSettingWnd& s = *frame->m_wndSetting;
    EXPECT_EQ(s.m_strFontText, CString(u"20 pt"));
    EXPECT_EQ(s.m_strSyncText, CString(u"0.0 sec"));
    Shot("options");
    // 15 is the smallest size, so one step down wraps to 30. Setting the frame's field directly
    // saves pressing the button through the whole range.
    frame->m_nFontSize = 15;
    s.OnButton(1004);
    EXPECT_EQ(s.m_strFontText, CString(u"30 pt"));
    // The same wrap for the sync: one step below -10 s comes out at +10 s.
    frame->m_nSync = -10000;
    s.OnButton(1007);
    EXPECT_EQ(s.m_strSyncText, CString(u"10.0 sec"));
    s.OnButton(1003);  // subtitles off, stored at once
    EXPECT_FALSE(frame->m_bSubscriptUse);
    // Starts at 9 so that a failed read does not look like the expected 0.
    DWORD v = 9;
    ReadRegDWORD(HKEY_LOCAL_MACHINE, &v, kRegMovara, u"SubscriptUse");
    EXPECT_EQ(v, 0u);
    ReadRegDWORD(HKEY_LOCAL_MACHINE, &v, kRegMovara, u"FontSize");
    EXPECT_EQ(v, 30u);
    // Keys: up from close goes to repeat, down from repeat to close.
    s.m_nFocusIndex = 0;
    MSG key{};
    key.hwnd = s.m_hWnd;
    key.message = WM_KEYDOWN;
    key.wParam = VK_UP;
    // The key goes straight to ProcessKey in a hand-made MSG, so the result does not depend on
    // which window has the focus.
    s.ProcessKey(&key);
    EXPECT_EQ(s.m_nFocusIndex, 8);
    key.wParam = VK_DOWN;
    s.ProcessKey(&key);
    EXPECT_EQ(s.m_nFocusIndex, 0);
    s.OnButton(1001);
    Pump([&] { return frame->m_nCurrentState == STATE_PLAYING; });
    EXPECT_EQ(frame->m_nCurrentState, STATE_PLAYING);
    // Closing destroys the window but keeps the CSettingWnd object, so test its m_hWnd and not the
    // pointer.
    EXPECT_FALSE(frame->m_wndSetting->m_hWnd);
}

TEST_F(FrameScreen, CompactViewListTimesAndProgress) {
    std::vector<std::u16string> seven;
    for (int i = 0; i < 7; ++i) seven.push_back(u"\\SDMMC\\Video\\" + std::u16string(1, char16_t(u'a' + i)) + u".mp4");
    for (const auto& f : seven) Known(f);
    Open();
    Fill(seven);
    // Nothing has been played yet, so the position, the path and the list's current entry are set
    // by hand. All three must name the same file.
    frame->m_nCurrentPos = 2;
    frame->m_strCurrentFile = frame->PathAt(2);
    frame->m_PlayList.SetCurrent(FALSE, 2);
    CNIPView& nip = frame->m_wndNIPView;
    nip.FillList();
    nip.SetCurSel(0);
    nip.DrawPageCount();
    // The page count follows the selection, row 0 shown as 001, while the mark stays on the
    // current file at row 2.
    EXPECT_EQ(nip.m_strPageCount, CString(u"(001/007)"));
    EXPECT_EQ(nip.m_list.GetMarkItem(), 2);
    nip.DrawTimes();
    EXPECT_EQ(nip.m_strElapsed, CString());  // stopped: empty fields
    frame->PlayFile(-1);
    // 3723000 ms is 1 h 2 min 3 s. Of the 7200000 ms set next, that is 0.517 of the 459-pixel bar:
    // 237.3, drawn as 237.
    fakekit::Kit().position = 3723000;
    Known(seven[2]).durationMs = 7200000;
    nip.DrawTimes();
    nip.DrawProgress();
    EXPECT_EQ(nip.m_strElapsed, CString(u"01:02:03"));
    EXPECT_EQ(nip.m_strTotal, CString(u"02:00:00"));
    EXPECT_EQ(nip.m_nProgressWidth, 237);
    frame->PlayFile(-1);  // paused keeps them
    nip.DrawTimes();
    EXPECT_EQ(nip.m_strElapsed, CString(u"01:02:03"));
    // A tap on the bar seeks only while playing or paused.
    nip.SendMessage(WM_LBUTTONUP, 0, Point(12, 121));
    Pump([&] { return fakekit::Kit().Count("Seek") > 0; });
    EXPECT_EQ(fakekit::Kit().Count("Seek 0"), 1);
}

TEST_F(FrameScreen, CaptionsFollowThePosition) {
    // The caption file must lie beside a.mp4, so the front volume has to be the SD card. It is
    // also written before OpenPlaying, because the parser is checked right after the start.
    const std::string card = wce::MountedVolumes().front().hostFolder;
    std::ofstream(card + "/Video/a.smi", std::ios::binary)
        << "<SAMI><BODY>\r\n<SYNC Start=1000><P Class=KRCC>Hello<br>World\r\n<SYNC Start=5000><P>&nbsp;\r\n</BODY>";
    OpenPlaying({kA});
    CScreenWnd& screen = frame->m_wndScreen;
    ASSERT_TRUE(screen.Parser());
    EXPECT_EQ(frame->m_btn[10].GetCheck(), 1);
    // 100 ms after the first SYNC at 1000, so inside the lookup window. The <br> comes out as a
    // line break.
    fakekit::Kit().position = 1100;
    screen.DrawSubtitle();
    EXPECT_EQ(screen.m_strCaption, CString(u"Hello\r\nWorld"));
    // Past the 250-ms window the caption stays 19 empty ticks, then is cleared once.
    fakekit::Kit().position = 2000;
    // Eighteen calls without a match leave the caption standing, and the next one clears it.
    for (int i = 0; i < 18; ++i) screen.DrawSubtitle();
    EXPECT_EQ(screen.m_strCaption, CString(u"Hello\r\nWorld"));
    screen.DrawSubtitle();
    EXPECT_EQ(screen.m_strCaption, CString());
    // The sync setting shifts the position the lookup uses.
    frame->m_nSync = 500;
    // 600 + 500 gives 1100, the same lookup position as at the start of the test.
    fakekit::Kit().position = 600;
    screen.DrawSubtitle();
    EXPECT_EQ(screen.m_strCaption, CString(u"Hello\r\nWorld"));
    Shot("caption");
    // The subtitle button turns them off.
    frame->OnBtnSubTitle();
    EXPECT_EQ(frame->m_btn[10].GetCheck(), 0);
    EXPECT_EQ(screen.m_strCaption, CString());
    std::error_code ec;
    // Without this, later tests that play a.mp4 would find captions too.
    fs::remove(card + "/Video/a.smi", ec);
}

TEST_F(FrameScreen, StorageRemoval) {
    struct Case {
        const char* name;
        std::u16string playing;
        std::u16string pulled;
        bool stops;
        const WCHAR* notice;
        // Files that remain in the list of three: the SD card holds two of them and the USB disk
        // one.
        int left;
    } cases[] = {
        {"SD pulled while a USB file plays", kU, u"SDMMC", false, nullptr, 1},
        {"SD pulled while an SD file plays", kA, u"SDMMC", true, kTextSdRemoved, 1},
        {"USB pulled while a USB file plays", kU, u"USB Disk", true, kTextUsbRemoved, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case unmounted one of the cards, so both are made again for every case.
        frametest::MakeCard(u"SDMMC", {"Video/a.mp4", "Video/b.mp4"});
        frametest::MakeCard(u"USB Disk", {"u.mp4"});
        std::error_code ec;
        // Drops the play list stored by the previous case, so that it cannot mix with the one
        // filled below.
        fs::remove(wce::DeviceRoot() + "/ResidentFlash/Movara/PlayList", ec);
        for (const auto& f : {kA, kB, kU}) Known(f);
        Open();
        Fill({kA, kB, kU});
        // The index follows the order given to Fill, where kU comes third, and must agree with the
        // path set next.
        frame->m_nCurrentPos = c.playing == kU ? 2 : 0;
        frame->m_strCurrentFile = CString(c.playing);
        frame->PlayFile(-1);
        ASSERT_EQ(frame->m_nCurrentState, STATE_PLAYING);
        TapScreen(200, 100);  // full screen: the removal brings NORMAL_SCREEN back
        const int notices = frame->m_nNotices;
        wce::UnmountVolume(c.pulled);
        Pump([&] { return frame->m_PlayList.GetCount() == c.left; }, 3000);
        // The list may shrink before the stop and the notice are through. The extra time also
        // gives an unwanted notice the chance to show up in the first case.
        PumpFor(100);
        EXPECT_EQ(frame->m_PlayList.GetCount(), c.left);
        EXPECT_EQ(frame->m_nCurrentState, c.stops ? STATE_STOPPED : STATE_PLAYING);
        EXPECT_EQ(frame->m_nNotices - notices, c.notice ? 1 : 0);
        if (c.notice) {
            EXPECT_EQ(frame->m_strLastNotice, CString(c.notice));
            EXPECT_EQ(frame->m_nScreenMode, NORMAL_SCREEN);
        }
        Close();
    }
    // The last case leaves the USB disk unmounted, and the suite mounts the cards only once.
    frametest::MakeCard(u"SDMMC", {"Video/a.mp4", "Video/b.mp4"});
    frametest::MakeCard(u"USB Disk", {"u.mp4"});
}

}  // namespace

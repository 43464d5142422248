// The frame's playback with the test kit: the first start's settings and the close, play and pause,
// files the kit refuses, next and previous at the ends, the end of a file, the rear camera and its
// return, and bad messages from other programs.
#include <filesystem>

#include "common/ui/RegHelpers.h"
#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"
#include "platform/core/sync.h"
#include "platform/registry/registry.h"
#include "players/video/tests/frame_harness.h"
#include "tests/support/child.h"

namespace fs = std::filesystem;
using frametest::Pump;
using frametest::PumpFor;

namespace {

DWORD Reg(const char16_t* name, DWORD def = 0xDEAD) {
    DWORD v = def;
    ReadRegDWORD(HKEY_LOCAL_MACHINE, &v, kRegMovara, name);
    return v;
}

const std::u16string kA = u"\\SDMMC\\Video\\a.mp4", kB = u"\\SDMMC\\Video\\b.mp4", kC = u"\\SDMMC\\Video\\c.mp4";

class FramePlay : public frametest::FrameTest {
protected:
    static void SetUpTestSuite() {
        FrameTest::SetUpTestSuite();
        frametest::MakeCard(u"SDMMC", {"Video/a.mp4", "Video/b.mp4", "Video/c.mp4"});
    }
    void OpenWith3() {
        for (auto* p : {&kA, &kB, &kC}) Known(*p);
        Open();
        Fill({kA, kB, kC});
    }
    bool Playing(const std::u16string& path) {
        return frame->m_nCurrentState == STATE_PLAYING && frame->m_strCurrentFile == CString(path);
    }
};

TEST_F(FramePlay, FirstStartWritesDefaultsAndCloseStoresTheRest) {
    Open();
    EXPECT_EQ(Reg(u"Repeat"), 1u);
    EXPECT_EQ(Reg(u"Sync"), 0u);
    EXPECT_EQ(Reg(u"FontSize"), 20u);
    EXPECT_EQ(Reg(u"Bold"), 1u);
    EXPECT_EQ(Reg(u"SubscriptUse"), 1u);
    EXPECT_EQ(Reg(u"Volume"), 0xDEADu);  // written only at close
    // Made (set) at creation; the activation check (every 500 ms, which a loaded machine may run
    // before this line) resets it once the player is in front.
    HANDLE ev = OpenEventW(EVENT_ALL_ACCESS, FALSE, hu::ipc::kEventVideoMbeClosed);
    ASSERT_NE(ev, nullptr);
    EXPECT_TRUE(Pump([&] { return WaitForSingleObject(ev, 0) == WAIT_TIMEOUT; }));
    CloseHandle(ev);
    EXPECT_EQ(frame->m_strLastNotice, CString());
    Close();
    EXPECT_EQ(Reg(u"Volume"), 16u);
    EXPECT_EQ(Reg(u"LastPlay"), 0u);
    EXPECT_EQ(fs::file_size(wce::DeviceRoot() + "/ResidentFlash/Movara/PlayList"), 16u);
}

TEST_F(FramePlay, PlayPauseAndResume) {
    OpenWith3();
    ASSERT_TRUE(frame->PlayFile(-1));
    EXPECT_TRUE(Playing(kA));
    EXPECT_EQ(frame->m_btn[7].GetCheck(), 1);
    EXPECT_EQ(fakekit::Kit().Count("Play"), 1);
    EXPECT_EQ(fakekit::Kit().kitState, CSR_STATE_PLAYING);
    frame->PlayFile(-1);
    EXPECT_EQ(frame->m_nCurrentState, STATE_PAUSED);
    EXPECT_TRUE(frame->m_bUserPause);
    EXPECT_EQ(frame->m_btn[7].GetCheck(), 0);
    frame->PlayFile(-1);
    EXPECT_EQ(frame->m_nCurrentState, STATE_PLAYING);
    EXPECT_FALSE(frame->m_bUserPause);
    EXPECT_EQ(fakekit::Kit().Count("Play"), 2);
    // The play list is saved with the playing file marked.
    CPlayList saved;
    ASSERT_TRUE(saved.LoadFile(kPlayListPath));
    EXPECT_EQ(saved.GetSavedIndex(), 0);
    // The volume went to the kit as its word.
    ASSERT_FALSE(fakekit::Kit().volumes.empty());
    EXPECT_EQ(fakekit::Kit().volumes.back(), CSRPlayMgr::VolumeWord(16));
}

TEST_F(FramePlay, FilesTheKitRefuses) {
    struct Case {
        const char* name;
        void (*setup)(fakekit::File&);
        DWORD skip;
        bool plays;
        bool cannotPlayNotice;
        int sizeWarnings;
    } cases[] = {
        {"720x480 plays", [](fakekit::File& f) { f.width = 720, f.height = 480; }, 0, true, false, 0},
        {"721x480 is refused with the size warning", [](fakekit::File& f) { f.width = 721, f.height = 480; }, 0, false, false, 1},
        {"720x481 is refused with the size warning", [](fakekit::File& f) { f.width = 720, f.height = 481; }, 0, false, false, 1},
        {"1280x720 with SizeWarnSkip: refused silently", [](fakekit::File& f) { f.width = 1280, f.height = 720; }, 1, false, false, 0},
        {"a DivX video does not play", [](fakekit::File& f) { f.mime = u"video/x-divx"; }, 0, false, true, 0},
        {"MPEG-1 does not play", [](fakekit::File& f) { f.mime = u"video/mpeg", f.mpegVersion = 1; }, 0, false, true, 0},
        {"MPEG-2 plays", [](fakekit::File& f) { f.mime = u"video/mpeg", f.mpegVersion = 2; }, 0, true, false, 0},
        {"no mime type does not play", [](fakekit::File& f) { f.mime.clear(); }, 0, false, true, 0},
        {"no video caps does not play", [](fakekit::File& f) { f.noCaps = true; }, 0, false, true, 0},
        {"the kit's open fails", [](fakekit::File& f) { f.openFails = true; }, 0, false, true, 0},
        {"never ready", [](fakekit::File& f) { f.neverReady = true; }, 0, false, true, 0},
        {"sizes in 8-byte fields are not read", [](fakekit::File& f) { f.width = 1280, f.height = 720, f.bigFields = true; }, 0, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakekit::Kit().Reset();
        WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegMovara, u"SizeWarnSkip", c.skip);
        c.setup(Known(kA));
        if (!frame) Open();
        while (frame->m_PlayList.GetCount() > 0) frame->m_PlayList.DeleteItem(FALSE, 0);
        Fill({kA});
        frame->m_nCurrentState = STATE_STOPPED;
        const int notices = frame->m_nNotices;
        const int warnings = answers->SizeWarnings();
        const int worded = answers->SizeWarningsWorded();
        frame->PlayFile(-1);
        PumpFor(50);
        EXPECT_EQ(frame->m_nCurrentState, c.plays ? STATE_PLAYING : STATE_STOPPED);
        EXPECT_EQ(fakekit::Kit().Count("Play"), c.plays ? 1 : 0);
        EXPECT_EQ(frame->m_nNotices - notices, c.cannotPlayNotice ? 1 : 0);
        if (c.cannotPlayNotice) {
            EXPECT_EQ(frame->m_strLastNotice, CString(kTextCannotPlay));
        }
        EXPECT_EQ(answers->SizeWarnings() - warnings, c.sizeWarnings);
        EXPECT_EQ(answers->SizeWarningsWorded() - worded, c.sizeWarnings) << "the warning's words";
        frame->StopByKey();
    }
}

TEST_F(FramePlay, NextAndPreviousAtTheEnds) {
    OpenWith3();
    struct Case {
        const char* name;
        int repeat, from;
        bool next;
        int to;
        bool switched;
    } cases[] = {
        {"next on the last, repeat 0", 0, 2, true, 2, false},
        {"next on the last, repeat 1", 1, 2, true, 0, true},
        {"previous on the first, repeat 0", 0, 0, false, 0, false},
        {"previous on the first, repeat 1", 1, 0, false, 2, true},
        {"next in the middle", 0, 1, true, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frame->m_nRepeat = c.repeat;
        frame->m_nCurrentPos = c.from;
        frame->m_strCurrentFile = frame->PathAt(c.from);
        frame->m_nCurrentState = STATE_PLAYING;
        const int opens = fakekit::Kit().Count("Open");
        if (c.next) frame->OnBtnNext();
        else frame->OnBtnPrev();
        EXPECT_EQ(frame->m_nCurrentPos, c.to);
        EXPECT_EQ(fakekit::Kit().Count("Open") - opens, c.switched ? 1 : 0);
        if (c.switched) {
            EXPECT_TRUE(Playing(frame->PathAt(c.to).Str()));
        }
    }
}

TEST_F(FramePlay, EndOfTheLastFile) {
    OpenWith3();
    frame->m_nRepeat = 0;
    frame->m_nCurrentPos = 2;
    frame->m_strCurrentFile = frame->PathAt(2);
    frame->PlayFile(-1);
    ASSERT_TRUE(Playing(kC));
    fakekit::PostEvent(CSR_EVENT_END);
    Pump([&] { return frame->m_nCurrentState == STATE_STOPPED && frame->m_nCurrentPos == 3; });
    EXPECT_EQ(frame->m_nCurrentState, STATE_STOPPED);
    EXPECT_EQ(frame->m_nCurrentPos, 3);  // one past the last
    EXPECT_EQ(frame->m_btn[7].GetCheck(), 0);
    EXPECT_EQ(fakekit::Kit().freedEvents, 1);
    // Previous from there replays the last file; an index past the end is never used.
    frame->OnBtnPrev();
    EXPECT_TRUE(Playing(kC));
    // With repeat the end of the last file starts the first.
    frame->m_nRepeat = 1;
    fakekit::PostEvent(CSR_EVENT_END);
    Pump([&] { return Playing(kA); });
    EXPECT_TRUE(Playing(kA));
    // Other events change nothing.
    fakekit::PostEvent(CSR_EVENT_DURATION, 5000);
    PumpFor(50);
    EXPECT_TRUE(Playing(kA));
}

TEST_F(FramePlay, RearCameraTakesTheScreenAndGivesItBack) {
    struct Case {
        const char* name;
        bool pause;
        int back;
        const char* resume;
    } cases[] = {
        {"playing", false, STATE_PLAYING, "Play"},
        {"paused at 95 s", true, STATE_PAUSED, "Pause"},
    };
    OpenWith3();
    HANDLE ev = OpenEventW(EVENT_ALL_ACCESS, FALSE, hu::ipc::kEventVideoMbeClosed);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frame->m_nCurrentState = STATE_STOPPED;
        frame->PlayFile(-1);
        if (c.pause) frame->PlayFile(-1);
        fakekit::Kit().position = 95000;
        ResetEvent(ev);
        ::SendMessageW(frame->m_hWnd, WM_TDMB_REARCAM_EXECUTE, 0, 0);
        EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
        EXPECT_EQ(frame->m_nCurrentState, STATE_STOPPED);
        EXPECT_FALSE(fakekit::Kit().players != 0 && frame->PlayMgr().HasPlayer());
        // Other pairs of WM_APP_STATE are not the camera's end.
        for (auto [w, l] : {std::pair{4, 2}, std::pair{16, 1}}) {
            ::PostMessageW(frame->m_hWnd, WM_APP_STATE, w, l);
            PumpFor(30);
            EXPECT_EQ(frame->m_nCurrentState, STATE_STOPPED);
        }
        fakekit::Kit().calls.clear();
        ::PostMessageW(frame->m_hWnd, WM_APP_STATE, APP_CAMVISTA_AV, STATE_END);
        Pump([&] { return frame->m_nCurrentState == c.back; });
        EXPECT_EQ(frame->m_nCurrentState, c.back);
        EXPECT_EQ(fakekit::Kit().Count("Seek 95000"), 1);
        std::string last;
        for (const auto& call : fakekit::Kit().calls)
            if (call == "Play" || call == "Pause") last = call;
        EXPECT_EQ(last, std::string(c.resume));
        EXPECT_EQ(frame->m_nScreenMode, NORMAL_SCREEN);
        frame->StopByKey();
    }
    CloseHandle(ev);
}

// The file went away while the camera had the screen: stopped, as a failed start.
TEST_F(FramePlay, RearCameraEndWithTheFileGone) {
    OpenWith3();
    frame->PlayFile(-1);
    ::SendMessageW(frame->m_hWnd, WM_TDMB_REARCAM_EXECUTE, 0, 0);
    Known(kA).openFails = true;
    fakekit::Kit().calls.clear();
    ::PostMessageW(frame->m_hWnd, WM_APP_STATE, APP_CAMVISTA_AV, STATE_END);
    Pump([&] { return !frame->m_bRearCam; });
    EXPECT_EQ(frame->m_nCurrentState, STATE_STOPPED);
    EXPECT_EQ(fakekit::Kit().Count("Seek"), 0);
    EXPECT_EQ(fakekit::Kit().Count("Play"), 0);
    EXPECT_EQ(frame->m_strLastNotice, CString(kTextCannotPlay));
}

// Commands and browser commands with values from anywhere.
TEST_F(FramePlay, OutOfRangeCommands) {
    OpenWith3();
    struct Case {
        UINT msg;
        WPARAM wp;
        LPARAM lp;
    } cases[] = {
        {WM_PLAYER_CTRL, PCMD_SET_VOLUME, 99},  {WM_PLAYER_CTRL, PCMD_SET_VOLUME, -5}, {WM_PLAYER_CTRL, 30, 0},
        {WM_PLAYER_CTRL, 0xFFFFFFFF, 0},         {WM_PLAYER_CTRL, PCMD_SEEK_X, -100000},
        {WM_FB_COMMAND, CMD_FB_PLAY, 7},         {WM_FB_COMMAND, CMD_FB_PLAY, -1},
        {WM_FB_COMMAND, CMD_FB_MOVE_UP, 0},      {WM_FB_COMMAND, CMD_FB_MOVE_DOWN, 2},
        {WM_FB_COMMAND, CMD_FB_MOVE_UP, 1 << 30}, {WM_FB_COMMAND, 99, 0},
        {WM_TARVO_START_MENT, 0, -1},            {WM_TARVO_START_MENT, 0, 0x7FFFFFFF},
        {WM_PLAYER_NEXT, 0, 0},
    };
    WriteRegDWORD(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Setting", u"MultiVolume", 1);
    for (const auto& c : cases) {
        ::PostMessageW(frame->m_hWnd, c.msg, c.wp, c.lp);
        PumpFor(30);
    }
    EXPECT_GE(frame->m_nVolume, 0);
    EXPECT_LE(frame->m_nVolume, 20);
    EXPECT_EQ(frame->m_PlayList.GetCount(), 3);
    ::PostMessageW(frame->m_hWnd, WM_PLAYER_CTRL, PCMD_SET_VOLUME, 99);
    PumpFor(30);
    EXPECT_EQ(frame->m_nVolume, 20);
    EXPECT_EQ(frame->m_btn[12].m_nTextIdx, 20);
}

// The browser closed by its play command (or by the close key) is let go at the next key-up: the
// release of the close key goes nowhere, every other key works again.
TEST_F(FramePlay, KeysAfterTheBrowserHasClosed) {
    OpenWith3();
    frame->OpenBrowser();
    ASSERT_TRUE(frame->m_pFileBrowser && frame->m_pFileBrowser->m_hWnd);
    ::PostMessageW(frame->m_hWnd, WM_FB_COMMAND, CMD_FB_PLAY, 1);
    ::PostMessageW(frame->m_hWnd, WM_FB_COMMAND, CMD_FB_CLOSING, 0);
    Pump([&] { return !frame->m_pFileBrowser->m_hWnd; });
    ASSERT_TRUE(Playing(kB));
    ::PostMessageW(frame->m_hWnd, WM_KEYUP, 201, 0);  // play/pause
    Pump([&] { return frame->m_nCurrentState == STATE_PAUSED; });
    EXPECT_EQ(frame->m_nCurrentState, STATE_PAUSED);
    EXPECT_FALSE(frame->m_pFileBrowser);
    // Closed by its close key: that key's release does not close the player too.
    frame->OpenBrowser();
    ::PostMessageW(frame->m_hWnd, WM_KEYDOWN, 214, 0);
    Pump([&] { return !frame->m_pFileBrowser->m_hWnd; });
    ::PostMessageW(frame->m_hWnd, WM_KEYUP, 214, 0);
    PumpFor(100);
    EXPECT_TRUE(frame->IsWindow());
    EXPECT_FALSE(frame->m_pFileBrowser);
}

// The kit reports a failure of a file whose card went away: the removal notice names the card;
// a report about a player already released changes nothing.
TEST_F(FramePlay, FailureReportsOfAGoneFile) {
    const std::string card = frametest::MakeCard(u"SDMMC", {"Video/a.mp4", "Video/b.mp4", "Video/c.mp4"});
    OpenWith3();
    frame->PlayFile(-1);
    const int notices = frame->m_nNotices;
    wce::UnmountVolume(u"SDMMC");
    ::PostMessageW(frame->m_hWnd, WM_PLAYER_BADFILE_MSG, 0, 0);
    Pump([&] { return frame->m_nNotices > notices; });
    PumpFor(100);
    EXPECT_EQ(frame->m_nNotices - notices, 1);
    EXPECT_EQ(frame->m_strLastNotice, CString(kTextSdRemoved));
    EXPECT_EQ(frame->m_nCurrentState, STATE_STOPPED);
    ::PostMessageW(frame->m_hWnd, WM_PLAYER_BADFILE_MSG, 0, 0);
    PumpFor(100);
    EXPECT_EQ(frame->m_nNotices - notices, 1);
    Close();
    frametest::MakeCard(u"SDMMC", {"Video/a.mp4", "Video/b.mp4", "Video/c.mp4"});
}

HU_CHILD(no_kit) {
    CSRPlayMgr::SetCreateMedia([](ICSRMediaFactory** f) -> HRESULT {
        *f = nullptr;
        return E_FAIL;
    });
    CSRPlayMgr mgr;  // ends the process
    return 0;
}

// Without a media kit the player cannot run: the process ends with code 1.
TEST(PlayManager, NoKitEndsTheProcess) {
    hu::ChildProcess child = hu::StartChild("no_kit");
    EXPECT_EQ(child.Wait(), 1);
}

HU_CHILD(post_kit_events) {
    HWND movara = ::FindWindowW(nullptr, u"Movara");
    if (!movara) return 1;
    for (WPARAM wp : {WPARAM(0x1234567890), WPARAM(8), WPARAM(~0ull)}) ::PostMessageW(movara, WM_KIT_EVENT, wp, 0);
    return 0;
}

// Event records are pointers: only the kit of the player's own process can post one.
TEST_F(FramePlay, KitEventsFromAnotherProgramAreIgnored) {
    OpenWith3();
    frame->PlayFile(-1);
    hu::ChildProcess child = hu::StartChild("post_kit_events");
    EXPECT_EQ(child.Wait(), 0);
    PumpFor(300);
    EXPECT_TRUE(Playing(kA));
    EXPECT_EQ(fakekit::Kit().freedEvents + fakekit::Kit().foreignEvents, 0);
    // The kit's own end-of-file record still counts.
    fakekit::PostEvent(CSR_EVENT_END);
    Pump([&] { return Playing(kB); });
    EXPECT_TRUE(Playing(kB));
    EXPECT_EQ(fakekit::Kit().freedEvents, 1);
}

// Positions the kit does not know yet (-1) are read again up to ten times, 50 ms apart.
TEST_F(FramePlay, PositionsRetryUnknownTimes) {
    OpenWith3();
    frame->PlayFile(-1);
    CSRPlayMgr& mgr = frame->PlayMgr();
    struct Case {
        int invalid;
        LONG position;
        int seconds;
    } cases[] = {{0, 4500, 4}, {10, 7000, 7}, {11, 9000, 0}, {30, 9000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.invalid);
        fakekit::Kit().invalidPositions = c.invalid;
        fakekit::Kit().position = c.position;
        EXPECT_EQ(mgr.GetPos(), c.seconds);
        fakekit::Kit().invalidPositions = 0;
    }
    EXPECT_EQ(mgr.GetDuration(), 120);
}

// A stored volume, font size and repeat out of range.
TEST_F(FramePlay, StoredValuesOutOfRange) {
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegMovara, u"Volume", 25);
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegMovara, u"FontSize", 0);
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegMovara, u"Sync", 99999);
    WriteRegDWORD(HKEY_LOCAL_MACHINE, kRegMovara, u"Repeat", 7);
    OpenWith3();
    EXPECT_EQ(frame->m_btn[12].m_nTextIdx, 20);
    frame->m_nCurrentPos = 2;
    frame->m_strCurrentFile = frame->PathAt(2);
    frame->OnBtnNext();  // repeat 7 is not 1: no wrap
    EXPECT_EQ(frame->m_nCurrentPos, 2);
    frame->PlayFile(-1);
    EXPECT_EQ(fakekit::Kit().volumes.back(), CSRPlayMgr::VolumeWord(20));
    Close();
    EXPECT_EQ(Reg(u"Volume"), 20u);
}

}  // namespace

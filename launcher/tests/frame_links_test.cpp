// The frame's two links on a launcher frame window of this process: the black-box link given up while
// a black-box program (rows 14 and 15) runs and taken back when it ends or fails to start, and the
// navigation program's link (the answer's fall-back to the window "TarvoSub", fixes published 10 ms
// after the last one, a record with a wrong tag kept but not published).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/ipc/gps_record.h"
#include "launcher/NaviRecords.h"
#include "launcher/tests/frame_support.h"
#include "platform/core/devices_hook.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"

namespace {

// ---- the black-box link ----

// The recorder's driver "MTK1:": it opens while `present`, takes every write and says nothing.
std::mutex gMu;
// Read by the "MTK1:" opener under gMu at each opening, so a change affects the next connect and
// not a link already open. It outlives a single test, and whoever clears it must set it again, or
// every later ConnectBlackBox expected to give 1 fails.
bool gPresent = true;

class QuietRecorder : public wce::StreamDevice {
public:
    BOOL Write(const void*, DWORD toWrite, DWORD* written) override {
        *written = toWrite;
        return TRUE;
    }
    // A read succeeds with zero bytes, so the recorder looks present but silent rather than
    // broken.
    BOOL Read(void*, DWORD, DWORD* read) override {
        *read = 0;
        return TRUE;
    }
};

// Judges the link from outside, by whether the named mutex exists. The handle is closed at once
// because an open one would itself keep the mutex alive, and later calls would still find it after
// the link was dropped.
bool Linked() {
    HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, u"MUTEX_BBOX_ACCESS");
    if (h) CloseHandle(h);
    return h != nullptr;
}

// Gives each test its own live frame whose program starts go to a recording starter. The driver
// opener and window classes are registered once for the suite.
class FrameLinks : public screens::Suite {
protected:
    static void SetUpTestSuite() {
        screens::Suite::SetUpTestSuite();
        wce::RegisterDeviceOpener(u"MTK1:", [](std::u16string_view, DWORD, DWORD, DWORD, DWORD) -> HANDLE {
            std::lock_guard<std::mutex> g(gMu);
            if (!gPresent) {
                SetLastError(ERROR_FILE_NOT_FOUND);
                return INVALID_HANDLE_VALUE;
            }
            return wce::AddHandle(std::make_shared<QuietRecorder>());
        });
        wmtest::RegisterRecorder(u"WCE_Solution_Tarvo");
        wmtest::RegisterRecorder(u"FrameLinksOther");
    }
    void SetUp() override {
        // The starter is in place before the frame opens and is put back only after the frame is
        // gone, so the global pointer never outlasts starter_.
        previous_ = SetProgramStarter(&starter_);
        frame_ = std::make_unique<frametest::LiveFrame>();
        ASSERT_TRUE(frame_->Open());
        wmtest::ClearLog();
    }
    void TearDown() override {
        frame_->m_cFuncMgr.DisconnectBlackBox();
        frame_.reset();
        SetProgramStarter(previous_);
        // Tests may have destroyed some of these windows themselves, hence the IsWindow check.
        for (HWND w : windows_)
            if (::IsWindow(w)) ::DestroyWindow(w);
        wmtest::ClearHandlers();
        wmtest::ClearLog();
    }
    void AppState(WPARAM app, LPARAM state) {
        // Handed straight to the frame instead of posted, so the effect on the link can be checked
        // as soon as this returns.
        MSG msg{nullptr, 1243, app, state, 0, {}};  // WM_APP_STATE, as every program broadcasts it
        frame_->PreTranslateMessage(&msg);
    }
    HWND Window(const char16_t* cls, const char16_t* title) {
        HWND w = wmtest::MakeWindow(cls, title, WS_POPUP, RECT{0, 0, 10, 10});
        windows_.push_back(w);
        return w;
    }

    frametest::RecordingStarter starter_;
    IProgramStarter* previous_ = nullptr;
    std::unique_ptr<frametest::LiveFrame> frame_;
    std::vector<HWND> windows_;
};

TEST_F(FrameLinks, TheBlackBoxProgramsTakeTheLinkAndGiveItBackAtTheirEnd) {
    struct Case {
        const char* name;
        int row;
        bool dropped;
    } cases[] = {
        {"row 14, the live view", 14, true},
        {"row 15, the recordings", 15, true},
        {"row 6, the video player", 6, false},
        {"row 16, the trip program", 16, false},
    };
    // Every row begins with a fresh link and ends without one, so no row passes on what the
    // previous one left. Row 14 must return 1 with the mutex gone; row 6 must return 1 with it
    // still there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(frame_->m_cFuncMgr.ConnectBlackBox(), 1);
        ASSERT_TRUE(Linked());
        EXPECT_EQ(frame_->ExcuteProgram(c.row), 1);
        EXPECT_EQ(Linked(), !c.dropped);
        frame_->m_cFuncMgr.DisconnectBlackBox();
    }

    // Taken back when a black-box program (application 31 or 32) ends, and only then.
    struct Ending {
        WPARAM app;
        LPARAM state;
        bool back;
    } ends[] = {
        {31, 1, false},  // started, not ended
        {3, 2, false},   // another program ended
        {31, 2, true},
        {32, 2, true},
    };
    // Row 14 is the program started each time, yet the end of application 32 also brings the link
    // back: the number need not match the row that dropped it.
    for (const Ending& e : ends) {
        SCOPED_TRACE(testing::Message() << "application " << e.app << " state " << e.state);
        ASSERT_EQ(frame_->m_cFuncMgr.ConnectBlackBox(), 1);
        ASSERT_EQ(frame_->ExcuteProgram(14), 1);
        ASSERT_FALSE(Linked());
        AppState(e.app, e.state);
        EXPECT_EQ(Linked(), e.back);
        frame_->m_cFuncMgr.DisconnectBlackBox();
    }
}

TEST_F(FrameLinks, ABlackBoxProgramThatFailsToStartGivesTheLinkBack) {
    starter_.result = FALSE;
    for (int row : {14, 15}) {
        SCOPED_TRACE(row);
        ASSERT_EQ(frame_->m_cFuncMgr.ConnectBlackBox(), 1);
        EXPECT_EQ(frame_->ExcuteProgram(row), 0);
        // The link is back by the time the failed start returns; no application message is sent
        // here to trigger it.
        EXPECT_TRUE(Linked());
        frame_->m_cFuncMgr.DisconnectBlackBox();
    }
    // Without the recorder the link cannot come back, and nothing else happens.
    {
        // The lock is confined to this block because the opener takes gMu too; holding it across
        // ExcuteProgram would block an attempt to reconnect.
        std::lock_guard<std::mutex> g(gMu);
        gPresent = false;
    }
    EXPECT_EQ(frame_->ExcuteProgram(14), 0);
    EXPECT_FALSE(Linked());
    // The checks above are EXPECTs, so this point is reached even when they fail and the recorder
    // is present again for other tests.
    std::lock_guard<std::mutex> g(gMu);
    gPresent = true;
}

// ---- the navigation program's link ----

NaviFixRecord Fix(std::uint32_t date, std::uint32_t tag = 201092) {
    NaviFixRecord r{};
    r.tag = tag;
    // Positions are in 360000ths of a degree: a latitude of 37 * 360000 = 13320000 is read back as
    // 37.0 once published.
    r.longitude = 127 * 360000;
    r.latitude = 37 * 360000;
    r.speed = 50;
    r.course = 90;
    r.fix = 1;
    r.date = date;
    r.timeOfDay = 12 * 3600;
    return r;
}

// Reads through a separate reader, as another program would, not from the frame's own copy in
// m_NaviFix.
GpsDataToMem Published() {
    COdolinePlus_DeamonGPS reader;
    GpsDataToMem r{};
    reader.ReadGpsData(&r);
    return r;
}

TEST_F(FrameLinks, TheLauncherAnswersTheNavigationWindowOrElseTarvoSub) {
    struct Case {
        const char* name;
        bool navi;       // class "WCE_Solution_Tarvo", title "Tarvo"
        bool lookalike;  // title "Tarvo", another class
        bool sub;        // title "TarvoSub"
        const char16_t* answered;
    } cases[] = {
        {"the navigation window", true, false, true, u"Tarvo"},
        {"only TarvoSub", false, false, true, u"TarvoSub"},
        {"a window titled Tarvo of another class, and TarvoSub", false, true, true, u"TarvoSub"},
        {"neither", false, true, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HWND> made;
        if (c.navi) made.push_back(Window(u"WCE_Solution_Tarvo", u"Tarvo"));
        if (c.lookalike) made.push_back(Window(u"FrameLinksOther", u"Tarvo"));
        if (c.sub) made.push_back(Window(u"FrameLinksOther", u"TarvoSub"));
        std::vector<std::pair<HWND, std::vector<unsigned char>>> got;
        // The bytes are copied because WM_COPYDATA data is valid only while the message is being
        // handled.
        wmtest::OnMessage(WM_COPYDATA, [&](HWND h, UINT, WPARAM wp, LPARAM lp) -> LRESULT {
            auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
            if (wp == 201000 && cds) {
                auto* b = static_cast<const unsigned char*>(cds->lpData);
                if (cds->dwData == 201032) got.push_back({h, std::vector<unsigned char>(b, b + cds->cbData)});
            }
            return TRUE;
        });
        // The answer is sent, not posted, so it is in `got` on return and no pumping is needed.
        frame_->OnTarvoQueryLauncher();
        if (!c.answered) {
            EXPECT_TRUE(got.empty());
        } else {
            ASSERT_EQ(got.size(), 1u);
            WCHAR title[16] = {};
            ::GetWindowTextW(got[0].first, title, 16);
            EXPECT_EQ(std::u16string(title), c.answered);
            // The size is asserted first, since the name is read at offset 96 of the record.
            ASSERT_EQ(got[0].second.size(), 136u);
            EXPECT_STREQ(reinterpret_cast<const char*>(got[0].second.data() + 96), "Launcher");
        }
        wmtest::ClearHandlers();
        // Removed before the next case, whose look-up would otherwise find them.
        for (HWND w : made) ::DestroyWindow(w);
    }
}

TEST_F(FrameLinks, OfTwoFixesWithinTenMillisecondsOnlyTheSecondIsPublished) {
    Window(u"WCE_Solution_Tarvo", u"Tarvo");  // this process is the navigation program
    const NaviFixRecord first = Fix(20150101), second = Fix(20150202);
    COPYDATASTRUCT cds{201092, 136, const_cast<NaviFixRecord*>(&first)};
    ASSERT_TRUE(frame_->OnNaviCopyData(201000, &cds));
    EXPECT_EQ(frame_->m_NaviFix.date, 20150101u);
    EXPECT_NE(Published().date, 20150101u) << "published at once";
    cds.lpData = const_cast<NaviFixRecord*>(&second);
    // The test pumps no messages between the two records, giving a timer message for the first no
    // chance to be handled here.
    ASSERT_TRUE(frame_->OnNaviCopyData(201000, &cds));  // before the first one's 10 ms are over
    EXPECT_EQ(frame_->m_NaviFix.date, 20150202u);
    std::vector<std::uint32_t> seen;
    // Keeps each change of the published date, so the first fix would be noticed even if the
    // second soon replaced it.
    EXPECT_TRUE(screens::Pump(
        [&] {
            const std::uint32_t d = Published().date;
            if (seen.empty() || seen.back() != d) seen.push_back(d);
            return d == 20150202u;
        },
        30000));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 20150101u), 0);
    // One run of timer 40 served both records.
    EXPECT_EQ(frame_->TimerCount(40), 1);
    EXPECT_NEAR(Published().latitude, 37.0f, 1e-4f);
}

TEST_F(FrameLinks, AFixWithAWrongTagIsKeptButNotPublished) {
    Window(u"WCE_Solution_Tarvo", u"Tarvo");
    const NaviFixRecord good = Fix(20160303);
    COPYDATASTRUCT cds{201092, 136, const_cast<NaviFixRecord*>(&good)};
    ASSERT_TRUE(frame_->OnNaviCopyData(201000, &cds));
    // Publishing a good fix first leaves a known date that the wrong record must not replace.
    ASSERT_TRUE(screens::Pump([&] { return Published().date == 20160303u; }, 30000));

    const NaviFixRecord wrong = Fix(20160404, 201093);  // the link's identifiers right, the record's word not
    cds.lpData = const_cast<NaviFixRecord*>(&wrong);
    ASSERT_TRUE(frame_->OnNaviCopyData(201000, &cds));
    EXPECT_EQ(frame_->m_NaviFix.tag, 201093u);
    EXPECT_EQ(frame_->m_NaviFix.date, 20160404u);
    // The count is 1 after the good fix; waiting for 2 proves the wrong record's turn to be
    // published has passed. Checked earlier, the old date would prove nothing.
    EXPECT_TRUE(screens::Pump([&] { return frame_->TimerCount(40) == 2; }, 30000));
    EXPECT_EQ(Published().date, 20160303u);
}

}  // namespace

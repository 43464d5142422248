// ExcuteProgram's branches on a frame object of this process (no frame window): which way each
// row starts, with which file and command line, what is told around the start, and the refusals.
// The system's part is a recording starter; the windows the launcher looks for are made here.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/ipc/messages.h"
#include "common/ui/PopUpDlg.h"
#include "common/ui/UiConfig.h"
#include "launcher/LauncherFrame.h"
#include "launcher/ProgramStart.h"
#include "platform/core/sync.h"
#include "platform/registry/registry.h"
#include "platform/windowing/tests/support.h"

namespace {

// The marker is posted through the same queue as the launcher's own broadcasts, so its place in
// the log parts what was announced before the start from what came after it.
constexpr UINT kMarker = WM_APP + 0x77;  // broadcast by the starter when the shell start happens

struct Call {
    std::string how;  // "open", "create" or "trusted"
    std::u16string file;
    std::u16string args;  // "(none)" for NULL
};

// Each call is recorded before its result is decided, so refused and failed starts show up in
// calls too. ShellOpen posts the marker even when it then reports failure; CreateProgram posts
// none, so BroadcastsBeforeStart would wait in vain after a start as a process.
class RecordingStarter final : public IProgramStarter {
public:
    std::vector<Call> calls;
    // Returned by ShellOpen and CreateProgram, and by StartTrusted once trustedResult has let the
    // file through.
    BOOL result = TRUE;
    BOOL ShellOpen(LPCWSTR file, LPCWSTR parameters) override {
        calls.push_back({"open", file, parameters ? parameters : u"(none)"});
        ::PostMessageW(HWND_BROADCAST, kMarker, 0, 0);
        return result;
    }
    BOOL CreateProgram(LPCWSTR path, LPCWSTR cmdLine) override {
        calls.push_back({"create", path, cmdLine ? cmdLine : u"(none)"});
        return result;
    }
    BOOL StartTrusted(LPCWSTR file, LPCWSTR parameters) override {
        calls.push_back({"trusted", file, parameters ? parameters : u"(none)"});
        // A refusal posts no marker. When the launcher then falls back to ShellOpen, that call
        // posts the one marker of the start.
        if (!trustedResult) return FALSE;
        ::PostMessageW(HWND_BROADCAST, kMarker, 0, 0);
        return result;
    }
    BOOL trustedResult = TRUE;  // FALSE: the trust check refuses the file
};

// Puts the recording starter in place of the process-wide one and gives the frame the two things a
// start changes: the animation event and the active flag. Tests call ExcuteProgram directly, then
// read starter_.calls for what was started and the window log for what was announced.
class ProgramStart : public wmtest::ServerSuite {
protected:
    // This hides the base suite's function of the same name, so the base one has to be called here
    // by hand. The window class is registered once for the suite, before any SetUp makes a window
    // of it.
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        wmtest::RegisterRecorder(u"ProgramStartRec");
    }
    void SetUp() override {
        previous_ = SetProgramStarter(&starter_);
        listener_ = wmtest::MakeWindow(u"ProgramStartRec", u"listener", WS_POPUP, RECT{0, 0, 10, 10});
        // Manual reset and signalled at first: the animation counts as running, and a wait on the
        // event does not use the signal up.
        frame_.m_hLauncherActive = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
        frame_.m_bLauncherActive = TRUE;
        // Cleared last, so that the messages of the listener's own creation are not in the log
        // when a test begins.
        wmtest::ClearLog();
    }
    void TearDown() override {
        // The starter is a member of the fixture and dies with it, so the previous one goes back
        // first.
        SetProgramStarter(previous_);
        // (A window the launcher closed is gone already.)
        for (HWND w : extra_)
            if (::IsWindow(w)) ::DestroyWindow(w);
        ::DestroyWindow(listener_);
        ::CloseHandle(frame_.m_hLauncherActive);
        // The frame outlives this function by a little; with NULL here it does not hold on to a
        // closed handle.
        frame_.m_hLauncherActive = nullptr;
        wmtest::ClearLog();
    }
    // Makes a top-level window that the launcher can find by its title and whose messages are
    // logged. TearDown destroys it if it still exists, so a test may destroy it earlier itself.
    HWND Window(const char16_t* title) {
        HWND w = wmtest::MakeWindow(u"ProgramStartRec", title, WS_POPUP, RECT{0, 0, 10, 10});
        extra_.push_back(w);
        return w;
    }
    // The broadcasts the listener got up to the starter's marker, as "message:wParam:lParam".
    std::vector<std::string> BroadcastsBeforeStart() {
        // Posted messages reach the log only while this thread pumps, hence the wait before
        // reading.
        EXPECT_TRUE(wmtest::PumpUntil([] { return wmtest::Has(kMarker); }));
        std::vector<std::string> out;
        for (const wmtest::Seen& s : wmtest::Log()) {
            // A broadcast reaches each top-level window. With a second recorder window open the
            // same message is logged twice, and this keeps the listener's copy.
            if (s.hwnd != listener_) continue;
            // Reading stops at the listener's first marker, so a test with two starts must clear
            // the log between them, or it reads the first start again.
            if (s.msg == kMarker) break;
            if (s.msg == WM_LAUN_RUN_TARVO || s.msg == WM_LAUN_TARVO_RUNNING)
                out.push_back(std::to_string(s.msg) + ":" + std::to_string(s.wp) + ":" + std::to_string(s.lp));
        }
        return out;
    }
    // A zero timeout only looks at the event: signalled means the animation runs, reset means a
    // start has paused it.
    bool AnimationRuns() { return ::WaitForSingleObject(frame_.m_hLauncherActive, 0) == WAIT_OBJECT_0; }

    CLauncherFrame frame_;
    RecordingStarter starter_;
    IProgramStarter* previous_ = nullptr;
    HWND listener_ = nullptr;
    std::vector<HWND> extra_;
};

// Four rows that start through ShellOpen, with the argument string passed on unchanged. A NULL
// argument must stay NULL, which the recorder writes as "(none)" and so keeps apart from an empty
// string.
TEST_F(ProgramStart, RowsStartWithTheShellAndTheirCommandLine) {
    struct Case {
        int row;
        const char16_t* args;
        const char16_t* expectArgs;
    } cases[] = {
        {PROG_MOVARA, nullptr, u"(none)"},
        {PROG_TELVISTO, u"DMB_RUNNING", u"DMB_RUNNING"},
        {PROG_MANUAL_HW, u"HW", u"HW"},
        {PROG_CAMVISTA, u"AV_AUTORUN", u"AV_AUTORUN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Emptied for each row, so that the size of 1 and calls[0] speak of this row alone.
        starter_.calls.clear();
        EXPECT_EQ(frame_.ExcuteProgram(c.row, nullptr, c.args), 1);
        ASSERT_EQ(starter_.calls.size(), 1u);
        EXPECT_EQ(starter_.calls[0].how, "open");
        EXPECT_EQ(starter_.calls[0].file, kProgramTable[c.row].path);
        EXPECT_EQ(starter_.calls[0].args, c.expectArgs);
    }
    EXPECT_TRUE(frame_.m_cFuncMgr.m_bTdmbStarted);  // row 2 was among them
}

TEST_F(ProgramStart, AStartPausesTheHomeAnimationAndAFailedOneDoesNot) {
    // The failed start comes first because the event begins signalled. After a successful start it
    // is reset, and nothing in this test would set it again.
    starter_.result = FALSE;
    EXPECT_EQ(frame_.ExcuteProgram(PROG_TELVISTO, nullptr, u"DMB_RUNNING"), 0);
    EXPECT_TRUE(AnimationRuns());
    EXPECT_TRUE(frame_.m_bLauncherActive);
    EXPECT_FALSE(frame_.m_cFuncMgr.m_bTdmbStarted);
    starter_.result = TRUE;
    EXPECT_EQ(frame_.ExcuteProgram(PROG_SONELLE), 1);
    EXPECT_FALSE(AnimationRuns());
    EXPECT_FALSE(frame_.m_bLauncherActive);
}

TEST_F(ProgramStart, TheCountOfRunningProgramsGoesByTopLevelWindowsOnly) {
    // The device's own census: a program's window counts whatever its title's case, a child window
    // of that title does not (as a search for a top-level window finds it).
    CLaunFunction& fm = frame_.m_cFuncMgr;
    fm.LoadProgramTable();
    HWND photino = Window(u"PHOTINO");
    // The title matches a program's exactly, so being a child is the one thing that keeps it from
    // counting. It is destroyed with its parent and needs no entry in extra_.
    HWND child = wmtest::MakeWindow(u"ProgramStartRec", u"Telvisto", WS_CHILD, RECT{0, 0, 5, 5}, photino);
    ASSERT_NE(child, nullptr);
    // The baseline already includes the PHOTINO window. The later counts are relative to it, so
    // other program windows on the machine do not matter as long as they stay the same.
    const int others = fm.CountRunningPrograms(TRUE);  // (the test program's own process is no program)
    EXPECT_TRUE(fm.m_Programs[PROG_PHOTINO].bRunning);
    EXPECT_FALSE(fm.m_Programs[PROG_TELVISTO].bRunning);
    EXPECT_FALSE(fm.m_Programs[PROG_GAMEDECK].bRunning);
    HWND games = Window(u"Gamedeck");
    EXPECT_EQ(fm.CountRunningPrograms(TRUE), others + 1);
    EXPECT_TRUE(fm.m_Programs[PROG_GAMEDECK].bRunning);
    ::DestroyWindow(games);
    ::DestroyWindow(photino);
    // Both windows are gone, and the baseline held one of them. With a baseline of 1 the three
    // counts are 1, 2 and 0.
    EXPECT_EQ(fm.CountRunningPrograms(TRUE), others - 1);
    EXPECT_FALSE(fm.m_Programs[PROG_PHOTINO].bRunning);
}

TEST_F(ProgramStart, TheTelevisionMarkEndsOnlyWithThePlayersEnd) {
    EXPECT_EQ(frame_.ExcuteProgram(PROG_TELVISTO, nullptr, u"DMB_RUNNING"), 1);
    ASSERT_TRUE(frame_.m_cFuncMgr.m_bTdmbStarted);
    // The cases share one mark and run in order. The one that clears it must stay last, since no
    // case sets the mark again.
    struct Case {
        WPARAM app;
        LPARAM state;
        bool stillMarked;
    } cases[] = {
        {APP_TELVISTO, STATE_START, true},  // started, not ended
        {APP_MOVARA, STATE_END, true},      // another program ended
        {APP_TELVISTO, 4, true},
        {APP_TELVISTO, STATE_END, false},
    };
    for (const Case& c : cases) {
        // The message is handed straight to PreTranslateMessage, without a queue, so the mark can
        // be read right after the call.
        MSG msg{nullptr, WM_APP_STATE, c.app, c.state, 0, {}};
        frame_.PreTranslateMessage(&msg);
        EXPECT_EQ(frame_.m_cFuncMgr.m_bTdmbStarted != FALSE, c.stillMarked) << c.app << "/" << c.state;
    }
}

// With PROG_NONE the path argument names the file. Without a path nothing is started, whatever the
// arguments; with one, the path is passed on as given, and the start pauses the animation like
// that of a table row.
TEST_F(ProgramStart, PathForm) {
    EXPECT_EQ(frame_.ExcuteProgram(PROG_NONE, nullptr, u"x"), 0);
    EXPECT_TRUE(starter_.calls.empty());
    EXPECT_EQ(frame_.ExcuteProgram(PROG_NONE, u"\\SDMMC\\Factest.exe", nullptr), 1);
    ASSERT_EQ(starter_.calls.size(), 1u);
    EXPECT_EQ(starter_.calls[0].file, u"\\SDMMC\\Factest.exe");
    EXPECT_EQ(starter_.calls[0].args, u"(none)");
    EXPECT_FALSE(AnimationRuns());
}

TEST_F(ProgramStart, NothingStartsWhileTheUpdateRunsOrForARowOutsideTheTable) {
    // The four rows stand for the different ways to start: the checked start, the shell, a new
    // process and the path form. The update flag has to stop each before the starter is reached.
    frame_.m_bUpdateRunning = TRUE;
    for (int row : {PROG_TARVO, PROG_MOVARA, PROG_CONTIVO_START, PROG_NONE})
        EXPECT_EQ(frame_.ExcuteProgram(row, row == PROG_NONE ? u"\\x.exe" : nullptr, nullptr), 0) << row;
    frame_.m_bUpdateRunning = FALSE;
    // PROG_SPEAKPLAY has an entry in kProgramTable and is refused all the same. kProgramRows is
    // the first index past the end, so it guards against an off-by-one in the range check.
    for (int row : {static_cast<int>(PROG_SPEAKPLAY), kProgramRows, -2, 1000}) EXPECT_EQ(frame_.ExcuteProgram(row), 0) << row;
    EXPECT_TRUE(starter_.calls.empty());
    EXPECT_TRUE(AnimationRuns());
}

TEST_F(ProgramStart, NavigationStartIsAnnouncedBeforeTheShellStart) {
    EXPECT_EQ(frame_.ExcuteProgram(PROG_TARVO), 1);
    // The message numbers are written out, so a change of the constants fails here too. Other
    // programs receive these values.
    EXPECT_EQ(BroadcastsBeforeStart(), (std::vector<std::string>{"1315:1:0"}));
    wmtest::ClearLog();
    // With a window of this title open, a second message follows the first, and both still come
    // before the start.
    Window(u"Tarvo");
    EXPECT_EQ(frame_.ExcuteProgram(PROG_TARVO, nullptr, u"DMB_PIP"), 1);
    EXPECT_EQ(BroadcastsBeforeStart(), (std::vector<std::string>{"1315:1:0", "1825:0:0"}));
    // The call of the first start is still in the list, so the newest one is taken.
    EXPECT_EQ(starter_.calls.back().args, u"DMB_PIP");
}

TEST_F(ProgramStart, TheNavigationProgramStartsFromItsCheckedBytesOrElseFromItsFile) {
    // Signed: from the bytes the trust check read (so that its position records are taken).
    EXPECT_EQ(frame_.ExcuteProgram(PROG_TARVO), 1);
    ASSERT_EQ(starter_.calls.size(), 1u);
    EXPECT_EQ(starter_.calls[0].how, "trusted");
    EXPECT_EQ(starter_.calls[0].file, kProgramTable[PROG_TARVO].path);
    // Refused by the check: the user's tap still starts it, from its file.
    starter_.calls.clear();
    starter_.trustedResult = FALSE;
    EXPECT_EQ(frame_.ExcuteProgram(PROG_TARVO), 1);
    // The refused attempt is calls[0] and the fallback calls[1]. ExcuteProgram returns 1 because
    // ShellOpen succeeded.
    ASSERT_EQ(starter_.calls.size(), 2u);
    EXPECT_EQ(starter_.calls[1].how, "open");
    EXPECT_EQ(starter_.calls[1].file, kProgramTable[PROG_TARVO].path);
    // No other row tries the check.
    starter_.calls.clear();
    // trustedResult is still FALSE here, so a try of the check would show as an extra call before
    // "open".
    EXPECT_EQ(frame_.ExcuteProgram(PROG_MOVARA), 1);
    ASSERT_EQ(starter_.calls.size(), 1u);
    EXPECT_EQ(starter_.calls[0].how, "open");
}

TEST_F(ProgramStart, TheGpsProgramClosesTheSlideShowAndNoOtherRowDoes) {
    HWND slideShow = Window(u"SlideShow");
    EXPECT_EQ(frame_.ExcuteProgram(PROG_PHOTINO), 1);
    EXPECT_EQ(frame_.ExcuteProgram(PROG_GPS), 1);
    // WM_CLOSE shows in the log once this thread has pumped it. The count of 1 is taken after both
    // starts, so the PHOTINO start is covered as well.
    ASSERT_TRUE(wmtest::PumpUntil([&] { return wmtest::Has(WM_CLOSE, slideShow); }));
    EXPECT_EQ(wmtest::Count(WM_CLOSE, slideShow), 1);
    // A failed start leaves it open.
    wmtest::ClearLog();
    starter_.result = FALSE;
    EXPECT_EQ(frame_.ExcuteProgram(PROG_GPS), 0);
    // There is no event to wait for when nothing should come, so the queue is pumped for a fixed
    // time.
    wmtest::Pump(100);
    EXPECT_FALSE(wmtest::Has(WM_CLOSE, slideShow));
}

TEST_F(ProgramStart, NetworkProgramsStartNothingWhenTheUserGivesUpWaitingForTheNetwork) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vantelric\\WiFi", 0, nullptr, 0, 0, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    DWORD zero = 0;
    RegSetValueExW(key, u"Execution", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), 4);
    RegSetValueExW(key, u"State", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), 4);
    RegCloseKey(key);
    // The network check asks the user to wait for the connection; the user gives up each time.
    hu::ui::UiOptions().popupTitle = u"program-start-net-prompt";
    // These three rows go through the network check, which the zero values written above make
    // fail.
    for (int row : {PROG_CONTIVO, PROG_CONTIVO_START, PROG_SYNCORIA}) {
        SCOPED_TRACE(row);
        // ExcuteProgram does not return while the prompt is open, so the answer has to come from
        // another thread, started beforehand. It finds the prompt by the title set above.
        std::thread giveUp([] {
            HWND prompt = wmtest::WaitWindow(u"program-start-net-prompt");
            if (prompt) ::PostMessageW(prompt, WM_COMMAND, MAKEWPARAM(IDC_POPUP_OK, BN_CLICKED), 0);
        });
        EXPECT_EQ(frame_.ExcuteProgram(row), 0);
        // Joined in each round: destroying a thread object that is still joinable ends the
        // process.
        giveUp.join();
    }
    // The options are shared by the whole process; a title left here would carry over to later
    // tests.
    hu::ui::UiOptions().popupTitle = nullptr;
    EXPECT_TRUE(starter_.calls.empty());
}

// The same fixture with the network reported as ready, so that the content rows get past the check
// and what follows it can be tested.
class ContentPrograms : public ProgramStart {
protected:
    void SetUp() override {
        ProgramStart::SetUp();
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vantelric\\WiFi", 0, nullptr, 0, 0, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        DWORD one = 1, five = 5;
        RegSetValueExW(key, u"Execution", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
        RegSetValueExW(key, u"State", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&five), 4);
        RegCloseKey(key);
        // Checked here, because otherwise the tests would stop at a prompt that nobody answers.
        ASSERT_EQ(frame_.m_cFuncMgr.CheckWiFiReady(), -1);
    }
    void SetContentHost(const char16_t* host) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Feedwarden", 0, nullptr, 0, 0, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        // The size is in bytes and includes the terminating zero: "content.example.test:8080" has
        // 25 characters, so (25 + 1) * 2 = 52.
        RegSetValueExW(key, u"ContentHost", 0, REG_SZ, reinterpret_cast<const BYTE*>(host),
                       static_cast<DWORD>((std::char_traits<char16_t>::length(host) + 1) * 2));
        RegCloseKey(key);
    }
};

TEST_F(ContentPrograms, WithoutTheContentDaemonTheDaemonStartsInstead) {
    for (int row : {PROG_CONTIVO_START, PROG_SYNCORIA}) {
        starter_.calls.clear();
        // The result is 0 although the starter was called: what was started is the daemon, not the
        // row that was asked for.
        EXPECT_EQ(frame_.ExcuteProgram(row), 0) << row;
        ASSERT_EQ(starter_.calls.size(), 1u);
        EXPECT_EQ(starter_.calls[0].how, "open");
        EXPECT_EQ(starter_.calls[0].file, u"\\ResidentFlash\\Feedwarden.exe");
    }
    // Row 19 needs no daemon.
    starter_.calls.clear();
    EXPECT_EQ(frame_.ExcuteProgram(PROG_CONTIVO), 1);
    ASSERT_EQ(starter_.calls.size(), 1u);
    EXPECT_EQ(starter_.calls[0].file, kProgramTable[PROG_CONTIVO].path);
}

TEST_F(ContentPrograms, WithTheDaemonTheyStartAsProcessesAndCountAsStarted) {
    // A window of this title is what tells the launcher that the daemon is running.
    Window(u"VxAuthDemon");
    starter_.result = FALSE;  // taken as started whatever the start reports
    SetContentHost(u"content.example.test:8080");
    EXPECT_EQ(frame_.ExcuteProgram(PROG_CONTIVO_START), 1);
    EXPECT_EQ(frame_.ExcuteProgram(PROG_SYNCORIA, nullptr, u"ignored"), 1);
    ASSERT_EQ(starter_.calls.size(), 2u);
    EXPECT_EQ(starter_.calls[0].how, "create");
    EXPECT_EQ(starter_.calls[0].file, kProgramTable[PROG_CONTIVO_START].path);
    EXPECT_EQ(starter_.calls[0].args, u"http://content.example.test:8080/vantelric/main.jsp");
    EXPECT_EQ(starter_.calls[1].how, "create");
    EXPECT_EQ(starter_.calls[1].file, kProgramTable[PROG_SYNCORIA].path);
    // PROG_SYNCORIA drops the caller's argument; the new process gets no command line.
    EXPECT_EQ(starter_.calls[1].args, u"(none)");
    // A host value that is no host name never reaches the command line; without a usable host the
    // page is the unit's own, still a web address.
    SetContentHost(u"evil host\" --x");
    starter_.calls.clear();
    EXPECT_EQ(frame_.ExcuteProgram(PROG_CONTIVO_START), 1);
    ASSERT_EQ(starter_.calls.size(), 1u);
    EXPECT_EQ(starter_.calls[0].args, u"http://localhost/vantelric/main.jsp");
    // Deleting the key covers the missing value, next to the unusable one above, and leaves no
    // host behind for other tests.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Feedwarden");
    starter_.calls.clear();
    EXPECT_EQ(frame_.ExcuteProgram(PROG_CONTIVO_START), 1);
    ASSERT_EQ(starter_.calls.size(), 1u);
    EXPECT_EQ(starter_.calls[0].args, u"http://localhost/vantelric/main.jsp");
}

}  // namespace

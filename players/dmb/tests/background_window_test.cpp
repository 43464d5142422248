// The hidden window "TDMB_MW" in this test process: its start modes, the player frame's creation,
// the scan completion, the TPEG messages (and who may send them), the six timers with the signal,
// the clock and the GPS record given by the test, and the reception diagnostics they drive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <new>
#include <atomic>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/afx/afxres.h"
#include "platform/core/devroot.h"
#include "platform/core/process.h"
#include "tests/support/child.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/core/threads.h"
#include "platform/devices/trust/tests/test_keys.h"
#include "platform/devices/trust/trust.h"
#include "platform/windowing/tests/support.h"
#include "players/dmb/MainFrame.h"
#include "players/dmb/PlayerFrame.h"
#include "players/dmb/TDmbBaseMgr.h"
#include "players/dmb/TelvistoApp.h"
#include "players/dmb/TelvistoDoc.h"
#include "players/dmb/TelvistoMessages.h"
#include "tests/support/child.h"
#include "players/dmb/tests/dmb_support.h"
#include "platform/devices/dmb_tuner.h"
#include "platform/devices/sound/tests/support.h"

namespace {

// The TPEG decoder's stand-in: notes that it ran, with the letter it was given, and ends at once
// (the player's objects of this binary are not its to tear down).
HU_CHILD(decoder_stand_in) {
    std::ofstream(wce::DeviceRoot() + "/decoder-ran") << (args.empty() ? std::string() : args.back());
    std::_Exit(0);
}

// The frame with the signal, the engine's state, the clock, the GPS record and program starts in
// the test's hands.
class TestFrame : public CMainFrame {
public:
    std::deque<signed char> levels;
    DWORD ber = 2000;
    BOOL playing = TRUE;
    SYSTEMTIME now{2026, 12, 1, 14, 10, 0, 0, 0};
    GpsDataToMem gps{};
    std::u16string launched;

    BOOL EnginePlaying() override { return playing; }
    void ReadSignal(DWORD* b, signed char* level) override {
        *b = ber;
        *level = levels.empty() ? 5 : levels.front();
        if (!levels.empty()) levels.pop_front();
    }
    void LocalTime(SYSTEMTIME* t) override { *t = now; }
    BOOL ReadGps(GpsDataToMem* out) override {
        *out = gps;
        return TRUE;
    }
    // The decoder program: recorded, and with startDecoder a helper process of this test that
    // registers as the card's decoder would.
    bool startDecoder = false;
    int starts = 0;
    std::vector<hu::ChildProcess> decoders;
    BOOL LaunchProgram(const WCHAR* path, const WCHAR* parameters, HANDLE* process) override {
        launched = std::u16string(path) + u" " + parameters;
        ++starts;
        *process = nullptr;
        if (startDecoder) {
            decoders.push_back(hu::StartChild("decoder", {"stay"}));
            // Its handle once it is in the device's process table (its first step).
            const DWORD pid = static_cast<DWORD>(decoders.back().pid);
            wmtest::WaitUntil([&] { return (*process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid)) != nullptr; });
        }
        return TRUE;
    }
};

// A program with a window "Trafficor" that registers with "TDMB_MW" (1975) and ends with the
// answer: 0 for 1125 (accepted), 3 for 1134 (refused); with "stay", accepted, it ends on WM_CLOSE.
HU_CHILD(decoder) {
    wce::ProcessStartup();
    wmtest::RegisterRecorder(u"DecoderChild");
    HWND self = wmtest::MakeWindow(u"DecoderChild", kWndTrafficor, WS_POPUP, RECT{0, 0, 1, 1});
    HWND mw = FindWindowW(nullptr, u"TDMB_MW");
    if (!self || !mw) return 10;
    PostMessageW(mw, WM_TPEG_INIT, 0, reinterpret_cast<LPARAM>(self));
    int rc = 11;
    wmtest::PumpUntil([&] {
        if (wmtest::Has(WM_TPEG_INIT_OK, self)) rc = 0;
        if (wmtest::Has(WM_TPEG_INIT_FAIL, self)) rc = 3;
        return rc != 11;
    });
    if (rc == 0 && args.at(0) == "stay") wmtest::PumpUntil([&] { return wmtest::Has(WM_CLOSE, self); });
    // Ends here: the program's globals (the player's engine among them) are not this helper's.
    std::fflush(nullptr);
    ::_exit(rc);
}

class BackgroundWindow : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        RegisterTelvistoResources();
        CreateDirectoryW(u"\\ResidentFlash", nullptr);
        CreateDirectoryW(u"\\ResidentFlash\\VxRestore", nullptr);
        wmtest::RegisterRecorder(u"DecoderWatch");
    }
    void SetUp() override {
        // A fresh document (it holds threads and surfaces, so it is made anew rather than copied).
        g_Doc.~CTelvistoDoc();
        new (&g_Doc) CTelvistoDoc();
        CTDmbStandInFrame::Calls().clear();
        frame = new TestFrame;
        ASSERT_TRUE(frame->LoadFrame(IDR_TDMB_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr));
        wmtest::ClearLog();
    }
    void TearDown() override {
        if (decoder) ::DestroyWindow(decoder);
        if (g_pTDmbMainFrame) delete g_pTDmbMainFrame;
        ::DestroyWindow(frame->m_hWnd);  // the frame deletes itself
    }
    // A decoder window of this process, registered with 1975.
    void Register() {
        decoder = wmtest::MakeWindow(u"DecoderWatch", kWndTrafficor, WS_POPUP, RECT{0, 0, 1, 1});
        g_Doc.m_bTpegEnabled = TRUE;
        g_Doc.m_hTpegWnd = decoder;
    }
    int Seen(UINT msg, WPARAM wp = ~WPARAM{0}) {
        int n = 0;
        for (const auto& s : wmtest::Log()) n += s.hwnd == decoder && s.msg == msg && (wp == ~WPARAM{0} || s.wp == wp);
        return n;
    }
    TestFrame* frame = nullptr;
    HWND decoder = nullptr;
};

TEST_F(BackgroundWindow, IsTheHiddenTdmbMwWithItsFormAndTimerTable) {
    EXPECT_EQ(::FindWindowW(nullptr, u"TDMB_MW"), frame->m_hWnd);
    EXPECT_FALSE(::IsWindowVisible(frame->m_hWnd));
    EXPECT_EQ(CString(g_Doc.m_strEnsemblePath).Right(12), CString(u"\\FicData.dat"));
    const struct { UINT id, period; const char* name; } table[] = {
        {1, 1000, "Signal"}, {2, 120000, "Region Change"}, {3, 120000, "NO TDMB ChnlScan"},
        {4, 120000, "NO TPEG ChnlScan"}, {5, 60000, "DIAG BER"}, {6, 10000, "Advertise"}};
    for (int i = 0; i < CMainFrame::kTimerSlots; ++i) {
        EXPECT_EQ(frame->Timer(i).id, table[i].id);
        EXPECT_EQ(frame->Timer(i).period, table[i].period);
        EXPECT_STREQ(frame->Timer(i).name, table[i].name);
        EXPECT_FALSE(frame->IsTimerRunning(i));
    }
    frame->BeginTimer(0);
    const UINT_PTR first = frame->Timer(0).handle;
    frame->BeginTimer(0);  // a running slot stays as it is
    EXPECT_EQ(frame->Timer(0).handle, first);
    frame->EndTimer(0);
    EXPECT_FALSE(frame->IsTimerRunning(0));
    // The diagnostics folder was made with its 21 files.
    EXPECT_TRUE(frame->Diagnostics().FindDiagDir());
    EXPECT_NE(GetFileAttributesW(u"\\ResidentFlash\\VxRestore\\DiagnosticData\\Diag_TDmb_13C.vxr"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(BackgroundWindow, ExecuteMapsWParamToScreenModes) {
    for (auto [wp, mode] : {std::pair{0, 0}, {1, 2}, {2, 1}, {7, 0}}) {
        CTDmbStandInFrame::Calls().clear();
        ::SendMessageW(frame->m_hWnd, WM_TDMB_EXECUTE, static_cast<WPARAM>(wp), 0);
        ASSERT_NE(g_pTDmbMainFrame, nullptr);
        ASSERT_FALSE(CTDmbStandInFrame::Calls().empty());
        EXPECT_EQ(CTDmbStandInFrame::Calls().front(), "StartPlayer " + std::to_string(mode)) << wp;
        delete g_pTDmbMainFrame;
    }
}

TEST_F(BackgroundWindow, StartModesOfTheCommandLine) {
    const struct { const char16_t* word; int mode; } rows[] = {
        {u"", 0}, {u"whatever", 0}, {u"LAUNCHER_RUNNING", 1}, {u"dmb_running", 2},
        {u"TARVO_RUNNING", 3}, {u"DMB_TARVO_RUNNING", 4}};
    for (const auto& r : rows) EXPECT_EQ(CTelvistoApp::ModeOf(CString(r.word)), r.mode);
}

TEST_F(BackgroundWindow, ScanCompletionWithoutTpegChannelSchedulesARescanOnlyWithAutoScan) {
    Register();
    for (int autoScan : {1, 0}) {
        g_Doc.m_Config.m_bUseAutoScan = static_cast<signed char>(autoScan);
        g_Doc.m_nScanReason = 2;
        g_Doc.m_nTpegCase = 1;
        ::SendMessageW(frame->m_hWnd, WM_TDMB_CHANNEL_SCAN_COMPLETE, 0, 0);
        EXPECT_EQ(frame->IsTimerRunning(CMainFrame::TIMER_NO_TPEG_SCAN), autoScan == 1);
        EXPECT_EQ(frame->IsTimerRunning(CMainFrame::TIMER_REGION_CHANGE), autoScan == 1);
        frame->EndTimer(CMainFrame::TIMER_NO_TPEG_SCAN);
        frame->EndTimer(CMainFrame::TIMER_REGION_CHANGE);
    }
    // An aborted scan neither saves nor loads the ensemble file.
    g_Doc.m_bScanAborted = TRUE;
    DeleteFileW(g_Doc.m_strEnsemblePath.GetString());
    ::SendMessageW(frame->m_hWnd, WM_TDMB_CHANNEL_SCAN_COMPLETE, 0, 0);
    EXPECT_EQ(GetFileAttributesW(g_Doc.m_strEnsemblePath.GetString()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(BackgroundWindow, TpegQueriesAndStarts) {
    // Not enabled: 1981 answers 1 and 1977 fails without a thread.
    decoder = wmtest::MakeWindow(u"DecoderWatch", kWndTrafficor, WS_POPUP, RECT{0, 0, 1, 1});
    g_Doc.m_hTpegWnd = decoder;
    EXPECT_EQ(::SendMessageW(frame->m_hWnd, WM_TPEG_QUERY_ENABLE_START, 2, 0), TA_AVAILABLE);
    ::SendMessageW(frame->m_hWnd, WM_TPEG_START, 0, 0);
    EXPECT_TRUE(wmtest::PumpUntil([&] { return Seen(WM_TPEG_START_FAIL) == 1; }));
    EXPECT_FALSE(frame->PostThreadRunning());
    // Enabled, no channel known: 5; scanning would come first (4) but needs the engine.
    g_Doc.m_bTpegEnabled = TRUE;
    g_TDmb.ClearChannelInfo();
    EXPECT_EQ(::SendMessageW(frame->m_hWnd, WM_TPEG_QUERY_ENABLE_START, 1, 0), TA_NO_CHANNEL);
    EXPECT_EQ(g_Doc.m_nTpegCase, 1);
    // 1978 with no window "Trafficor" closes nothing; with one it is asked to close.
    ::SendMessageW(frame->m_hWnd, WM_TPEG_STOP, 0, 0);
    EXPECT_TRUE(wmtest::PumpUntil([&] { return Seen(WM_CLOSE) == 1; }));
    EXPECT_EQ(g_Doc.TpegChannel.frequency, 0u);
}

TEST_F(BackgroundWindow, TpegRegistrationNeedsTheSendersOwnTrafficorWindow) {
    HWND other = wmtest::MakeWindow(u"DecoderWatch", u"NotTrafficor", WS_POPUP, RECT{0, 0, 1, 1});
    ::SendMessageW(frame->m_hWnd, WM_TPEG_INIT, 0, reinterpret_cast<LPARAM>(other));
    EXPECT_FALSE(g_Doc.m_bTpegEnabled);
    ::SendMessageW(frame->m_hWnd, WM_TPEG_INIT, 0, 12345);
    EXPECT_FALSE(g_Doc.m_bTpegEnabled);
    ::DestroyWindow(other);
    // Another program may not start, stop or scan for the decoder.
    Register();
    std::string out;
    EXPECT_EQ(wmtest::RunDevicectl({"post", "TDMB_MW", "1977", "0", "0"}, &out), 0) << out;
    EXPECT_EQ(wmtest::RunDevicectl({"post", "TDMB_MW", "1951", "0", "0"}, &out), 0) << out;
    // The send is answered while this thread pumps.
    std::atomic<int> rc{-1};
    std::thread sender([&] { rc = wmtest::RunDevicectl({"send", "TDMB_MW", "1981", "3", "0"}, &out); });
    wmtest::PumpUntil([&] { return rc != -1; }, 30000);
    sender.join();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "0\n");
    // 1982 may come from anyone: once it is handled, the posts before it were too.
    EXPECT_EQ(wmtest::RunDevicectl({"post", "TDMB_MW", "1982", "0", "0"}, &out), 0) << out;
    EXPECT_TRUE(wmtest::PumpUntil([] { return g_Doc.m_bRunAfterTarvoTpeg == TRUE; }, 10000));
    EXPECT_FALSE(g_Doc.m_bTpegStart);
    EXPECT_EQ(g_Doc.m_nTpegCase, 0);
    EXPECT_EQ(g_Doc.m_nScanReason, 1);
}

// Only the decoder the player started registers: another program's "Trafficor" is refused (1134)
// and has the decoder started instead, whose own registration is then accepted.
TEST_F(BackgroundWindow, OnlyTheDecoderThePlayerStartedRegisters) {
    frame->startDecoder = true;
    auto intruder = hu::StartChild("decoder", {"register"});
    int rc = -1;
    ASSERT_TRUE(wmtest::PumpUntil([&] {
        int st = 0;
        if (waitpid(intruder.pid, &st, WNOHANG) != intruder.pid) return false;
        rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return true;
    }));
    EXPECT_EQ(rc, 3);  // told no
    EXPECT_EQ(frame->starts, 1);
    EXPECT_EQ(frame->launched, std::u16string(u"\\VxTP\\Trafficor.exe N"));
    // The started decoder registers and is taken.
    ASSERT_TRUE(wmtest::PumpUntil([] { return g_Doc.m_bTpegEnabled == TRUE; }));
    DWORD owner = 0;
    ::GetWindowThreadProcessId(g_Doc.m_hTpegWnd, &owner);
    EXPECT_EQ(owner, frame->DecoderProcessId());
    EXPECT_NE(owner, 0u);
    // While it runs a further request starts no second decoder.
    auto second = hu::StartChild("decoder", {"register"});
    ASSERT_TRUE(wmtest::PumpUntil([&] {
        int st = 0;
        if (waitpid(second.pid, &st, WNOHANG) != second.pid) return false;
        rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return true;
    }));
    EXPECT_EQ(rc, 3);
    EXPECT_EQ(frame->starts, 1);
    ::PostMessageW(g_Doc.m_hTpegWnd, WM_CLOSE, 0, 0);
    for (auto& d : frame->decoders) EXPECT_EQ(d.Wait(), 0);
    g_Doc.m_bTpegEnabled = FALSE;
    g_Doc.m_hTpegWnd = nullptr;
}

// The region chain: the launcher's positions give the region while it is unknown; a later position
// in another region changes nothing until the two-minute region watch runs, which then rescans
// (reason 2, cause 1), and the scan's end starts the TPEG service it found.
TEST_F(BackgroundWindow, ARegionChangeFromThePositionsRescansAtTheRegionWatch) {
    const DWORD tpegKhz = 181280;
    const std::string eti = ::testing::TempDir() + "/region-tpeg.eti";
    dmbtest::WriteBytes(eti, dmbtest::MakeTpegRecording(20, 0x6F03, "Region TPEG", 0xF1E00404, "TPEG Case1", 5, 768));
    ASSERT_EQ(wce::dev::DmbFeed(tpegKhz, eti), "");
    CreateDirectoryW(u"\\ResidentFlash\\Telvisto", nullptr);
    const auto db = dmbtest::MakeAdminDb();
    HANDLE h = CreateFileW(u"\\ResidentFlash\\Telvisto\\Admin.db", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    WriteFile(h, db.data(), static_cast<DWORD>(db.size()), &put, nullptr);
    CloseHandle(h);
    ASSERT_TRUE(frame->AdminDb().Open(u"\\ResidentFlash\\Telvisto\\Admin.db"));
    g_Doc.m_Config.m_bUseAutoScan = 1;
    g_Doc.m_nRegion = -1;
    g_Doc.m_nTpegCase = 1;
    g_Doc.m_strEnsemblePath = u"\\ResidentFlash\\Telvisto\\FicData.dat";
    Register();
    g_TDmb.Init(frame->m_hWnd);
    ASSERT_TRUE(g_TDmb.IsInit());

    // Positions as the launcher broadcasts them: the first gives the region (Seoul-Gyeonggi).
    auto post = [](std::pair<int, int> xy) {
        std::string out;
        EXPECT_EQ(wmtest::RunDevicectl({"post", "TDMB_MW", "1311", std::to_string(xy.first), std::to_string(xy.second)}, &out), 0)
            << out;
        return xy;
    };
    post(dmbtest::PositionOf(12000 + 500, 10000 + 500));
    ASSERT_TRUE(wmtest::PumpUntil([] { return g_Doc.m_nRegion == 7; }));
    // Into Gyeongnam: only the position is kept; no scan yet.
    const auto inside5 = post(dmbtest::PositionOf(12000 + 100, 10000 + 7000));
    ASSERT_TRUE(wmtest::PumpUntil([&] { return g_Doc.m_nPosX == inside5.first && g_Doc.m_nPosY == inside5.second; }));
    EXPECT_EQ(g_Doc.m_nRegion, 7);
    EXPECT_FALSE(g_TDmb.IsScanning());

    // The region watch: the new region, a rescan for it, and the TPEG service it finds playing.
    ::SendMessageW(frame->m_hWnd, WM_TIMER, 2, 0);
    EXPECT_EQ(g_Doc.m_nRegion, 5);
    EXPECT_EQ(g_Doc.m_nScanReason, 2);
    EXPECT_EQ(g_Doc.m_nScanCause, 1);
    ASSERT_TRUE(wmtest::PumpUntil([] { return g_Doc.m_bTpegRunning == TRUE && g_TDmb.IsAirplayStarted(); }));
    EXPECT_NE(wce::dev::DmbStatusText().find("tuned=181280"), std::string::npos) << wce::dev::DmbStatusText();
    EXPECT_TRUE(frame->IsTimerRunning(CMainFrame::TIMER_REGION_CHANGE));
    EXPECT_NE(soundtest::DebugLog().find("Change Region(Seoul-Gyeonggi -> Gyeongnam)"), std::string::npos);
    // The watch again in the same region: no rescan.
    ::SendMessageW(frame->m_hWnd, WM_TIMER, 2, 0);
    EXPECT_FALSE(g_TDmb.IsScanning());

    g_TDmb.StopAirplay();
    g_TDmb.UnInit();
    g_TDmb.ClearChannelInfo();
    wce::dev::DmbClear(0);
}

TEST_F(BackgroundWindow, DecoderProgramLetters) {
    const struct { int tpegCase; const char16_t* letter; } rows[] = {{1, u"Y"}, {2, u"M"}, {3, u"K"}, {4, u"S"}, {9, u"N"}, {0, u"N"}};
    for (const auto& r : rows) {
        frame->ExecuteTrafficor(r.tpegCase);
        EXPECT_EQ(frame->launched, std::u16string(u"\\VxTP\\Trafficor.exe ") + r.letter);
    }
}

// The decoder on the card starts only as the trust check read it: an unsigned file, or a signed one
// whose bytes were changed after signing, never runs; a signed one runs from its checked bytes.
TEST_F(BackgroundWindow, TheCardsDecoderStartsOnlyFromCheckedBytes) {
    namespace fs = std::filesystem;
    const std::string card = wce::DeviceRoot() + "/.system/cards/decoder";
    fs::create_directories(card + "/VxTP");
    ASSERT_EQ(wce::MountVolume(u"SDMMC", card), ERROR_SUCCESS);
    const std::string host = card + "/VxTP/Trafficor.exe", ran = wce::DeviceRoot() + "/decoder-ran";
    const char16_t* path = u"\\SDMMC\\VxTP\\Trafficor.exe";
    const char16_t* line = u"--child decoder_stand_in Y";
    auto put = [&](const std::string& extra) {
        fs::remove(host);
        fs::copy_file("/proc/self/exe", host);
        if (!extra.empty()) std::ofstream(host, std::ios::binary | std::ios::app) << extra;
    };
    fs::remove(ran);

    HANDLE started = nullptr;
    put("");  // unsigned
    EXPECT_FALSE(frame->CMainFrame::LaunchProgram(path, line, &started));

    const trusttest::KeyPair key = trusttest::MakeKey();
    std::string fingerprint;
    ASSERT_EQ(wce::AddTrustedKey(key.pub, &fingerprint), ERROR_SUCCESS);
    ASSERT_EQ(wce::SignHostFile(key.priv, host, path), ERROR_SUCCESS);
    put("changed after signing");  // the signature stays beside other bytes
    EXPECT_FALSE(frame->CMainFrame::LaunchProgram(path, line, &started));
    EXPECT_FALSE(fs::exists(ran));

    put("");
    ASSERT_EQ(wce::SignHostFile(key.priv, host, path), ERROR_SUCCESS);
    ASSERT_TRUE(frame->CMainFrame::LaunchProgram(path, line, &started));
    ASSERT_NE(started, nullptr);
    EXPECT_TRUE(wmtest::PumpUntil([&] { return fs::exists(ran) && fs::file_size(ran) > 0; }, 60000));
    EXPECT_EQ(WaitForSingleObject(started, 60000), WAIT_OBJECT_0);
    CloseHandle(started);
    std::ifstream ranText(ran);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(ranText), {}), "Y");
    EXPECT_EQ(wce::UnmountVolume(u"SDMMC"), ERROR_SUCCESS);
    fs::remove_all(wce::TrustedKeysDir());
}

TEST_F(BackgroundWindow, SignalWatchMovesTheDisplayedLevel) {
    Register();
    g_Doc.m_bTpegRunning = TRUE;
    const struct { std::deque<signed char> readings; std::deque<signed char> shown; } rows[] = {
        // Up one step a second, down at once.
        {{3, 5, 5, 1}, {1, 2, 3, 1}},
        // Four bad readings then a good one never show "no signal".
        {{-1, -1, 9, -1, 4}, {0, 0, 0, 0, 1}},
        // The fifth bad reading does.
        {{-1, -1, -1, -1, -1, 2}, {0, 0, 0, 0, -1, 1}},
    };
    for (const auto& r : rows) {
        g_Doc.m_nSignalLevel = 0;
        g_Doc.m_nBadSignal = 0;
        frame->levels = r.readings;
        std::deque<signed char> shown;
        for (std::size_t i = 0; i < r.readings.size(); ++i) {
            frame->OnSignalTimer();
            shown.push_back(g_Doc.m_nSignalLevel);
        }
        EXPECT_EQ(shown, r.shown);
    }
    // The decoder heard level x 20 every second while TPEG runs; 0 when it only is enabled.
    EXPECT_TRUE(wmtest::PumpUntil([&] { return Seen(WM_TPEG_SIGNAL, 60) >= 1 && Seen(WM_TPEG_SIGNAL, 20) >= 1; }));
    g_Doc.m_bTpegRunning = FALSE;
    wmtest::ClearLog();
    frame->OnSignalTimer();
    EXPECT_TRUE(wmtest::PumpUntil([&] { return Seen(WM_TPEG_SIGNAL, 0) == 1; }));
}

TEST_F(BackgroundWindow, SignalLossShowsNoSignalOnThePlayerFrame) {
    ::SendMessageW(frame->m_hWnd, WM_TDMB_EXECUTE, 0, 0);
    g_Doc.m_nSignalLevel = -1;
    g_Doc.m_nBadSignal = 5;
    frame->levels = {-1};
    g_Doc.m_Adv.m_nDrawAdvCount = 2;
    CTDmbStandInFrame::Calls().clear();
    frame->OnSignalTimer();
    const auto& calls = CTDmbStandInFrame::Calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[0], "SetScreenTexts No Signal...||");
    EXPECT_EQ(calls[1], "SetDrawColorKey 0");
    EXPECT_TRUE(frame->IsTimerRunning(CMainFrame::TIMER_MW_ADVERTISE));
    EXPECT_EQ(calls.back(), "SetAntennaLevel -1");
    EXPECT_TRUE(frame->SignalLost());
}

TEST_F(BackgroundWindow, DiagnosticsSamplerTakesOnlyGoodSamplesWithAFix) {
    CDiagnosticInfo& diag = frame->Diagnostics();
    g_Doc.m_Config.SetChannel(1, 175280, 1, u"KBS");
    g_Doc.m_nSignalLevel = 3;
    const struct { WORD ber; std::uint32_t valid; int counted; } rows[] = {
        {20001, 1, 0}, {0, 1, 0}, {1000, 0, 0}, {20000, 1, 1}};
    for (const auto& r : rows) {
        diag.Reset();
        const int before = frame->DiagSampleCount();
        g_Doc.m_wLastBer = r.ber;
        frame->gps.valid = r.valid;
        frame->OnDiagTimer();
        EXPECT_EQ(frame->DiagSampleCount() - before, r.counted) << r.ber;
    }
}

TEST_F(BackgroundWindow, DiagnosticsSamplerWritesTheAverageOfTen) {
    CDiagnosticInfo& diag = frame->Diagnostics();
    DeleteFileW(diag.FileOf(0x7A).GetString());
    g_Doc.m_Config.SetChannel(1, 175280, 1, u"KBS");
    g_Doc.m_nSignalLevel = 3;
    frame->gps.longitude = 127.0f;
    frame->gps.latitude = 37.5f;
    // Ten more samples on one frequency: the tenth counted writes the window's average, once.
    frame->gps.valid = 1;
    for (int i = 0; i < 10; ++i) {
        g_Doc.m_wLastBer = static_cast<WORD>(100 + 10 * i);
        frame->OnDiagTimer();
    }
    DIAG_BER_INFO last{};
    ASSERT_TRUE(diag.ReadFileLastDiagBerInfo(0x7A, &last));
    EXPECT_EQ(last.ber, (100 + 190) / 2);
    EXPECT_EQ(last.key, 0x7A);
    EXPECT_FLOAT_EQ(last.latitude, 37.5f);
    EXPECT_EQ(frame->DiagSampleCount(), 0);
}

}  // namespace

// Camvista's frame in the test process over a window server, ddraw.dll and the capture input of the
// test's device, with stand-in programs in other processes: the overlay hand-over (order, broadcast,
// the two waits on an injected clock, a covered video, "Backview"), the signal messages in both modes,
// the end of the view and the destruction's broadcasts, the backlight, the line input, the stored
// values, and every failure of the video start through the port's test hook.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ipc/messages.h"
#include "common/ui/RegHelpers.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/utf.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/devices/capture_input.h"
#include "platform/devices/state_text.h"
#include "platform/registry/registry.h"
#include "platform/windowing/tests/support.h"
#include "players/camera/CamvistaDefs.h"
#include "players/camera/CamvistaFrm.h"

namespace fs = std::filesystem;

namespace {

// ---- the harness ----

bool Pump(const std::function<bool()>& pred, int timeoutMs = wmtest::kWaitLimitMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        MSG m;
        bool any = false;
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            if (m.message == WM_QUIT) continue;
            if (!CWnd::WalkPreTranslateTree(nullptr, &m)) {
                ::TranslateMessage(&m);
                ::DispatchMessageW(&m);
            }
        }
        if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
void PumpFor(int ms) { Pump([] { return false; }, ms); }

std::vector<DWORD> g_waited;
int g_sleeps = 0;
DWORD FakeWait(HANDLE h, DWORD ms) {
    g_waited.push_back(ms);
    return ::WaitForSingleObject(h, 0) == WAIT_OBJECT_0 ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}
void FakeSleep(DWORD) { ++g_sleeps; }

std::vector<std::u16string> g_boxes;
void RecordBox(HWND, LPCWSTR text) { g_boxes.push_back(text); }

LPDDRAWSIMSETHOOK g_setHook = nullptr;
LPDDRAWSIMLIVEOBJECTS g_live = nullptr;

std::string Host(const std::u16string& device) {
    std::string host;
    wce::MapPath(device, wce::PathMust::ParentExist, &host);
    return host;
}

void Install(const std::string& from, const std::u16string& to) {
    for (std::size_t at = to.find(u'\\', 1); at != std::u16string::npos; at = to.find(u'\\', at + 1))
        CreateDirectoryW(to.substr(0, at).c_str(), nullptr);
    fs::copy_file(from, Host(to), fs::copy_options::overwrite_existing);
}

std::u16string Seq() {
    WCHAR buf[1024] = {};
    DWORD type = 0, size = sizeof buf - 2;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\CamvistaTest", 0, KEY_READ, &key) != ERROR_SUCCESS) return u"";
    RegQueryValueExW(key, u"Seq", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    return buf;
}
void ClearSeq() { RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\CamvistaTest"); }

DWORD Reg(const char16_t* key, const char16_t* name) {
    DWORD v = 0xDEAD;
    GetRegDWORD(HKEY_LOCAL_MACHINE, key, name, &v);
    return v;
}
void SetReg(const char16_t* key, const char16_t* name, DWORD v) { SetRegDWORD(HKEY_LOCAL_MACHINE, key, name, v, TRUE); }

std::string Sound() { return wce::dev::SoundStateText(); }
bool LineIn(const std::string& text) { return Sound().find("line input: " + text) != std::string::npos; }

// "VxV1: channel N (set K times)": the owner control's calls so far.
int CaptureOwnerCalls() {
    const std::string s = wce::dev::DriverStateText();
    const std::size_t at = s.find("VxV1: channel ");
    if (at == std::string::npos) return -1;
    const std::size_t set = s.find("(set ", at);
    if (set == std::string::npos || set > s.find('\n', at)) return 0;
    return std::stoi(s.substr(set + 5));
}
int CaptureOwnerValue() {
    const std::string s = wce::dev::DriverStateText();
    const std::size_t at = s.find("VxV1: channel ");
    if (at == std::string::npos || s.compare(at + 14, 3, "not") == 0) return -1;
    return std::stoi(s.substr(at + 14));
}

struct Stub {
    PROCESS_INFORMATION pi{};
    std::u16string title;
    void End() {
        if (!pi.hProcess) return;
        if (HWND h = ::FindWindowW(nullptr, title.c_str())) ::PostMessageW(h, WM_CLOSE, 0, 0);
        // A loaded machine may take its time; a stub that never ends is ended here.
        if (::WaitForSingleObject(pi.hProcess, 300000) != WAIT_OBJECT_0) ::TerminateProcess(pi.hProcess, 1);
        ::CloseHandle(pi.hProcess);
        ::CloseHandle(pi.hThread);
        pi = {};
    }
};

class Frame : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        for (const char* folder : {"ResidentFlash/Common", "ResidentFlash/Camvista/Images"}) {
            std::error_code ec;
            fs::create_directories(fs::path(wce::DeviceRoot()) / folder, ec);
            fs::copy(fs::path(HU_IMAGE_DIR) / folder, fs::path(wce::DeviceRoot()) / folder,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        }
        std::error_code ec;
        fs::create_directories(wce::SystemDir() + "/gstreamer", ec);
        fs::copy_file(HU_GST_REGISTRY_SEED, wce::SystemDir() + "/gstreamer/registry.bin", fs::copy_options::overwrite_existing, ec);
        Install(HU_IMAGE_DIR "/Windows/ddraw.dll", u"\\Windows\\ddraw.dll");
        Install(HU_STUB_HOLDER, u"\\ResidentFlash\\Test\\Stub.exe");
        HMODULE dd = ::LoadLibraryW(u"ddraw.dll");
        ASSERT_NE(dd, nullptr);
        g_setHook = reinterpret_cast<LPDDRAWSIMSETHOOK>(::GetProcAddress(dd, "DDrawSimSetHook"));
        g_live = reinterpret_cast<LPDDRAWSIMLIVEOBJECTS>(::GetProcAddress(dd, "DDrawSimLiveObjects"));
        ASSERT_NE(g_setHook, nullptr);
        ASSERT_NE(g_live, nullptr);
        CamWaitHooks() = CamWaits{FakeWait, FakeSleep};
        SetScreenMessageBox(RecordBox);
        wmtest::RegisterRecorder(u"CamvistaRecorder");
    }

    void SetUp() override {
        g_waited.clear();
        g_sleeps = 0;
        // The check's tick counter is one per program: a frame of an earlier case may have left it
        // at 1, which would give the next frame's first activation a single check.
        CCamvistaFrm::s_nHandoverTicks = 0;
        g_boxes.clear();
        g_setHook(nullptr);
        ClearSeq();
        wmtest::ClearLog();
        cam::g_bAutoRun = 0;
        SetReg(cam::kKeyCamvista, u"InputSignal", 1);
        wce::dev::CaptureSource test;
        wce::dev::SetCaptureSource(test);
        // No player events left set by an earlier case.
        for (const WCHAR* name : {u"EVENT_TDMB_MBE_CLOSED", u"EVENT_VIDEO_MBE_CLOSED"})
            if (HANDLE h = ::OpenEventW(EVENT_ALL_ACCESS, FALSE, name)) {
                ::ResetEvent(h);
                ::CloseHandle(h);
            }
    }

    void TearDown() override {
        if (frame_ && ::IsWindow(frame_)) {
            ::DestroyWindow(frame_);
            Pump([&] { return !::IsWindow(frame_); });
        }
        for (Stub& s : stubs_) s.End();
        stubs_.clear();
        if (recorder_) ::DestroyWindow(recorder_);
    }

    void StartStub(const std::u16string& words) {
        Stub s;
        s.title = words.substr(0, words.find(u' '));
        STARTUPINFOW si{};
        si.cb = sizeof si;
        std::u16string line = words;
        ASSERT_TRUE(::CreateProcessW(u"\\ResidentFlash\\Test\\Stub.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                     nullptr, &si, &s.pi));
        const std::u16string title = s.title;
        stubs_.push_back(s);
        ASSERT_TRUE(wmtest::WaitUntil([&] { return ::FindWindowW(nullptr, title.c_str()) != nullptr; }, 10000));
    }

    CCamvistaFrm* Make(bool rear = false) {
        cam::g_bAutoRun = rear ? 1 : 0;
        auto* f = new CCamvistaFrm;
        EXPECT_TRUE(f->LoadFrame(128, 0x00CF8000));
        f->ShowWindow(SW_SHOW);
        f->UpdateWindow();
        frame_ = f->m_hWnd;
        return f;
    }

    void Recorder() { recorder_ = wmtest::MakeWindow(u"CamvistaRecorder", u"CamvistaRecorder", WS_POPUP, RECT{0, 0, 1, 1}); }

    HWND frame_ = nullptr;
    HWND recorder_ = nullptr;
    std::vector<Stub> stubs_;
};

// ---- the hand-over ----

TEST_F(Frame, HandsOverToEachHolderInOrderThenStarts) {
    StartStub(u"Telvisto set");
    StartStub(u"Movara set");
    StartStub(u"Maclinko");
    CCamvistaFrm* f = Make();
    const std::u16string want = u"Telvisto:3034;Telvisto:3126;Movara:3034;Movara:3126;Maclinko:3034;Maclinko:3126;";
    ASSERT_TRUE(Pump([&] { return Seq() == want; })) << wce::ToUtf8(Seq());
    ASSERT_TRUE(Pump([&] { return g_waited.size() >= 2 && f->m_wndScreen.m_bVideoPlay == TRUE; }));
    EXPECT_EQ(g_waited, (std::vector<DWORD>{10000, 10000}));
    EXPECT_TRUE(Pump([] { return LineIn("on"); })) << Sound();
    EXPECT_EQ(CaptureOwnerValue(), 0);
    // Once per visible period: further activations do not hand over again.
    ::SetForegroundWindow(frame_);
    PumpFor(600);
    EXPECT_EQ(Seq(), want);
}

TEST_F(Frame, BroadcastsWhenNoHolderRunsAndDoesNotWaitForItsOwnEvents) {
    Recorder();
    CCamvistaFrm* f = Make();
    ASSERT_TRUE(Pump([] { return wmtest::Has(WM_TDMB_REARCAM_EXECUTE); }));
    std::vector<UINT> order;
    for (const auto& s : wmtest::Log())
        if (s.msg == WM_AVIN_EXECUTE || s.msg == WM_TDMB_REARCAM_EXECUTE) order.push_back(s.msg);
    EXPECT_EQ(order, (std::vector<UINT>{WM_AVIN_EXECUTE, WM_TDMB_REARCAM_EXECUTE}));
    // Both events were made by the frame, hence set: the waits returned at once.
    ASSERT_TRUE(Pump([&] { return g_waited.size() >= 2 && f->m_wndScreen.m_bVideoPlay == TRUE; }));
    ASSERT_EQ(g_waited.size(), 2u);
}

TEST_F(Frame, WaitsTheFullTimeForEventsNeverSetAndStillStarts) {
    StartStub(u"Telvisto never");
    StartStub(u"Movara never");
    CCamvistaFrm* f = Make();
    // The start check (timer 3) may start the video before the hand-over runs: wait for the
    // hand-over's two waits themselves, then for the video.
    ASSERT_TRUE(Pump([&] { return g_waited.size() >= 2; })) << wce::ToUtf8(Seq());
    ASSERT_TRUE(Pump([&] { return f->m_wndScreen.m_bVideoPlay == TRUE; })) << wce::ToUtf8(Seq());
    EXPECT_EQ(g_waited, (std::vector<DWORD>{10000, 10000}));
    for (const WCHAR* name : {u"EVENT_TDMB_MBE_CLOSED", u"EVENT_VIDEO_MBE_CLOSED"}) {
        HANDLE h = ::OpenEventW(EVENT_ALL_ACCESS, FALSE, name);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(::WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << wce::ToUtf8(name);
        ::CloseHandle(h);
    }
}

TEST_F(Frame, CoveredAtAllFourCornersNeverHandsOver) {
    StartStub(u"Telvisto set");
    CCamvistaFrm* f = Make();
    ASSERT_TRUE(Pump([] { return !Seq().empty(); }));
    ASSERT_TRUE(Pump([&] { return f->m_nHandoverTimer == 0; }));
    // A window over the whole screen: activations find the video covered.
    ClearSeq();
    StartStub(u"Cover never cover");
    for (int i = 0; i < 3; ++i) {
        ::SetForegroundWindow(frame_);
        PumpFor(500);
    }
    EXPECT_TRUE(Pump([&] { return f->m_nHandoverTimer == 0; }));
    EXPECT_EQ(Seq(), u"");
    EXPECT_FALSE(f->m_bHandedOver);
}

TEST_F(Frame, HandsOverAgainOnceTheCoveredVideoIsShownAgain) {
    StartStub(u"Telvisto set");
    CCamvistaFrm* f = Make();
    const std::u16string once = u"Telvisto:3034;Telvisto:3126;";
    ASSERT_TRUE(Pump([&] { return Seq() == once && f->m_nHandoverTimer == 0; })) << wce::ToUtf8(Seq());
    ASSERT_TRUE(f->m_bHandedOver);
    // A window over the whole screen takes the foreground: the check on the frame's deactivation
    // finds the video covered and clears the flag. The frame is not brought forward under the cover:
    // it would then stay the foreground window when the cover goes and get no activation to check on.
    ClearSeq();
    StartStub(u"Cover never cover");
    const HWND cover = ::FindWindowW(nullptr, u"Cover");
    ASSERT_TRUE(Pump([&] { return ::GetForegroundWindow() == cover; }));
    ASSERT_TRUE(Pump([&] { return !f->m_bHandedOver && f->m_nHandoverTimer == 0; }));
    EXPECT_EQ(Seq(), u"");
    // The cover goes: the frame is activated again, finds the video visible and hands over once more.
    stubs_.back().End();
    stubs_.pop_back();
    ASSERT_TRUE(Pump([&] { return Seq() == once && f->m_bHandedOver; })) << wce::ToUtf8(Seq());
    EXPECT_EQ(::GetForegroundWindow(), frame_);
    ASSERT_TRUE(Pump([&] { return f->m_nHandoverTimer == 0; }));
    EXPECT_EQ(Seq(), once);
}

TEST_F(Frame, BackviewBlocksTheSignalAndTheStartCheck) {
    StartStub(u"Backview");
    SetReg(cam::kKeyCamvista, u"InputSignal", 0);  // nothing starts after the hand-over
    CCamvistaFrm* f = Make();
    ASSERT_TRUE(Pump([&] { return f->m_nHandoverTimer == 0 && f->m_nStartTimer == 0; }));
    const int calls = CaptureOwnerCalls();
    SetReg(cam::kKeyCamvista, u"InputSignal", 1);
    ::SendMessageW(frame_, WM_LAUN_REARCAM_SIGNAL, 1, 0);
    EXPECT_FALSE(f->m_wndScreen.m_bVideoPlay);
    ::PostMessageW(frame_, WM_LAUN_REARCAM_OFF, 0, 0);
    ASSERT_TRUE(Pump([&] { return f->m_nStartTimer != 0; }));
    ASSERT_TRUE(Pump([&] { return f->m_nStartTimer == 0; }));
    EXPECT_EQ(CaptureOwnerCalls(), calls);
    EXPECT_FALSE(f->m_wndScreen.m_bVideoPlay);
}

// ---- the signal messages ----

TEST_F(Frame, AvInputFollowsTheSignal) {
    SetReg(cam::kKeyCamvista, u"InputSignal", 0);
    CCamvistaFrm* f = Make();
    ASSERT_TRUE(Pump([&] { return f->m_nHandoverTimer == 0 && f->m_nStartTimer == 0; }));
    EXPECT_FALSE(f->m_wndScreen.m_bVideoPlay);
    EXPECT_TRUE(LineIn("off")) << Sound();
    SetReg(cam::kKeyCamvista, u"InputSignal", 1);
    ::SendMessageW(frame_, WM_LAUN_REARCAM_SIGNAL, 1, 0);
    EXPECT_TRUE(f->m_wndScreen.m_bVideoPlay);
    EXPECT_TRUE(LineIn("on, level 7")) << Sound();
    // Gone: the level 0, the port stopped, the line input off; the program stays.
    SetReg(cam::kKeyCamvista, u"InputSignal", 0);
    ::SendMessageW(frame_, WM_LAUN_REARCAM_SIGNAL, 0, 0);
    EXPECT_FALSE(f->m_wndScreen.m_bVideoPlay);
    EXPECT_TRUE(LineIn("off, level 0")) << Sound();
    EXPECT_TRUE(::IsWindow(frame_));
    // The rear camera's detach notice: timer 3, the capture device taken, a start when the sync is 1.
    SetReg(cam::kKeyCamvista, u"InputSignal", 1);
    const int calls = CaptureOwnerCalls();
    ::PostMessageW(frame_, WM_LAUN_REARCAM_OFF, 0, 0);
    ASSERT_TRUE(Pump([&] { return f->m_wndScreen.m_bVideoPlay == TRUE; }));
    EXPECT_EQ(CaptureOwnerCalls(), calls + 1);
    EXPECT_EQ(CaptureOwnerValue(), 0);
    // Other values of 1295 do nothing.
    ::SendMessageW(frame_, WM_LAUN_REARCAM_OFF, 7, 0);
    EXPECT_EQ(f->m_nStartTimer, 0u);
}

TEST_F(Frame, RearCameraEndsWhenTheSignalGoes) {
    Recorder();
    SetReg(cam::kKeyBacklight, u"ACBacklightLevel", 4);
    CCamvistaFrm* f = Make(true);
    ASSERT_TRUE(Pump([&] { return f->m_wndScreen.m_bVideoPlay == TRUE; }));
    EXPECT_TRUE(LineIn("off")) << Sound();  // never on in rear-camera mode
    ASSERT_TRUE(Pump([] { return Reg(cam::kKeyBacklight, u"ACBacklightLevel") == 10; }));
    // 1294 (1) is the launcher's own start notice: nothing.
    ::SendMessageW(frame_, WM_LAUN_REARCAM_SIGNAL, 1, 0);
    wmtest::ClearLog();
    ::SendMessageW(frame_, WM_LAUN_REARCAM_SIGNAL, 0, 0);
    ASSERT_TRUE(Pump([&] { return !::IsWindow(frame_); }));
    EXPECT_EQ(Reg(cam::kKeyBacklight, u"ACBacklightLevel"), 4u);
    EXPECT_EQ(CaptureOwnerValue(), 1);
    ASSERT_TRUE(Pump([] { return wmtest::Has(WM_REARCAM_WNDZORDER); }));
    std::vector<std::string> seen;
    for (const auto& s : wmtest::Log())
        if (s.msg == WM_APP_STATE || s.msg == WM_SETTING_SCREEN_CLOSE || s.msg == WM_REARCAM_WNDZORDER)
            seen.push_back(std::to_string(s.msg) + "(" + std::to_string(s.wp) + "," + std::to_string(s.lp == 0 ? 0 : s.lp == 2 ? 2 : 9) + ")");
    // EndView's (15, 2), then the destruction's 1375 (lParam the window), (15, 2), (16, 2), 3129 (0, 0).
    EXPECT_EQ(seen, (std::vector<std::string>{"1243(15,2)", "1375(0,9)", "1243(15,2)", "1243(16,2)", "3129(0,0)"}));
}

TEST_F(Frame, RearCameraEndedBeforeTheBacklightWasSavedWritesNoLevel) {
    // No level stored: a view that ends before timer 6 saved one must not write an unset level (0,
    // a dark screen). Should the timer run first on a loaded machine, it saves the default 10 and
    // that comes back.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, cam::kKeyBacklight, 0, 0, &key) == ERROR_SUCCESS) {
        RegDeleteValueW(key, u"ACBacklightLevel");
        RegCloseKey(key);
    }
    SetReg(cam::kKeyCamvista, u"InputSignal", 0);
    Make(true);
    ::PostMessageW(frame_, WM_LAUN_REARCAM_SIGNAL, 0, 0);
    ASSERT_TRUE(Pump([&] { return !::IsWindow(frame_); }));
    const DWORD level = Reg(cam::kKeyBacklight, u"ACBacklightLevel");
    EXPECT_TRUE(level == 0xDEAD || level == 10) << level;
}

TEST_F(Frame, AnnouncementsLowerTheLineInput) {
    SetReg(cam::kKeyCamvista, u"Volume", 7);
    SetReg(cam::kKeySetting, u"MultiVolume", 1);
    SetReg(cam::kKeyVantelric, u"Mute", 0);
    CCamvistaFrm* f = Make();
    ASSERT_TRUE(Pump([&] { return f->m_wndScreen.m_bVideoPlay == TRUE; }));
    ::SendMessageW(frame_, WM_TARVO_START_MENT, 0, 0);
    EXPECT_TRUE(LineIn("on, level 5")) << Sound();
    ::SendMessageW(frame_, WM_TARVO_STOP_MENT, 0, 0);
    EXPECT_TRUE(LineIn("on, level 7")) << Sound();
    // Without the multi-volume setting nothing changes.
    SetReg(cam::kKeySetting, u"MultiVolume", 0);
    ::SendMessageW(frame_, WM_TARVO_START_MENT, 0, 0);
    EXPECT_TRUE(LineIn("on, level 7")) << Sound();
    // No signal: the slider keeps its level, the driver gets 0.
    SetReg(cam::kKeyCamvista, u"InputSignal", 0);
    f->m_wndVolume.ApplyVolume(6);
    EXPECT_TRUE(LineIn("on, level 0")) << Sound();
    EXPECT_EQ(f->m_wndVolume.m_nLevel, 6);
}

TEST_F(Frame, StoredValuesOutOfRangeAreClamped) {
    SetReg(cam::kKeyCamvista, u"Screen", 5);
    SetReg(cam::kKeyCamvista, u"Volume", 9);
    SetReg(cam::kKeyVantelric, u"Mute", 3);
    CCamvistaFrm* f = Make();
    EXPECT_EQ(f->m_nScreenMode, 1);
    EXPECT_EQ(f->m_wndScreen.m_nScreenMode, 1);
    EXPECT_EQ(f->m_nVolume, 7);
    EXPECT_EQ(f->m_nMute, 0);
    for (DWORD stored : {8u, 0xFFFFFFFFu}) {
        SetReg(cam::kKeyCamvista, u"Volume", stored);
        f->LoadSettings();
        EXPECT_EQ(f->m_nVolume, 7) << stored;
    }
    // The navigation program's announcement reads the stored level again: brought into range too.
    SetReg(cam::kKeySetting, u"MultiVolume", 1);
    SetReg(cam::kKeyCamvista, u"Volume", 8);
    ::SendMessageW(frame_, WM_TARVO_START_MENT, 0, 0);
    EXPECT_EQ(f->m_nVolume, 7);
    // Messages with other parameters do nothing.
    ::SendMessageW(frame_, WM_LAUN_MUTE_CHANGED, 5, 0);
    EXPECT_EQ(f->m_nMute, 0);
}

// ---- the video port through the port's test hook ----

struct FailCase {
    DWORD step;
    const char16_t* box;  // nullptr: logged only
    bool releasesAll;     // the failures of the first two steps leave what exists for the next start
};

TEST_F(Frame, EveryFailureOfTheVideoStart) {
    SetReg(cam::kKeyCamvista, u"InputSignal", 0);
    CCamvistaFrm* f = Make();
    ASSERT_TRUE(Pump([&] { return f->m_nHandoverTimer == 0 && f->m_nStartTimer == 0; }));
    CScreenWnd& s = f->m_wndScreen;
    const RECT r = s.GetVideoRect(1);
    const FailCase cases[] = {
        {DDSIM_FAIL_CREATE, nullptr, true},
        {DDSIM_FAIL_CONTAINER, nullptr, false},
        {DDSIM_FAIL_PRIMARY, nullptr, true},
        {DDSIM_FAIL_CONNECT, nullptr, true},
        {DDSIM_FAIL_CREATEPORT, u"[AVIN] Create video port FAILED", true},
        {DDSIM_FAIL_INPUTFORMATS, u"[AVIN] Get input formats FAILED", true},
        {DDSIM_FAIL_OUTPUTFORMATS, u"[AVIN] Get input formats FAILED", true},
        {DDSIM_FAIL_CAPS, u"[AVIN] GetCaps FAILED", true},
        {DDSIM_FAIL_OVERLAY, u"[AVIN] Create Overlay surface failed", true},
        {DDSIM_FAIL_TARGET, u"[AVIN] Set target surface FAILED", true},
        {DDSIM_FAIL_COLOR, u"[AVIN] Get color controls FAILED", true},
        {DDSIM_FAIL_START, u"[AVIN] Start video FAILED 80004005!", true},
        {DDSIM_FAIL_UPDATE, u"[AVIN] Update Overlay FAILED", true},
    };
    for (const FailCase& c : cases) {
        DDrawSimHook hook{};
        hook.failStep = c.step;
        g_setHook(&hook);
        g_boxes.clear();
        EXPECT_FALSE(s.StartVideo(r.left, r.top, r.right, r.bottom)) << c.step;
        if (c.box) EXPECT_EQ(g_boxes, (std::vector<std::u16string>{c.box})) << c.step;
        else EXPECT_TRUE(g_boxes.empty()) << c.step;
        EXPECT_FALSE(s.m_bVideoPlay) << c.step;
        if (c.releasesAll) EXPECT_EQ(g_live(), 0) << c.step;
        else EXPECT_GT(g_live(), 0) << c.step;
    }
    const struct {
        DDrawSimHook hook;
        const char16_t* box;
    } answers[] = {
        {{DDSIM_OK, FALSE, TRUE, FALSE, FALSE, FALSE, 0, FALSE}, u"Get connect Interface mode"},
        {{DDSIM_OK, FALSE, FALSE, TRUE, FALSE, FALSE, 0, FALSE}, u"Could not Get appropriate input pixelformat"},
        {{DDSIM_OK, FALSE, FALSE, FALSE, TRUE, FALSE, 0, FALSE}, u"[AVIN] Could not Get appropriate Output pixelformat"},
        {{DDSIM_OK, FALSE, FALSE, FALSE, FALSE, TRUE, 0, FALSE}, u"[AVIN] Overlays are not supported in hardware!"},
    };
    for (const auto& a : answers) {
        g_setHook(&a.hook);
        g_boxes.clear();
        EXPECT_FALSE(s.StartVideo(r.left, r.top, r.right, r.bottom));
        EXPECT_EQ(g_boxes, (std::vector<std::u16string>{a.box}));
        EXPECT_EQ(g_live(), 0);
    }
    // A stop the port refuses keeps everything.
    g_setHook(nullptr);
    ASSERT_TRUE(s.StartVideo(r.left, r.top, r.right, r.bottom));
    const LONG running = g_live();
    DDrawSimHook stop{};
    stop.failStep = DDSIM_FAIL_STOP;
    g_setHook(&stop);
    g_boxes.clear();
    EXPECT_FALSE(s.StopVideo());
    EXPECT_EQ(g_boxes, (std::vector<std::u16string>{u"[AVIN] Stop Video FAILED"}));
    EXPECT_EQ(g_live(), running);
    EXPECT_TRUE(s.m_bVideoPlay);
    g_setHook(nullptr);
    EXPECT_TRUE(s.StopVideo());
    EXPECT_EQ(g_live(), 0);
}

TEST_F(Frame, PortAnswersTheStartGetsOver) {
    SetReg(cam::kKeyCamvista, u"InputSignal", 0);
    CCamvistaFrm* f = Make();
    ASSERT_TRUE(Pump([&] { return f->m_nHandoverTimer == 0 && f->m_nStartTimer == 0; }));
    CScreenWnd& s = f->m_wndScreen;
    const RECT r = s.GetVideoRect(1);  // 564 x 316
    // DDERR_MOREDATA from the connection query: its records are still searched.
    DDrawSimHook more{};
    more.moreData = TRUE;
    g_setHook(&more);
    EXPECT_TRUE(s.StartVideo(r.left, r.top, r.right, r.bottom));
    // Two starts in a row: the second releases the first set.
    const LONG one = g_live();
    EXPECT_TRUE(s.StartVideo(r.left, r.top, r.right, r.bottom));
    EXPECT_EQ(g_live(), one);
    // A destination alignment: its box once per start, the width rounded up.
    DDrawSimHook align{};
    align.alignSizeDest = 40;
    g_setHook(&align);
    g_boxes.clear();
    EXPECT_TRUE(s.StartVideo(r.left, r.top, r.right, r.bottom));
    EXPECT_EQ(g_boxes, (std::vector<std::u16string>{u"[AVIN] g_ddcaps.dwAlignSizeDest is not 0."}));
    EXPECT_EQ(s.m_nWidth, 600);
    EXPECT_TRUE(wmtest::WaitUntil([] { return wce::dev::CaptureStateText().find("overlay 116,82,600,316") != std::string::npos; }))
        << wce::dev::CaptureStateText();
    g_setHook(nullptr);
    EXPECT_TRUE(s.StopVideo());
}

TEST_F(Frame, ASourceThatCannotBeDecodedShowsNothingAndStops) {
    SetReg(cam::kKeyCamvista, u"InputSignal", 0);
    CCamvistaFrm* f = Make();
    ASSERT_TRUE(Pump([&] { return f->m_nHandoverTimer == 0 && f->m_nStartTimer == 0; }));
    fs::create_directories(wce::SystemDir() + "/capture");
    std::ofstream(wce::SystemDir() + "/capture/bad.mp4") << "this is not a film";
    wce::dev::CaptureSource bad;
    bad.kind = wce::dev::CaptureSourceKind::File;
    bad.file = u"bad.mp4";
    ASSERT_TRUE(wce::dev::SetCaptureSource(bad));
    // Names that are not plain ones are refused.
    for (const char16_t* name : {u"../x.mp4", u"a/b.mp4", u"..", u""}) {
        wce::dev::CaptureSource odd;
        odd.kind = wce::dev::CaptureSourceKind::File;
        odd.file = name;
        EXPECT_FALSE(wce::dev::SetCaptureSource(odd)) << wce::ToUtf8(name);
    }
    CScreenWnd& s = f->m_wndScreen;
    const RECT r = s.GetVideoRect(1);
    s.StartVideo(r.left, r.top, r.right, r.bottom);
    PumpFor(1000);
    EXPECT_NE(wce::dev::CaptureStateText().find("frames shown 0"), std::string::npos) << wce::dev::CaptureStateText();
    EXPECT_TRUE(s.StopVideo());
    EXPECT_EQ(g_live(), 0);
}

TEST_F(Frame, WithoutDdrawNothingStartsAndTheAreaStaysBlack) {
    SetReg(cam::kKeyCamvista, u"InputSignal", 0);
    CCamvistaFrm* f = Make();
    ASSERT_TRUE(Pump([&] { return f->m_nHandoverTimer == 0 && f->m_nStartTimer == 0; }));
    // What the window keeps when ddraw.dll or its DirectDrawCreate is missing.
    CScreenWnd& s = f->m_wndScreen;
    s.m_pDirectDrawCreate = nullptr;
    s.m_bVideo = FALSE;
    SetReg(cam::kKeyCamvista, u"InputSignal", 1);
    ::SendMessageW(frame_, WM_LAUN_REARCAM_SIGNAL, 1, 0);
    EXPECT_FALSE(s.m_bVideoPlay);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(g_live(), 0);
    EXPECT_TRUE(LineIn("off")) << Sound();
    // The video area: black, no colour key.
    const auto* px = static_cast<const std::uint16_t*>(s.m_edcBg.GetBits());
    ASSERT_NE(px, nullptr);
    bool black = true;
    for (int i = 0; i < 800 * 480 && black; ++i) black = px[i] == 0;
    EXPECT_TRUE(black);
}

}  // namespace

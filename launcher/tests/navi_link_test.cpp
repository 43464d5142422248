// The navigation program's link and the launcher's guarded doors: fix records only from the
// navigation program (the owner of its window, running its installed program) and only whole; the launcher's answer to the navigation
// program's query; the platform's notices only from the system; a posted device notice (which
// can carry no record) refused. This binary started as the navigation program, stub navigation
// windows and a program posting forged notices play the other side.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/ipc/gps_record.h"
#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "launcher/LauncherDefs.h"
#include "launcher/LauncherFrame.h"
#include "launcher/NaviRecords.h"
#include "launcher/tests/e2e_support.h"
#include "launcher/tests/navi_program.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/windowing/tests/support.h"
#include "tests/support/child.h"

namespace {

NaviFixRecord SampleFix(std::int32_t speed) {
    NaviFixRecord r{};
    r.tag = kNaviFixTag;
    r.longitude = 127 * 360000 + 36000;  // 127.1 degrees
    r.latitude = 37 * 360000 + 180000;   // 37.5 degrees
    r.speed = speed;
    r.course = 90;
    r.fix = 1;
    r.date = 20150413;
    r.timeOfDay = 12 * 3600;
    return r;
}

// A program that owns the navigation window until it is told to end.
HU_CHILD(navi_owner) {
    wmtest::RegisterRecorder(hu::ipc::kWndClassTarvo);
    wmtest::OnMessage(WM_DESTROY, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        PostQuitMessage(0);
        return 0;
    });
    HWND w = wmtest::MakeWindow(hu::ipc::kWndClassTarvo, hu::ipc::kWndTarvo, WS_POPUP, RECT{0, 0, 10, 10});
    if (!w) return 2;
    return wmtest::RunLoop(20000);
}

// The navigation program sending its fix records to the launcher: a whole one, then one of 100
// bytes; it ends when its window is closed.
HU_CHILD(navi_fixer) {
    wmtest::RegisterRecorder(hu::ipc::kWndClassTarvo);
    wmtest::OnMessage(WM_DESTROY, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        PostQuitMessage(0);
        return 0;
    });
    if (!wmtest::MakeWindow(hu::ipc::kWndClassTarvo, hu::ipc::kWndTarvo, WS_POPUP, RECT{0, 0, 10, 10})) return 2;
    HWND launcher = FindWindowW(nullptr, hu::ipc::kWndLauncher);
    if (!launcher) return 3;
    NaviFixRecord fix = SampleFix(88);
    COPYDATASTRUCT cds{kNaviFixTag, sizeof fix, &fix};
    SendMessageW(launcher, WM_COPYDATA, kNaviCopyDataWParam, reinterpret_cast<LPARAM>(&cds));
    cds.cbData = 100;
    SendMessageW(launcher, WM_COPYDATA, kNaviCopyDataWParam, reinterpret_cast<LPARAM>(&cds));
    return wmtest::RunLoop(600000);
}

// A program that posts the platform's notices (and a device notice) to the launcher as if it were
// the system.
HU_CHILD(forger) {
    HWND launcher = FindWindowW(nullptr, hu::ipc::kWndLauncher);
    if (!launcher) return 2;
    for (int i = 0; i < 4; ++i) PostMessageW(launcher, WM_OS_AC_DETACHED, 0, 0);
    PostMessageW(launcher, WM_OS_AC_ATTACHED, 0, 0);
    PostMessageW(launcher, WM_OS_LIGHT_SENSOR, 5, 0);
    PostMessageW(launcher, WM_OS_TOUCH_LOCK, 0, 0);
    PostMessageW(launcher, WM_OS_TOUCH_UNLOCK, 0, 0);
    PostMessageW(launcher, WM_BATTERY_CRITICAL, 0, 0);
    // The work the launcher's own threads hand to its window (the card found at start-up).
    PostMessageW(launcher, WM_LAUN_SDCARD_FOUND, 0, 0);
    // A device notice carries a record's address: the platform may refuse to post it at all.
    return PostMessageW(launcher, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0x1234) ? 10 : 0;
}

// ---- the launcher's checks, on a frame of this process ----

class NaviLinkChecks : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        wmtest::RegisterRecorder(hu::ipc::kWndClassTarvo);
        wmtest::RegisterRecorder(u"NaviLinkReceiver");
    }
    void TearDown() override { wmtest::ClearHandlers(); }
    BOOL Offer(const NaviFixRecord& rec, DWORD size, WPARAM wParam = kNaviCopyDataWParam,
               ULONG_PTR dwData = kNaviFixTag) {
        std::vector<unsigned char> bytes(std::max<std::size_t>(size, sizeof rec), 0);
        std::memcpy(bytes.data(), &rec, sizeof rec);
        COPYDATASTRUCT cds{dwData, size, bytes.data()};
        return frame_.OnNaviCopyData(wParam, &cds);
    }
    CLauncherFrame frame_;
};

TEST_F(NaviLinkChecks, OnlyTheNavigationProgramsWholeRecordIsTaken) {
    const NaviFixRecord fix = SampleFix(88);
    // No navigation program: nothing is taken.
    EXPECT_FALSE(Offer(fix, 136));
    EXPECT_EQ(frame_.m_NaviFix.tag, 0u);
    // A window of the navigation program's class and title, owned by this process, which does not
    // run the navigation program: nothing is taken either.
    HWND impostor = wmtest::MakeWindow(hu::ipc::kWndClassTarvo, hu::ipc::kWndTarvo, WS_POPUP, RECT{0, 0, 10, 10});
    ASSERT_NE(impostor, nullptr);
    EXPECT_FALSE(Offer(fix, 136));
    EXPECT_EQ(frame_.m_NaviFix.tag, 0u);
    ::DestroyWindow(impostor);

    // From the navigation program, which owns the navigation window.
    ASSERT_TRUE(navitest::AsNavigationProgram(u"NaviLinkReceiver", [&] {
        EXPECT_TRUE(Offer(fix, 136));
        EXPECT_EQ(std::memcmp(&frame_.m_NaviFix, &fix, sizeof fix), 0);
        // Longer payloads: the first 136 bytes.
        EXPECT_TRUE(Offer(SampleFix(90), 400));
        EXPECT_EQ(frame_.m_NaviFix.speed, 90);

        // Short, or not the link's identifiers: the stored record stays.
        for (DWORD size : {0u, 48u, 135u}) EXPECT_FALSE(Offer(SampleFix(1), size)) << size;
        EXPECT_FALSE(Offer(SampleFix(2), 136, 201001));
        EXPECT_FALSE(Offer(SampleFix(3), 136, kNaviCopyDataWParam, kLauncherInfoTag));
        EXPECT_FALSE(frame_.OnNaviCopyData(kNaviCopyDataWParam, nullptr));
    }));
    EXPECT_EQ(frame_.m_NaviFix.speed, 90);
}

TEST_F(NaviLinkChecks, ARecordFromAnotherProgramThanTheNavigationProgramIsRefused) {
    hu::ChildProcess owner = hu::StartChild("navi_owner");
    ASSERT_NE(wmtest::WaitWindow(hu::ipc::kWndTarvo), nullptr);
    EXPECT_FALSE(Offer(SampleFix(88), 136));
    EXPECT_EQ(frame_.m_NaviFix.tag, 0u);
    PostMessageW(FindWindowW(nullptr, hu::ipc::kWndTarvo), WM_CLOSE, 0, 0);
    EXPECT_EQ(owner.Wait(), 0);
}

// ---- the running launcher ----

class NaviLinkDevice : public wmtest::ServerSuite {
protected:
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        wmtest::RegisterRecorder(hu::ipc::kWndClassTarvo);
        wmtest::RegisterRecorder(u"NaviLinkListener");
    }
    void SetUp() override {
        listener_ = wmtest::MakeWindow(u"NaviLinkListener", u"listener", WS_POPUP, RECT{0, 0, 1, 1});
        e2e::InstallLauncher();
        STARTUPINFOW si{};
        si.cb = sizeof si;
        ASSERT_TRUE(CreateProcessW(u"\\ResidentFlash\\Launcher\\Launcher.exe", nullptr, nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &si, &launcherProcess_));
        launcher_ = wmtest::WaitWindow(hu::ipc::kWndLauncher, 10000);
        ASSERT_NE(launcher_, nullptr);
        // Start-up over: the auto-run step's last brightness broadcast.
        ASSERT_TRUE(wmtest::PumpUntil(
            [&] {
                for (const wmtest::Seen& s : wmtest::Log())
                    if (s.msg == WM_LAUN_BRIGHTNESS_CHANGED && s.wp == 4) return true;
                return false;
            },
            15000));
    }
    void TearDown() override {
        if (launcher_ && IsWindow(launcher_)) PostMessageW(launcher_, WM_CLOSE, 0, 0);
        if (launcherProcess_.hProcess) {
            EXPECT_EQ(WaitForSingleObject(launcherProcess_.hProcess, 10000), WAIT_OBJECT_0) << "the launcher did not end";
            CloseHandle(launcherProcess_.hProcess);
            CloseHandle(launcherProcess_.hThread);
        }
        if (listener_) DestroyWindow(listener_);
        wmtest::ClearLog();
    }
    HWND listener_ = nullptr;
    HWND launcher_ = nullptr;
    PROCESS_INFORMATION launcherProcess_{};
};

TEST_F(NaviLinkDevice, QueryAnswerAndFixRecords) {
    HWND navi = wmtest::MakeWindow(hu::ipc::kWndClassTarvo, hu::ipc::kWndTarvo, WS_POPUP, RECT{0, 0, 10, 10});
    ASSERT_NE(navi, nullptr);
    // The query is answered with the launcher information record.
    std::vector<unsigned char> answer;
    wmtest::OnMessage(WM_COPYDATA, [&](HWND h, UINT, WPARAM wp, LPARAM lp) -> LRESULT {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        if (h == navi && wp == kNaviCopyDataWParam && cds && cds->dwData == kLauncherInfoTag) {
            auto* b = static_cast<const unsigned char*>(cds->lpData);
            answer.assign(b, b + cds->cbData);
        }
        return TRUE;
    });
    PostMessageW(launcher_, WM_TARVO_QUERY_LAUNCHER, 0, 0);
    ASSERT_TRUE(wmtest::PumpUntil([&] { return !answer.empty(); }, 5000));
    wmtest::ClearHandlers();
    ASSERT_EQ(answer.size(), 136u);
    LauncherInfoRecord rec;
    std::memcpy(&rec, answer.data(), sizeof rec);
    EXPECT_EQ(rec.tag, kLauncherInfoTag);
    EXPECT_EQ(rec.one0, 1u);
    EXPECT_EQ(rec.one1, 1u);
    EXPECT_STREQ(rec.title, "Launcher");
    WCHAR cls[20] = {};
    GetClassNameW(launcher_, cls, 20);
    EXPECT_EQ(std::string(rec.className), wce::ToUtf8(cls));

    DestroyWindow(navi);

    // A fix from the navigation program is published; a short one is refused with its line.
    PROCESS_INFORMATION fixer = navitest::StartAsNavigationProgram("--child navi_fixer");
    ASSERT_NE(fixer.hProcess, nullptr);
    EXPECT_TRUE(e2e::WaitLog("navigation fix refused: 100 bytes"));
    COdolinePlus_DeamonGPS reader;
    GpsDataToMem gps{};
    EXPECT_TRUE(e2e::WaitFor([&] { return reader.ReadGpsData(&gps) && gps.date == 20150413u; }, 60000));
    EXPECT_NEAR(gps.latitude, 37.5f, 1e-4f);
    EXPECT_NEAR(gps.longitude, 127.1f, 1e-4f);
    EXPECT_TRUE(navitest::EndNavigationProgram(fixer));

    // The navigation program's file started as it is (a program any program could have put on the
    // card and started there): its records are refused.
    fixer = navitest::StartAsNavigationProgram("--child navi_fixer", true);
    ASSERT_NE(fixer.hProcess, nullptr);
    const std::string fromFile = "navigation fix from process " + std::to_string(fixer.dwProcessId) + " refused";
    EXPECT_TRUE(e2e::WaitLog(fromFile));
    EXPECT_TRUE(navitest::EndNavigationProgram(fixer));

    // Another program's record, while the navigation window is another program's: refused.
    NaviFixRecord fix = SampleFix(77);
    COPYDATASTRUCT cds{kNaviFixTag, sizeof fix, &fix};
    hu::ChildProcess owner = hu::StartChild("navi_owner");
    ASSERT_NE(wmtest::WaitWindow(hu::ipc::kWndTarvo), nullptr);
    SendMessageW(launcher_, WM_COPYDATA, kNaviCopyDataWParam, reinterpret_cast<LPARAM>(&cds));
    const std::string refused = "navigation fix from process " + std::to_string(GetCurrentProcessId()) + " refused";
    EXPECT_TRUE(e2e::WaitLog(refused));
    PostMessageW(FindWindowW(nullptr, hu::ipc::kWndTarvo), WM_CLOSE, 0, 0);
    EXPECT_EQ(owner.Wait(), 0);

    // Nor from a program that owns a window of the navigation program's class and title itself.
    navi = wmtest::MakeWindow(hu::ipc::kWndClassTarvo, hu::ipc::kWndTarvo, WS_POPUP, RECT{0, 0, 10, 10});
    ASSERT_NE(navi, nullptr);
    SendMessageW(launcher_, WM_COPYDATA, kNaviCopyDataWParam, reinterpret_cast<LPARAM>(&cds));
    EXPECT_TRUE(e2e::WaitFor([&] { return e2e::CountInLog(refused) == 2; }, 60000));
    DestroyWindow(navi);
}

TEST_F(NaviLinkDevice, ForgedPlatformNoticesChangeNothing) {
    hu::ChildProcess forger = hu::StartChild("forger");
    const int forged = forger.Wait();
    ASSERT_TRUE(forged == 0 || forged == 10) << forged;
    for (UINT msg : {WM_OS_AC_DETACHED, WM_OS_AC_ATTACHED, WM_OS_LIGHT_SENSOR, WM_OS_TOUCH_LOCK, WM_OS_TOUCH_UNLOCK})
        EXPECT_TRUE(e2e::WaitLog("notice " + std::to_string(msg) + " from process ")) << msg;
    EXPECT_EQ(e2e::CountInLog("notice 13570 from process "), 4);
    if (forged == 10) {
        EXPECT_TRUE(e2e::WaitLog("posted WM_DEVICECHANGE ignored"));
    }
    EXPECT_TRUE(e2e::WaitLog("message 0x8102 from process "));
    EXPECT_EQ(e2e::LauncherLog().find("Start DoSDProc"), std::string::npos);
    // Four forged removals power nothing off, and the launcher still runs.
    wmtest::Pump(1500);
    for (const wmtest::Seen& s : wmtest::Log()) EXPECT_NE(s.msg, WM_LAUN_POWEROFF);
    EXPECT_EQ(e2e::LauncherLog().find("external power removed"), std::string::npos);
    EXPECT_TRUE(IsWindow(launcher_));
    // The battery notice is also taken from the launcher itself: a forged one is told apart by the
    // poster the platform names.
    EXPECT_TRUE(e2e::WaitLog("notice 29969 from process "));
}

}  // namespace

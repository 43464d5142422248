// The launcher's whole-device scenario through devicectl, on one booted device: boot to the home
// screen, the home screen against the skin, a program started from its icon while the home
// animation pauses, the volume keys, the card out and in, a replayed GPS drive, the power key's
// countdown cancelled by a tap, and four removals of external power that power the unit off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/ipc/gps_record.h"
#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "launcher/tests/e2e_support.h"
#include "platform/core/clock.h"
#include "platform/core/sync.h"
#include "platform/devices/comm.h"
#include "platform/devices/sound/mixer_state.h"
#include "platform/imaging/decode.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"

namespace {

using e2e::Devicectl;
namespace fs = std::filesystem;

// The home screen's icon rectangles (left, top, right, bottom).
constexpr RECT kIcons[9] = {{67, 74, 259, 266},   {540, 74, 732, 266},  {29, 318, 135, 424},
                            {135, 318, 241, 424}, {241, 318, 347, 424}, {347, 318, 453, 424},
                            {453, 318, 559, 424}, {559, 318, 665, 424}, {665, 318, 771, 424}};
constexpr RECT kClock = {316, 89, 483, 256};
constexpr RECT kSoundIndicator = {733, 14, 787, 40};

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgra;
    bool Load(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        wce::imaging::Decoded d;
        if (bytes.empty() || wce::imaging::DecodePng(bytes.data(), bytes.size(), &d) != ERROR_SUCCESS) return false;
        width = d.width;
        height = d.height;
        bgra = std::move(d.bgra);
        return true;
    }
    const std::uint8_t* At(int x, int y) const { return &bgra[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

// Pixels of the region whose colour differs from the reference by more than one 16-bit step.
int DifferingPixels(const Image& shot, const Image& reference, const RECT& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const std::uint8_t* a = shot.At(x, y);
            const std::uint8_t* b = reference.At(x, y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a[c]) - int(b[c])) > 8) {
                    ++n;
                    break;
                }
        }
    return n;
}

// A checksum of a region of what the screen shows now.
std::uint64_t RegionSum(const RECT& r) {
    std::vector<std::uint16_t> px;
    if (!wce::wm::ReadScreen(true, &px) || px.size() < 800u * 480u) return 0;
    std::uint64_t h = 1469598103934665603ull;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) h = (h ^ px[static_cast<std::size_t>(y) * 800 + x]) * 1099511628211ull;
    return h;
}

// How many different pictures the region shows over a while.
int DistinctFrames(const RECT& r, int ms) {
    std::vector<std::uint64_t> seen;
    for (int t = 0; t < ms; t += 100) {
        std::uint64_t s = RegionSum(r);
        if (std::find(seen.begin(), seen.end(), s) == seen.end()) seen.push_back(s);
        wmtest::Pump(100);
    }
    return static_cast<int>(seen.size());
}

DWORD RegDword(const WCHAR* key, const WCHAR* name, DWORD fallback) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, 0, &k) != ERROR_SUCCESS) return fallback;
    DWORD v = fallback, type = 0, size = 4;
    if (RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS) v = fallback;
    RegCloseKey(k);
    return v;
}

// The visible launcher pop-up of the power pop-up's size, if any.
HWND VisiblePowerPopup() {
    struct Find {
        HWND found = nullptr;
    } f;
    EnumWindows(
        [](HWND h, LPARAM lp) -> BOOL {
            WCHAR title[32] = {};
            GetWindowTextW(h, title, 32);
            RECT rc{};
            GetWindowRect(h, &rc);
            if (std::u16string(title) == hu::ipc::kWndLauncherPopup && IsWindowVisible(h) &&
                rc.right - rc.left == 576 && rc.bottom - rc.top == 352) {
                reinterpret_cast<Find*>(lp)->found = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&f));
    return f.found;
}

bool Received(UINT msg, WPARAM wp) {
    for (const wmtest::Seen& s : wmtest::Log())
        if (s.msg == msg && s.wp == wp) return true;
    return false;
}

class LauncherScenario : public ::testing::Test {
protected:
    void TearDown() override {
        if (listener_) DestroyWindow(listener_);
        if (replayPid_ > 0) {
            ::kill(replayPid_, SIGTERM);
            ::waitpid(replayPid_, nullptr, WNOHANG);
        }
        e2e::StopDevice();
    }
    HWND listener_ = nullptr;
    int replayPid_ = 0;
};

TEST_F(LauncherScenario, BootTapKeysCardGpsPowerKeyAndPowerOff) {
    // ---- the device: root, registry, sample card; the window server first, with a listener for
    // the launcher's broadcasts, then the launcher and a stand-in for the video player ----
    e2e::Result r = Devicectl({"init"});
    ASSERT_EQ(r.rc, 0) << r.out;
    // The launcher comes with the root's image: taken away for the first boot, so that only the
    // window server starts.
    fs::remove(e2e::HostPath(u"\\ResidentFlash\\Launcher\\Launcher.exe"));
    // One resident program taken away too: its start only leaves the launcher's line.
    fs::remove(e2e::HostPath(u"\\ResidentFlash\\Orbitfetch.exe"));
    r = Devicectl({"boot"});
    ASSERT_NE(r.out.find("is not installed"), std::string::npos) << r.out;
    ASSERT_EQ(r.rc, 0) << r.out;
    wmtest::RegisterRecorder(u"ScenarioListener");
    listener_ = wmtest::MakeWindow(u"ScenarioListener", u"scenario listener", WS_POPUP, RECT{0, 0, 1, 1});
    ASSERT_NE(listener_, nullptr);
    e2e::InstallLauncher();
    e2e::InstallProgram(u"\\ResidentFlash\\Movara\\Movara.exe");

    // A GPS receiver streaming from power-on: the drive is replayed into the GPS port.
    SYSTEMTIME old{2011, 1, 0, 1, 0, 0, 0, 0};
    SetSystemTime(&old);
    const std::string nmea = std::string(HU_NMEA_DIR) + "/mt3339.log";
    const std::string pidFile = wce::SystemDir() + "/replay.pid";
    const std::string replay = "DEVICE_ROOT=" + e2e::Quote(wce::DeviceRoot()) + " " + e2e::Quote(HU_DEVICECTL) +
                               " gps replay " + e2e::Quote(nmea) + " --rate 4 >/dev/null 2>&1 </dev/null & echo $! >" +
                               e2e::Quote(pidFile);
    ASSERT_EQ(std::system(replay.c_str()), 0);
    std::ifstream(pidFile) >> replayPid_;
    ASSERT_TRUE(e2e::WaitFor([] { return !wce::ComHostDevice(7).empty(); }, 10000)) << "the replay has no port";

    // ---- boot ----
    r = Devicectl({"boot"});
    ASSERT_EQ(r.rc, 0) << r.out;
    ASSERT_NE(r.out.find("launcher started"), std::string::npos) << r.out;
    HWND launcher = wmtest::WaitWindow(hu::ipc::kWndLauncher, 10000);
    ASSERT_NE(launcher, nullptr);
    // Keys are ignored until the auto-run step has run; its last brightness broadcast marks it.
    ASSERT_TRUE(wmtest::PumpUntil([] { return Received(WM_LAUN_BRIGHTNESS_CHANGED, 4); }, 20000))
        << "no auto-run step";
    // The resident programs that are not installed only leave their line.
    EXPECT_NE(e2e::LauncherLog().find("[LAUNCHER]<\\Residentflash\\Orbitfetch.exe> Excute Fail!(2)"), std::string::npos);
    EXPECT_TRUE(IsWindow(launcher));

    // ---- the home screen against the skin: the background image where nothing is drawn over it,
    // something drawn where the clock and the sound indicator are ----
    const std::string shotPath = (fs::path(wce::DeviceRoot()) / "home.png").string();
    r = Devicectl({"screenshot", shotPath});
    ASSERT_EQ(r.rc, 0) << r.out;
    Image shot, background;
    ASSERT_TRUE(shot.Load(shotPath));
    ASSERT_EQ(shot.width, 800);
    ASSERT_TRUE(background.Load(e2e::BuildSkinFile("ResidentFlash/Launcher/MainRes/main_bg.png")));
    for (int icon = 1; icon < 9; ++icon) EXPECT_EQ(DifferingPixels(shot, background, kIcons[icon]), 0) << "icon " << icon;
    EXPECT_GT(DifferingPixels(shot, background, kClock), 0) << "no clock";
    EXPECT_GT(DifferingPixels(shot, background, kSoundIndicator), 0) << "no sound indicator";

    // ---- a tap on the video player's icon: it starts, and the home animation pauses ----
    EXPECT_GT(DistinctFrames(kIcons[0], 2500), 1) << "the focus pulse does not run";
    r = Devicectl({"tap", "294", "371"});
    ASSERT_EQ(r.rc, 0) << r.out;
    ASSERT_TRUE(e2e::WaitFor([] { return e2e::NoteOf(u"Movara").started; }, 10000)) << e2e::LauncherLog();
    EXPECT_EQ(e2e::NoteOf(u"Movara").cmdLine, u"");
    HWND player = wmtest::WaitWindow(u"Movara", 5000);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(DistinctFrames(kIcons[0], 2500), 1) << "the focus pulse goes on behind the program";

    // ---- the GPS icon with a program running and no GPS program on the card: its notice shows
    // (the tap is not lost to the start-together rule), and a tap on 확인 closes it ----
    r = Devicectl({"tap", "188", "371"});
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_TRUE(e2e::WaitLog("[LAUNCHER] icon 3 (GPS): 1 program(s) running")) << e2e::LauncherLog();
    // The notice's orange border at its left edge (the library pop-up, 576 x 352, centred).
    auto noticeBorder = [] {
        std::vector<std::uint16_t> px;
        return wce::wm::ReadScreen(true, &px) && px.size() >= 800u * 480u && px[240 * 800 + 113] == 0xFA00;
    };
    ASSERT_TRUE(e2e::WaitFor(noticeBorder, 5000)) << e2e::LauncherLog();
    EXPECT_TRUE(e2e::WaitLog("[LAUNCHER] notice 11 shown"));
    r = Devicectl({"tap", "400", "360"});  // 확인
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_TRUE(e2e::WaitLog("[LAUNCHER] notice 11 closed (OK)")) << e2e::LauncherLog();
    EXPECT_TRUE(e2e::WaitFor([&] { return !noticeBorder(); }, 5000)) << "the notice stays after a tap on its button";

    PostMessageW(player, WM_CLOSE, 0, 0);
    ASSERT_TRUE(e2e::WaitFor([&] { return !IsWindow(player); }, 5000));
    // The launcher in front again, and the keys its own (no program behind holds them).
    EXPECT_TRUE(e2e::WaitFor([&] { return GetForegroundWindow() == launcher; }, 3000));

    // ---- the volume keys: the stored level and the mixer's ----
    const DWORD before = RegDword(u"ControlPanel\\Volume", u"Volume", 20);
    ASSERT_EQ(Devicectl({"key", "voldown"}).rc, 0);
    ASSERT_EQ(Devicectl({"key", "voldown"}).rc, 0);
    ASSERT_EQ(Devicectl({"key", "volup"}).rc, 0);
    const DWORD expect = before == 0 ? 1 : before - 1;
    EXPECT_TRUE(e2e::WaitFor([&] { return RegDword(u"ControlPanel\\Volume", u"Volume", 99) == expect; }, 5000))
        << RegDword(u"ControlPanel\\Volume", u"Volume", 99);
    EXPECT_EQ(wce::sound::Snapshot().speakerLevel, expect);

    // ---- the card out and in: the launcher hears both ----
    r = Devicectl({"card", "out"});
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_TRUE(e2e::WaitLog("[LAUNCHER] card removal (DSK2:)")) << e2e::LauncherLog();
    r = Devicectl({"card", "in"});
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_TRUE(e2e::WaitLog("[LAUNCHER] card arrival (DSK2:)")) << e2e::LauncherLog();
    EXPECT_TRUE(IsWindow(launcher));

    // ---- the replayed drive set the clock and the shared record ----
    GpsDataToMem rec{};
    COdolinePlus_DeamonGPS reader;
    EXPECT_TRUE(e2e::WaitFor(
        [&] {
            SYSTEMTIME now;
            GetSystemTime(&now);
            return reader.ReadGpsData(&rec) && rec.valid == 1 && now.wYear == 2015;
        },
        40000))
        << "record valid " << rec.valid << " date " << rec.date;
    EXPECT_EQ(rec.date, 20150413u);
    EXPECT_EQ(rec.west, 1);
    EXPECT_NEAR(rec.latitude, 44.0688f, 0.001f);

    // ---- the short power key: the pop-up counts down; a tap cancels ----
    ASSERT_EQ(Devicectl({"signal", "powerkey", "short"}).rc, 0);
    EXPECT_TRUE(e2e::WaitLog("SystemPowerEvent SET")) << "the power-key thread did not see the key";
    HWND popup = nullptr;
    ASSERT_TRUE(e2e::WaitFor([&] { return (popup = VisiblePowerPopup()) != nullptr; }, 5000));
    const RECT countdown = {276, 289, 523, 308};
    const std::uint64_t first = RegionSum(countdown);
    EXPECT_TRUE(e2e::WaitFor([&] { return RegionSum(countdown) != first; }, 2500)) << "no countdown";
    // The tap comes from this process: a devicectl process's start could outlast the countdown on a
    // loaded machine.
    ASSERT_TRUE(wce::wm::InjectInput(wce::wm::InjectKind::TouchDown, 400, 240, 0));
    ASSERT_TRUE(wce::wm::InjectInput(wce::wm::InjectKind::TouchUp, 400, 240, 0));
    EXPECT_TRUE(wmtest::PumpUntil([] { return Received(WM_LAUN_POWEROFF_CANCEL, 0); }, 3000));
    EXPECT_TRUE(e2e::WaitFor([&] { return !IsWindowVisible(popup); }, 3000));
    wmtest::Pump(5500);  // past the countdown's end: nothing powers off
    EXPECT_FALSE(Received(WM_LAUN_POWEROFF, 0));

    // ---- four removals of external power within one countdown: off at once ----
    // Each removal is the system's notice, which the launcher takes. The four devicectl processes
    // run at once: one after another, they could outlast the countdown on a loaded machine.
    const std::string acOff = "DEVICE_ROOT=" + e2e::Quote(wce::DeviceRoot()) + " " + e2e::Quote(HU_DEVICECTL) +
                              " signal ac off >/dev/null 2>&1 </dev/null";
    ASSERT_EQ(std::system((acOff + " & " + acOff + " & " + acOff + " & " + acOff + " & wait").c_str()), 0);
    EXPECT_TRUE(e2e::WaitLog("external power removed 4 times: power off")) << e2e::LauncherLog();
    EXPECT_GE(e2e::CountInLog("[LAUNCHER] external power removed"), 5);
    EXPECT_TRUE(wmtest::PumpUntil([] { return Received(WM_LAUN_POWEROFF, 0); }, 3000));
    EXPECT_TRUE(e2e::WaitFor(
        [] { return Devicectl({"state"}).out.find("power: suspended") != std::string::npos; }, 5000));
    EXPECT_EQ(Devicectl({"signal", "wake"}).rc, 0);
    Devicectl({"signal", "ac", "on"});

    // The start-up storage watch ended after its quiet time, whoever read its notices.
    EXPECT_TRUE(e2e::WaitLog("EndWatchRequestDeviceNoti(SDCARD)", 15000));

    // The log says what happened in words: no lines for posts that met a window just closed, no
    // bare error numbers for the black-box port.
    const std::string log = e2e::LauncherLog();
    EXPECT_EQ(log.find("dropped: the window went away"), std::string::npos) << log;
    EXPECT_EQ(log.find("MTK1: cannot be opened (2)"), std::string::npos) << log;
}

}  // namespace

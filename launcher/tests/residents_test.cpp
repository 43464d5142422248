// The launcher on a device booted with every resident program, through devicectl: the unit's keys
// reach the home screen right after boot (the volume keys change the stored level and show the
// volume window, the arrow keys move the focus ring); a launcher killed comes back without a second
// copy of any resident program and with the home screen in front; each resident program killed comes
// back, and one that ends by itself stays ended.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <string>
#include <vector>

#include "common/ipc/names.h"
#include "launcher/tests/e2e_support.h"
#include "platform/core/kernel.h"
#include "platform/windowing/control.h"
#include "platform/windowing/winuser.h"

namespace {

using e2e::Devicectl;

// The home screen's icon 1 (left, top, right, bottom); the focus ring starts on icon 0.
constexpr RECT kIcon1 = {540, 74, 732, 266};

// The resident programs the launcher starts at boot, as the process table names them.
const char16_t* const kResidents[] = {
    u"\\ResidentFlash\\NETWISP\\Netwisp.exe",       u"\\ResidentFlash\\DFCRC\\VxTpegBackup.exe",
    u"\\ResidentFlash\\Chimeon\\Chimeon.exe",       u"\\ResidentFlash\\Boxwarden\\Boxwarden.exe",
    u"\\ResidentFlash\\Telvisto\\Telvisto.exe",     u"\\ResidentFlash\\OdolinePlus\\OdolinePlus_Deamon.exe",
    u"\\ResidentFlash\\Snapgrab.exe",               u"\\ResidentFlash\\Feedwarden.exe",
};

bool SamePath(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The processes of a program of the device.
std::vector<int> PidsOf(const std::u16string& path) {
    std::vector<int> pids;
    for (const auto& p : wce::kernel::ListProcesses())
        if (SamePath(p.exePath, path)) pids.push_back(p.pid);
    return pids;
}

int PidOf(const std::u16string& path) {
    const std::vector<int> pids = PidsOf(path);
    return pids.size() == 1 ? pids[0] : 0;
}

std::string HostLog() { return Devicectl({"log", "devicectl"}).out; }

// The host's line that it watches this process (after which its death is seen).
bool Watched(const std::u16string& path, int pid) {
    const std::string log = HostLog();
    const std::string tail = wce::ToUtf8(path.substr(path.find_last_of(u'\\'))) + " (pid " + std::to_string(pid) + ")";
    for (std::size_t at = log.find("watching "); at != std::string::npos; at = log.find("watching ", at + 1))
        if (log.substr(at, log.find('\n', at) - at).find(tail) != std::string::npos) return true;
    return false;
}

DWORD StoredVolume() {
    return wce::reg::GetDword(HKEY_LOCAL_MACHINE, u"ControlPanel\\Volume", u"Volume", 99);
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

class Residents : public ::testing::Test {
protected:
    void TearDown() override { e2e::StopDevice(); }
};

TEST_F(Residents, KeysAfterBootAndEveryResidentProgramSupervised) {
    e2e::Result r = Devicectl({"init"});
    ASSERT_EQ(r.rc, 0) << r.out;
    r = Devicectl({"boot"});
    ASSERT_EQ(r.rc, 0) << r.out;
    ASSERT_NE(r.out.find("the home screen takes input"), std::string::npos) << r.out;
    for (const char16_t* p : kResidents)
        ASSERT_TRUE(e2e::WaitFor([&] { return PidOf(p) > 0; }, 60000)) << wce::ToUtf8(p) << " does not run";
    HWND launcher = FindWindowW(nullptr, hu::ipc::kWndLauncher);
    ASSERT_NE(launcher, nullptr);

    // ---- the keys, with every resident program started behind the home screen ----
    // The arrows: the focus ring moves from icon 0 to icon 1 and back.
    const std::uint64_t plainIcon1 = RegionSum(kIcon1);
    ASSERT_EQ(Devicectl({"key", "right"}).rc, 0);
    EXPECT_TRUE(e2e::WaitLog("OnKeyDown(0x27)")) << e2e::LauncherLog();
    EXPECT_TRUE(e2e::WaitFor([&] { return RegionSum(kIcon1) != plainIcon1; }, 60000)) << "the focus ring did not move";
    ASSERT_EQ(Devicectl({"key", "left"}).rc, 0);
    EXPECT_TRUE(e2e::WaitFor([&] { return RegionSum(kIcon1) == plainIcon1; }, 60000)) << "the focus ring did not leave";
    // The volume keys: the stored level, and the volume window.
    const DWORD level = StoredVolume();
    ASSERT_LE(level, 20u);
    const DWORD lower = level == 0 ? 0 : level - 1;
    ASSERT_EQ(Devicectl({"key", "voldown"}).rc, 0);
    EXPECT_TRUE(e2e::WaitFor([&] { return StoredVolume() == lower; }, 60000)) << StoredVolume();
    HWND volume = GetDlgItem(launcher, 5011);  // the volume window "LauncherVolWnd"
    ASSERT_NE(volume, nullptr);
    EXPECT_TRUE(e2e::WaitFor([&] { return IsWindowVisible(volume) != FALSE; }, 60000)) << "no volume window";
    ASSERT_EQ(Devicectl({"key", "volup"}).rc, 0);
    EXPECT_TRUE(e2e::WaitFor([&] { return StoredVolume() == (lower == 20 ? 20 : lower + 1); }, 60000)) << StoredVolume();

    // ---- the launcher killed: started again, it starts none of the running programs again ----
    std::map<std::u16string, int> before;
    for (const char16_t* p : kResidents) before[p] = PidOf(p);
    const int oldLauncher = PidOf(u"\\ResidentFlash\\Launcher\\Launcher.exe");
    ASSERT_GT(oldLauncher, 0);
    const int runsAlready = e2e::CountInLog("runs already");
    ::kill(oldLauncher, SIGKILL);
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
            const int now = PidOf(u"\\ResidentFlash\\Launcher\\Launcher.exe");
            return now > 0 && now != oldLauncher;
        },
        120000))
        << HostLog();
    // Its start-up ran: every resident program was looked at.
    EXPECT_TRUE(e2e::WaitFor([&] { return e2e::CountInLog("runs already") >= runsAlready + 8; }, 120000))
        << e2e::LauncherLog();
    r = Devicectl({"wait", "Launcher", "--timeout", "120"});
    EXPECT_EQ(r.rc, 0) << r.out;
    for (const char16_t* p : kResidents) {
        EXPECT_EQ(PidsOf(p), std::vector<int>{before[p]}) << wce::ToUtf8(p);
        EXPECT_NE(e2e::LauncherLog().find("> runs already (pid " + std::to_string(before[p]) + ")"), std::string::npos)
            << wce::ToUtf8(p);
    }
    HWND wifi = FindWindowW(nullptr, u"Netwisp");
    ASSERT_NE(wifi, nullptr);
    EXPECT_FALSE(IsWindowVisible(wifi)) << "the Wi-Fi manager's screen came forward";
    launcher = FindWindowW(nullptr, hu::ipc::kWndLauncher);
    EXPECT_EQ(GetForegroundWindow(), launcher);

    // ---- each resident program killed comes back, once ----
    for (const char16_t* p : kResidents) {
        SCOPED_TRACE(wce::ToUtf8(p));
        const int old = PidOf(p);
        ASSERT_GT(old, 0);
        ASSERT_TRUE(e2e::WaitFor([&] { return Watched(p, old); }, 60000)) << HostLog();
        ::kill(old, SIGKILL);
        EXPECT_TRUE(e2e::WaitFor(
            [&] {
                const int now = PidOf(p);
                return now > 0 && now != old;
            },
            120000))
            << HostLog();
        EXPECT_EQ(PidsOf(p).size(), 1u);
    }
    // The Telvisto that came back is the background service again.
    EXPECT_TRUE(e2e::WaitFor([] { return FindWindowW(nullptr, u"TDMB_MW") != nullptr; }, 60000));
    EXPECT_EQ(GetForegroundWindow(), launcher);

    // ---- one that ends by itself stays ended ----
    const int chimeon = PidOf(u"\\ResidentFlash\\Chimeon\\Chimeon.exe");
    ASSERT_GT(chimeon, 0);
    ASSERT_TRUE(e2e::WaitFor([&] { return Watched(u"\\ResidentFlash\\Chimeon\\Chimeon.exe", chimeon); }, 60000));
    PostMessageW(FindWindowW(nullptr, u"Chimeon"), WM_CLOSE, 0, 0);
    EXPECT_TRUE(e2e::WaitFor([&] { return HostLog().find("Chimeon.exe ended (code") != std::string::npos; }, 120000))
        << HostLog();
    EXPECT_TRUE(PidsOf(u"\\ResidentFlash\\Chimeon\\Chimeon.exe").empty());
}

}  // namespace

// The Wi-Fi manager joining a saved network in the background on a booted device: a network with
// automatic connection, in range from power-on, is joined without the screen being opened (the
// profile is an older build's, its key in clear, and is written back sealed); lost and back again
// while the screen is open, it is joined once the screen is closed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/kernel.h"
#include "platform/devices/named_queue.h"
#include "platform/registry/registry.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "platform/wifi/sim_adapter.h"
#include "wifi/NetSetupRecord.h"

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// devicectl's output; through a file, since programs it starts keep a pipe open.
std::string Ctl(const std::string& args, int* rc = nullptr) {
    const std::string file = wce::SystemDir() + "/devicectl.out";
    const int st = std::system((std::string(HU_DEVICECTL) + " " + args + " > " + Quote(file) + " 2>&1 </dev/null").c_str());
    if (rc) *rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// (The limit is a hang guard only: a loaded machine may take long.)
bool Until(const std::function<bool()>& pred) { return wmtest::PumpUntil(pred, 600000); }

int RegWifi(const char16_t* name) {
    return static_cast<int>(wce::reg::GetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\WiFi", name, 99));
}

bool Visible(const std::u16string& title) {
    std::vector<wce::wm::WindowRecord> all;
    wce::wm::ListWindows(&all);
    for (const auto& w : all)
        if (w.depth == 0 && w.title == title) return (w.style & WS_VISIBLE) != 0;
    return false;
}

const std::string& NetSetupPath() {
    static const std::string path = wce::DeviceRoot() + "/ResidentFlash/VxRestore/NETWISP/NetSetup.cfg";
    return path;
}

std::vector<APINFO> SavedProfiles() {
    std::ifstream f(NetSetupPath(), std::ios::binary);
    std::vector<char> b(std::istreambuf_iterator<char>(f), {});
    std::vector<APINFO> out;
    for (std::size_t at = 4; b.size() >= 4 && at + sizeof(APINFO) <= b.size(); at += sizeof(APINFO)) {
        APINFO r;
        std::memcpy(&r, b.data() + at, sizeof r);
        out.push_back(r);
    }
    return out;
}

TEST(NetwispPowerOn, SavedNetworkJoinedFromPowerOnAndAfterComingBack) {
    int rc = -1;
    std::string out = Ctl("init", &rc);
    ASSERT_EQ(rc, 0) << out;
    for (const char* ap : {"Cafe --rssi -75", "Home --security wpa2 --key secret123 --rssi -55"}) {
        out = Ctl(std::string("wifi ap add ") + ap, &rc);
        ASSERT_EQ(rc, 0) << out;
    }
    // The saved profile as an older build wrote it: the pre-shared key in clear.
    APINFO home{};
    home.wzcConfig.Length = sizeof home.wzcConfig;
    home.wzcConfig.Ssid.SsidLength = 4;
    std::memcpy(home.wzcConfig.Ssid.Ssid, "Home", 4);
    home.wzcConfig.Privacy = Ndis802_11Encryption3Enabled;
    home.wzcConfig.AuthenticationMode = Ndis802_11AuthModeWPA2PSK;
    home.wzcConfig.InfrastructureMode = Ndis802_11Infrastructure;
    WZCPassword2Key(&home.wzcConfig, "secret123");
    home.wzcConfig.dwCtlFlags = 0x13;
    ASSERT_EQ(home.wzcConfig.KeyLength, 32u);
    fs::create_directories(fs::path(NetSetupPath()).parent_path());
    {
        std::ofstream f(NetSetupPath(), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(&kNetSetupFormat), 4);
        f.write(reinterpret_cast<const char*>(&home), sizeof home);
    }
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\WiFi", u"AutoConnect", 2);
    out = Ctl("boot --display headless", &rc);
    ASSERT_EQ(rc, 0) << out;
    struct Stop {
        ~Stop() { Ctl("stop"); }
    } stop;

    ASSERT_TRUE(Until([] { return RegWifi(u"State") == 5; })) << Ctl("wifi status") << wmtest::ProgramLog("Netwisp");
    EXPECT_EQ(wce::reg::GetString(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\WiFi", u"SSID"), u"Home");
    EXPECT_FALSE(Visible(u"Netwisp")) << "joined in the background";
    const auto saved = SavedProfiles();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(saved[0].userData.szKey) + 2, "SKM1", 4), 0) << "not sealed";
    EXPECT_NE(std::memcmp(saved[0].wzcConfig.KeyMaterial, home.wzcConfig.KeyMaterial, 32), 0) << "the key stayed in clear";

    // Gone and back while the screen is open: joined once it is closed (WZC announces the networks
    // in range again at its next rescan; the period is shortened for the test).
    wce::wifi::sim::SetRescanPeriod(5000);
    Ctl("run '\\ResidentFlash\\NETWISP\\Netwisp.exe'");
    ASSERT_TRUE(Until([] { return Visible(u"Netwisp"); }));
    Ctl("wifi ap rm Home");
    ASSERT_TRUE(Until([] { return RegWifi(u"State") == 4; })) << wmtest::ProgramLog("Netwisp");
    out = Ctl("wifi ap add Home --security wpa2 --key secret123 --rssi -55", &rc);
    ASSERT_EQ(rc, 0) << out;
    // Its "network available" has been read while the screen was open, and nobody acted on it.
    ASSERT_TRUE(Until([] {
        wce::kernel::Lock lock;
        return wce::dev::PendingInNamedQueueLocked(WZC_EVENT_QUEUE_NAME) == 0;
    }));
    EXPECT_NE(RegWifi(u"State"), 5) << "joined while the screen was open";
    Ctl("key 209");
    ASSERT_TRUE(Until([] { return !Visible(u"Netwisp"); }));
    EXPECT_TRUE(Until([] { return RegWifi(u"State") == 5; })) << Ctl("wifi status") << wmtest::ProgramLog("Netwisp");
    wce::wifi::sim::SetRescanPeriod(0);
}

}  // namespace

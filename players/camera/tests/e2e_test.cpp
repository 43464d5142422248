// Camvista on a booted device, end to end through devicectl: the rear camera brought up by the
// launcher on `signal rearcam on` with a one-colour clip on the capture input (topmost, the registry,
// the backlight, the clip's colour in the mode's rectangle), ended by the signal and by its close
// button; then the AV input started as the program box does, its picture, full screen by a tap (1958
// seen by a listener), the volume keys, black when the signal goes, and the Close button.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "common/ipc/messages.h"
#include "common/ui/RegHelpers.h"
#include "platform/core/devroot.h"
#include "platform/registry/registry.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "players/camera/CamvistaDefs.h"

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::string Ctl(const std::string& args, int* rc = nullptr) {
    const std::string file = wce::SystemDir() + "/devicectl.out";
    const std::string cmd = std::string(HU_DEVICECTL) + " " + args + " > " + Quote(file) + " 2>&1 </dev/null";
    const int st = std::system(cmd.c_str());
    if (rc) *rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Until(const std::function<bool()>& pred, int timeoutMs = 20000) {
    // The wait ends when pred() holds; its limit (a minute at least) no load may reach.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 60000));
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return pred();
}

// The screen's colour at (x, y), as 0xRRGGBB (what the screen shows, the overlay included).
unsigned ScreenColour(int x, int y) {
    std::vector<std::uint16_t> px;
    if (!wce::wm::ReadScreen(true, &px) || px.size() < 800u * 480u) return 0xFFFFFFFF;
    const std::uint16_t p = px[static_cast<std::size_t>(y) * 800 + x];
    const unsigned r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}
// The clip's colour: a clear green (0x00C000 through YUV and RGB565).
bool Green(unsigned c) { return ((c >> 16) & 0xFF) < 0x30 && ((c >> 8) & 0xFF) > 0xA0 && (c & 0xFF) < 0x30; }
bool Black(unsigned c) { return c == 0; }

void Shot(const std::string& name) {
    const std::string path = wce::DeviceRoot() + "/" + name + ".png";
    Ctl("screenshot " + Quote(path));
    if (const char* dir = std::getenv("CAMVISTA_SHOTS")) {
        std::error_code ec;
        fs::copy_file(path, std::string(dir) + "/camvista-" + name + ".png", fs::copy_options::overwrite_existing, ec);
    }
}

DWORD Reg(const char16_t* key, const char16_t* name) {
    DWORD v = 0xDEAD;
    GetRegDWORD(HKEY_LOCAL_MACHINE, key, name, &v);
    return v;
}

HWND Camvista() { return ::FindWindowW(nullptr, cam::kTitle); }

bool Topmost(HWND h) {
    std::vector<wce::wm::WindowRecord> all;
    if (!wce::wm::ListWindows(&all)) return false;
    for (const auto& w : all)
        if (reinterpret_cast<HWND>(static_cast<uintptr_t>(w.hwnd)) == h) return (w.exStyle & WS_EX_TOPMOST) != 0;
    return false;
}

bool StateHas(const std::string& text) { return Ctl("state").find(text) != std::string::npos; }

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        int rc = -1;
        std::string out = Ctl("init", &rc);
        ASSERT_EQ(rc, 0) << out;
        std::error_code ec;
        fs::create_directories(wce::SystemDir() + "/gstreamer", ec);
        fs::copy_file(HU_GST_REGISTRY_SEED, wce::SystemDir() + "/gstreamer/registry.bin", fs::copy_options::overwrite_existing, ec);
        clip = wce::SystemDir() + "/green.mp4";
        const std::string make = "ffmpeg -loglevel error -y -f lavfi -i color=c=0x00C000:s=320x240:r=25 -t 2 -pix_fmt yuv420p " +
                                 Quote(clip) + " </dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0);
        out = Ctl("boot --display headless", &rc);
        ASSERT_EQ(rc, 0) << out;
        ASSERT_TRUE(Until([] { return wmtest::ProgramLog("Launcher").find(" TIMER_AUTORUN ") != std::string::npos; }, 60000));
    }
    static void TearDownTestSuite() { Ctl("stop"); }
    static std::string clip;
};
std::string EndToEnd::clip;

TEST_F(EndToEnd, RearCameraThroughTheLauncher) {
    ASSERT_TRUE(SetRegDWORD(HKEY_LOCAL_MACHINE, cam::kKeyCamvistaAuto, u"AutoStart", 1, TRUE));
    ASSERT_TRUE(SetRegDWORD(HKEY_LOCAL_MACHINE, cam::kKeyBacklight, u"ACBacklightLevel", 6, TRUE));
    int rc = -1;
    std::string out = Ctl("signal source " + Quote(clip), &rc);
    ASSERT_EQ(rc, 0) << out;
    Ctl("signal rearcam on");
    HWND cam = nullptr;
    ASSERT_TRUE(Until([&] { return (cam = Camvista()) != nullptr; }, 30000)) << wmtest::ProgramLog("Launcher");
    EXPECT_TRUE(Until([&] { return Topmost(cam); }));
    EXPECT_EQ(Reg(cam::kKeyBackview, u"TOPMOST"), 1u);
    EXPECT_EQ(Reg(cam::kKeyCamvista, u"InputSignal"), 1u);
    EXPECT_TRUE(Until([] { return Reg(cam::kKeyBacklight, u"ACBacklightLevel") == 10; }));
    // 16:9 on the whole screen: (0, 14)-(800, 462) shows the clip, the bands above and below are black.
    EXPECT_TRUE(Until([] { return Green(ScreenColour(400, 240)) && Green(ScreenColour(5, 20)) && Green(ScreenColour(794, 455)); }, 30000))
        << std::hex << ScreenColour(400, 240) << "\n" << Ctl("state") << wmtest::ProgramLog("Camvista");
    EXPECT_TRUE(Black(ScreenColour(400, 5))) << std::hex << ScreenColour(400, 5);
    EXPECT_TRUE(Black(ScreenColour(400, 470))) << std::hex << ScreenColour(400, 470);
    EXPECT_TRUE(StateHas("video port: running, overlay 0,14,800,448")) << Ctl("state");
    EXPECT_TRUE(StateHas("VxV1: channel 0")) << Ctl("state");
    Shot("rearcam");

    // The signal goes: the view ends, the backlight comes back.
    Ctl("signal rearcam off");
    EXPECT_TRUE(Until([] { return Camvista() == nullptr; }));
    EXPECT_TRUE(Until([] { return Reg(cam::kKeyBacklight, u"ACBacklightLevel") == 6; }));
    EXPECT_TRUE(Until([] { return StateHas("video port: stopped"); }));
    EXPECT_TRUE(StateHas("VxV1: channel 1")) << Ctl("state");

    // Again, ended by the view's own close button: the launcher's event is set.
    Ctl("signal rearcam on");
    ASSERT_TRUE(Until([&] { return (cam = Camvista()) != nullptr; }, 30000));
    ASSERT_TRUE(Until([] { return Green(ScreenColour(400, 240)); }, 30000));
    EXPECT_NE(Ctl("event EVENT_AFTER_REARCAM").find(": reset"), std::string::npos);
    Ctl("tap 766 32");
    EXPECT_TRUE(Until([] { return Camvista() == nullptr; }));
    EXPECT_NE(Ctl("event EVENT_AFTER_REARCAM").find(": set"), std::string::npos) << Ctl("event EVENT_AFTER_REARCAM");
    EXPECT_TRUE(Until([] { return Reg(cam::kKeyBacklight, u"ACBacklightLevel") == 6; }));
    Ctl("signal rearcam off");
}

TEST_F(EndToEnd, AvInputFromTheProgramBox) {
    wmtest::RegisterRecorder(u"CamvistaListener");
    HWND listener = wmtest::MakeWindow(u"CamvistaListener", u"CamvistaListener", WS_POPUP, RECT{0, 0, 1, 1});
    ASSERT_NE(listener, nullptr);
    int rc = -1;
    std::string out = Ctl("signal source " + Quote(clip), &rc);
    ASSERT_EQ(rc, 0) << out;
    ASSERT_TRUE(SetRegDWORD(HKEY_LOCAL_MACHINE, cam::kKeyCamvista, u"Screen", 1, TRUE));
    ASSERT_TRUE(SetRegDWORD(HKEY_LOCAL_MACHINE, cam::kKeyCamvista, u"Volume", 7, TRUE));
    Ctl("post Launcher 1299 15 0");
    HWND cam = nullptr;
    ASSERT_TRUE(Until([&] { return (cam = Camvista()) != nullptr; }, 30000)) << wmtest::ProgramLog("Launcher");
    EXPECT_EQ(Reg(cam::kKeyBackview, u"TOPMOST"), 0u);
    EXPECT_NE(Ctl("audio").find("line input: off"), std::string::npos);
    // A second start, even with "AV_AUTORUN", only brings the first forward: its mode stays.
    Ctl("run '\\ResidentFlash\\Camvista\\Camvista.exe' AV_AUTORUN");
    EXPECT_TRUE(Until([] { return Ctl("ps").find("Camvista.exe") == Ctl("ps").rfind("Camvista.exe"); }));
    EXPECT_EQ(Reg(cam::kKeyBackview, u"TOPMOST"), 0u);
    EXPECT_EQ(Camvista(), cam);
    EXPECT_FALSE(Topmost(cam));
    // No signal: the video area is black.
    ASSERT_TRUE(Until([&] { return ::GetForegroundWindow() == cam; }));
    EXPECT_TRUE(Until([] { return Black(ScreenColour(400, 240)); })) << std::hex << ScreenColour(400, 240);
    Shot("avin-nosignal");

    Ctl("signal avin on");
    // 16:9 in the normal view: (116, 82)-(680, 398); beside it the window stays black.
    EXPECT_TRUE(Until([] { return Green(ScreenColour(400, 240)) && Green(ScreenColour(118, 84)) && Green(ScreenColour(677, 395)); }, 30000))
        << std::hex << ScreenColour(400, 240) << "\n" << Ctl("state") << wmtest::ProgramLog("Camvista");
    EXPECT_TRUE(Black(ScreenColour(60, 240))) << std::hex << ScreenColour(60, 240);
    EXPECT_TRUE(StateHas("video port: running, overlay 116,82,564,316")) << Ctl("state");
    EXPECT_TRUE(Until([] { return Ctl("audio").find("line input: on, level 7") != std::string::npos; })) << Ctl("audio");
    Shot("avin");

    // A tap on the video: full screen, and the navigation program is told (1958, 4).
    wmtest::ClearLog();
    Ctl("tap 400 240");
    EXPECT_TRUE(wmtest::PumpUntil([] {
        for (const auto& s : wmtest::Log())
            if (s.msg == WM_TDMB_TBT && s.wp == 4) return true;
        return false;
    }, 10000));
    EXPECT_TRUE(Until([] { return Green(ScreenColour(5, 20)) && Green(ScreenColour(794, 455)); }, 10000));
    Shot("avin-full");

    // The volume keys: the pop-up, the stored level and the line input's.
    Ctl("key 174");
    EXPECT_TRUE(Until([] { return Reg(cam::kKeyCamvista, u"Volume") == 6; }));
    EXPECT_TRUE(Until([] { return Ctl("audio").find("line input: on, level 6") != std::string::npos; })) << Ctl("audio");
    EXPECT_TRUE(Until([] { return Ctl("windows").find("324,178,476,302        visible") != std::string::npos; }))
        << Ctl("windows");
    Shot("avin-volume");

    // The signal goes: the port stops, the normal view comes back, black.
    Ctl("signal avin off");
    EXPECT_TRUE(Until([] { return StateHas("video port: stopped"); }));
    EXPECT_TRUE(Until([] { return Black(ScreenColour(400, 240)); })) << std::hex << ScreenColour(400, 240);

    // Close: settings saved, the line input off, the window gone.
    Ctl("tap 766 32");
    EXPECT_TRUE(Until([] { return Camvista() == nullptr; }));
    EXPECT_EQ(Reg(cam::kKeyCamvista, u"Volume"), 6u);
    EXPECT_EQ(Reg(cam::kKeyCamvista, u"Screen"), 1u);
    EXPECT_NE(Ctl("audio").find("line input: off"), std::string::npos);
    ::DestroyWindow(listener);
}

}  // namespace

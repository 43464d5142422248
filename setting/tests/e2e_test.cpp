// The settings program on a booted device, end to end through devicectl: started from the home
// screen, the loudspeaker level raised on the sound page and confirmed (the registry, the launcher's
// answer to 1380, the mixer), a brightness level applied on the screen page (the backlight), then
// the initialisation without backup: the reset, the notice, the restart, the card's navigation
// data gone and the data partition emptied but kept; the words of the sound page's big buttons and
// of the notices; and the device-information page's versions of the system's own programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "common/ipc/messages.h"
#include "common/ui/RegHelpers.h"
#include "common/ui/UiConfig.h"
#include "platform/core/devroot.h"
#include "platform/registry/registry.h"
#include "platform/windowing/tests/support.h"
#include "setting/SettingDefs.h"
#include "setting/SettingSetDeviceInfoDlg.h"
#include "tests/support/drawn_text.h"

namespace fs = std::filesystem;
using namespace setting;

namespace {

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// devicectl's standard output; through a file, since programs it starts keep a pipe open.
std::string Ctl(const std::string& args, int* rc = nullptr) {
    const std::string file = wce::SystemDir() + "/devicectl.out";
    const std::string cmd = std::string(HU_DEVICECTL) + " " + args + " > " + Quote(file) + " 2>&1 </dev/null";
    const int st = std::system(cmd.c_str());
    if (rc) *rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Until(const std::function<bool()>& pred, int timeoutMs = 10000) {
    // The wait ends when pred() holds; its limit (a minute at least) no load may reach.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 60000));
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return pred();
}

// The screen's colour at (x, y), as 0xRRGGBB (as the screenshot's PNG gives it).
unsigned ScreenColour(int x, int y) { return wmtest::ScreenColourAt(x, y); }

// Orange, the skin's pressed and focus colour, as against the grey page and the dark panels.
bool Orange(unsigned c) { return ((c >> 16) & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) > 0x30 && ((c >> 8) & 0xFF) < 0xA0 && (c & 0xFF) < 0x60; }

// A screenshot kept in the device root, and copied to $SETTING_SHOTS when set (to look at).
void Shot(const std::string& name) {
    const std::string path = wce::DeviceRoot() + "/" + name + ".png";
    Ctl("screenshot " + Quote(path));
    if (const char* dir = std::getenv("SETTING_SHOTS")) {
        std::error_code ec;
        fs::copy_file(path, std::string(dir) + "/setting-" + name + ".png", fs::copy_options::overwrite_existing, ec);
    }
}

void Tap(int x, int y) {
    Ctl("tap " + std::to_string(x) + " " + std::to_string(y));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

DWORD Reg(const char16_t* key, const char16_t* name) {
    DWORD v = 0xDEAD;
    GetRegDWORD(HKEY_LOCAL_MACHINE, key, name, &v);
    return v;
}

// The screen shows the words in the rectangle (DrawText with the format, the font of that pixel
// height, the colour), once what is drawn there has settled.
bool Shows(RECT rc, const char16_t* text, int pixels, UINT format, COLORREF ink) {
    HFONT font = hu::ui::MakeFont(pixels, FW_NORMAL);
    const bool ok = Until([&] { return hu::test::InkDifferenceOnScreen(rc, text, font, format, ink) == 0; });
    ::DeleteObject(font);
    return ok;
}

// A notice of the shared pop-up: its two lines of message in white, 22 points, from y 117.
bool NoticeShows(const char16_t* text) {
    return Shows(RECT{132, 117, 668, 177}, text, hu::ui::ScreenDpiY() * 22 / 72, 0x2051, RGB(255, 255, 255));
}

// The window in front and its title.
std::u16string FrontTitle() {
    HWND h = ::GetForegroundWindow();
    WCHAR title[64] = {};
    if (h) ::GetWindowTextW(h, title, 64);
    return title;
}

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        int rc = -1;
        std::string out = Ctl("init", &rc);
        ASSERT_EQ(rc, 0) << out;
        // The card of this test: the navigation program's user data and the vehicle log's.
        card = wce::SystemDir() + "/cards/e2e";
        fs::create_directories(card + "/TarvoData/route");
        std::ofstream(card + "/TarvoData/route/routetbl.bin") << "route";
        fs::create_directories(card + "/odolineplusdata");
        std::ofstream(card + "/odolineplusdata/F.DAT") << "fuel";
        fs::create_directories(card + "/Infocask");
        Ctl("card out");
        out = Ctl("card in " + Quote(card), &rc);
        ASSERT_EQ(rc, 0) << out;
        fs::create_directories(wce::DeviceRoot() + "/DataFlash/Tpeg");
        std::ofstream(wce::DeviceRoot() + "/DataFlash/agpsdndate.bin") << "date";
        out = Ctl("boot --display headless", &rc);
        ASSERT_EQ(rc, 0) << out;
    }
    static void TearDownTestSuite() { Ctl("stop"); }
    static std::string card;
};
std::string EndToEnd::card;

// The device-information page: the system's own programs show their versions, as the page
// collects them and as it draws them (the T-DMB player's, on the first page).
TEST_F(EndToEnd, DeviceInformationShowsTheProgramsVersions) {
    std::u16string texts[24];
    CSettingSetDeviceInfoDlg::CollectVersions(texts);
    const struct {
        int text;
        const char* program;
    } rows[] = {{7, "Movara"},    {8, "OdolinePlus"}, {9, "Setting"}, {10, "Infocask"}, {17, "Telvisto"},
                {18, "Sonelle"},  {19, "Photino"},    {20, "Camvista"}, {21, "Launcher"}};
    for (const auto& r : rows) EXPECT_EQ(texts[r.text], u"1.0.0.0") << r.program;

    ASSERT_TRUE(Until([] { return wmtest::ProgramLog("Launcher").find(" TIMER_AUTORUN ") != std::string::npos; }, 30000));
    Ctl("run '\\ResidentFlash\\Setting\\Setting.exe'");
    HWND frame = nullptr;
    ASSERT_TRUE(Until([&] { return (frame = ::FindWindowW(nullptr, u"Setting")) != nullptr && ::GetForegroundWindow() == frame; }));
    // Menu page 2, "장치정보".
    Tap(630, 354);
    Tap(400, 183);
    ASSERT_TRUE(Until([&] { return ::GetForegroundWindow() != frame && FrontTitle() == u"Setting"; })) << "no page";
    Shot("device-info");
    // Text 17 is the right column's sixth row: list (47, 95), rows 55 high, values at 451-638.
    EXPECT_TRUE(Shows(RECT{47 + 451, 95 + 55 * 5, 47 + 638, 95 + 55 * 6}, u"1.0.0.0", -18, DT_VCENTER | DT_SINGLELINE,
                      RGB(242, 242, 242)))
        << "the T-DMB player's version is not drawn";
    Ctl("key 209");
    EXPECT_TRUE(Until([&] { return ::GetForegroundWindow() == frame; }));
    ::PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Until([] { return ::FindWindowW(nullptr, u"Setting") == nullptr; }));
}

TEST_F(EndToEnd, SoundPageThenInitialisationAndRestart) {
    // Home icon 8 starts the settings program once the launcher takes input.
    ASSERT_TRUE(Until([] { return wmtest::ProgramLog("Launcher").find(" TIMER_AUTORUN ") != std::string::npos; }, 30000));
    // The loudspeaker below its top, so that the page's plus button is enabled.
    for (const char16_t* v : {u"Volume", u"Level"}) SetRegDWORD(HKEY_LOCAL_MACHINE, kKeyVolume, v, 10, TRUE);
    HWND frame = nullptr;
    Tap(718, 371);
    ASSERT_TRUE(Until([&] { return (frame = ::FindWindowW(nullptr, u"Setting")) != nullptr; }))
        << "home icon 8 did not start the settings program";
    ASSERT_TRUE(Until([&] { return ::GetForegroundWindow() == frame; }, 10000)) << "the menu is not in front";
    // The focus mark on the start-up button, the first of the menu.
    EXPECT_TRUE(Until([] { return Orange(ScreenColour(66, 183)); }, 5000)) << std::hex << ScreenColour(66, 183);
    Shot("menu");

    wmtest::RegisterRecorder(u"SettingE2eWatch");
    HWND watch = wmtest::MakeWindow(u"SettingE2eWatch", u"watch", WS_POPUP, RECT{0, 0, 1, 1});
    wmtest::ClearLog();

    // The sound page: two taps on the loudspeaker's plus, each stored and applied at once.
    Tap(630, 183);
    ASSERT_TRUE(Until([&] { return ::GetForegroundWindow() != frame && FrontTitle() == u"Setting"; })) << "no sound page";
    HWND page = ::GetForegroundWindow();
    Shot("sound-opened");
    // The big buttons' captions stand clear of their icons (the speed button is off: grey).
    constexpr UINT kCaption = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
    EXPECT_TRUE(Shows(RECT{575, 127, 705, 155}, u"적용속도 설정", -20, kCaption, RGB(128, 128, 128)));
    EXPECT_TRUE(Shows(RECT{585, 349, 715, 377}, u"전체음소거", -20, kCaption, RGB(255, 255, 255)));
    Tap(343, 316);
    ASSERT_TRUE(Until([] { return Reg(kKeyVolume, u"Level") == 11; })) << Reg(kKeyVolume, u"Level");
    Tap(343, 316);
    ASSERT_TRUE(Until([] { return Reg(kKeyVolume, u"Volume") == 12 && Reg(kKeyVolume, u"Level") == 12; }));
    EXPECT_TRUE(Until([] { return Ctl("audio").find("audio levels: speaker 12,") != std::string::npos; })) << Ctl("audio");
    // The bar filled to 12 of 20: 36 of its 60 pixels.
    EXPECT_TRUE(Orange(ScreenColour(232 + 34, 335))) << std::hex << ScreenColour(232 + 34, 335);
    EXPECT_FALSE(Orange(ScreenColour(232 + 40, 335))) << std::hex << ScreenColour(232 + 40, 335);
    Shot("sound");
    // The close button asks; 확인 keeps the levels and the launcher hears of the close.
    Tap(766, 32);
    ASSERT_TRUE(Until([] { return ::FindWindowW(nullptr, u"Setting_Popup") != nullptr; }));
    Shot("sound-question");
    Tap(531, 361);
    EXPECT_TRUE(Until([&] { return ::GetForegroundWindow() == frame; }));
    EXPECT_TRUE(wmtest::PumpUntil([&] {
        int close = 0, volume = 0;
        for (const auto& s : wmtest::Log()) {
            close += s.hwnd == watch && s.msg == WM_SETTING_SOUND_CLOSE && s.lp == reinterpret_cast<LPARAM>(page);
            volume += s.hwnd == watch && s.msg == WM_LAUN_VOLUME_CHANGED && s.wp == 1 && s.lp == 12;
        }
        return close == 1 && volume >= 1;
    }, 10000)) << "1380 and the launcher's 1305 (1, 12)";
    EXPECT_EQ(Reg(kKeyVolume, u"Volume"), 12u);
    ::DestroyWindow(watch);

    // The screen page: a level changed is applied at once (the device's backlight follows it) and
    // the launcher gets the backlight back on the close key.
    SetRegDWORD(HKEY_LOCAL_MACHINE, kKeySetting, u"UseAutoBright", 0, TRUE);
    SetRegDWORD(HKEY_LOCAL_MACHINE, kKeySetting, u"HandChangeBright", 4, TRUE);
    Tap(400, 183);
    ASSERT_TRUE(Until([&] { return ::GetForegroundWindow() != frame && FrontTitle() == u"Setting"; })) << "no screen page";
    Tap(340, 229);  // the manual level's plus
    EXPECT_TRUE(Until([] { return Reg(kKeySetting, u"HandChangeBright") == 5; }));
    EXPECT_TRUE(Until([] { return Ctl("state").find("backlight: 5\n") != std::string::npos; })) << Ctl("state");
    Shot("screen");
    Ctl("key 209");
    EXPECT_TRUE(Until([&] { return ::GetForegroundWindow() == frame; }));

    // The initialisation without backup: menu page 2, "초기화", "백업 안 함", "초기화실행".
    const std::string before = Ctl("state");
    Tap(630, 354);
    Tap(630, 183);
    ASSERT_TRUE(Until([&] { return ::GetForegroundWindow() != frame && FrontTitle() == u"Setting"; })) << "no page";
    Shot("initialise");
    Tap(548, 253);
    Tap(400, 360);
    ASSERT_TRUE(Until([] { return ::FindWindowW(nullptr, u"Setting_Popup") != nullptr; }, 30000)) << "no notice";
    Shot("initialise-done");
    EXPECT_TRUE(NoticeShows(u"초기화가 완료되었습니다.\r\n[확인]을 누르면 자동 재부팅 됩니다."));
    EXPECT_EQ(Reg(kKeySetting, u"Autorun"), 0u);
    EXPECT_EQ(Reg(kKeyVolume, u"Volume"), 20u);
    EXPECT_FALSE(fs::exists(card + "/TarvoData"));
    EXPECT_FALSE(fs::exists(card + "/odolineplusdata"));
    EXPECT_TRUE(fs::is_directory(wce::DeviceRoot() + "/DataFlash"));
    EXPECT_TRUE(fs::is_empty(wce::DeviceRoot() + "/DataFlash"));
    EXPECT_NE(Ctl("state").find("boot automatic"), std::string::npos);
    // 확인: the micro-controller restarts the unit.
    Tap(400, 361);
    EXPECT_TRUE(Until([] { return Ctl("state").find("restarts: 1 (requested 1)") != std::string::npos; }, 30000))
        << Ctl("state");
    EXPECT_NE(before.find("restarts: 0 (requested 0)"), std::string::npos) << before;
}

}  // namespace

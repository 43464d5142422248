// The Wi-Fi manager on a booted device, end to end through devicectl and the simulated adapter:
// access points in the air, the manager resident from boot, its screen opened (the quick panel's
// "네트워크 설정" through the settings program, or a second start while that program is not
// installed), the list's order on the screen, an encrypted network joined with the key typed in the
// password pop-up (State 5, SSID, Strength, 3425 to a listener, the launcher's Wi-Fi indicator,
// NetSetup.cfg, its key sealed), the title-bar signal icon, hiding (1243 (0, 4)), a static profile
// from the add page, the detail page, and the information page blanking on 3425 (2) with its tabs
// drawn.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ipc/messages.h"
#include "common/ui/UiConfig.h"
#include "platform/afx/vxsip/layout.h"
#include "platform/core/devroot.h"
#include "platform/core/utf.h"
#include "platform/registry/registry.h"
#include "platform/windowing/control.h"
#include "wifi/NetwispDefs.h"
#include "platform/windowing/tests/support.h"
#include "platform/windowing/winuser.h"
#include "wifi/NetSetupRecord.h"
#include "tests/support/drawn_text.h"

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::string Shell(const std::string& cmd, int* rc = nullptr) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = pclose(p);
    if (rc) *rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

// devicectl's output; through a file, since programs it starts keep a pipe open.
std::string Ctl(const std::string& args, int* rc = nullptr) {
    const std::string file = wce::SystemDir() + "/devicectl.out";
    Shell(std::string(HU_DEVICECTL) + " " + args + " > " + Quote(file) + " 2>&1 </dev/null; echo $? > " + Quote(file + ".rc"));
    std::ifstream in(file), code(file + ".rc");
    if (rc && !(code >> *rc)) *rc = -1;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits (pumping the listener's messages) until pred holds.
// (The limit is a hang guard only: a loaded machine may take long.)
bool Until(const std::function<bool()>& pred, int timeoutMs = 600000) { return wmtest::PumpUntil(pred, timeoutMs); }

void Tap(int x, int y) { Ctl("tap " + std::to_string(x) + " " + std::to_string(y)); }
void Key(int code) { Ctl("key " + std::to_string(code)); }
// Letters and digits as the unit's keyboard gives them (the edit with the focus gets them).
void Type(const std::string& text) {
    for (char c : text) Key(c >= 'a' && c <= 'z' ? c - 32 : c);
}

// A screenshot kept in the device root, copied to $NETWISP_SHOTS when set (to look at); written as
// `devicectl screenshot` writes it, without its process (waits take many).
std::string Shot(const std::string& name) {
    const std::string path = wce::DeviceRoot() + "/" + name + ".png";
    std::string error;
    wce::wm::Screenshot(path, &error);
    if (const char* dir = std::getenv("NETWISP_SHOTS")) {
        std::error_code ec;
        fs::copy_file(path, std::string(dir) + "/netwisp-" + name + ".png", fs::copy_options::overwrite_existing, ec);
    }
    return path;
}

// Bright pixels (near white) in a rectangle of a screenshot.
int BrightIn(const std::string& png, int x, int y, int w, int h) {
    std::string out = Shell("convert " + Quote(png) + " -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                            std::to_string(x) + "+" + std::to_string(y) +
                            " +repage -colorspace Gray -threshold 80% -format '%[fx:round(mean*w*h)]' info: 2>/dev/null");
    return std::atoi(out.c_str());
}

// Near-black pixels in a rectangle of a screenshot.
int DarkIn(const std::string& png, int x, int y, int w, int h) {
    std::string out = Shell("convert " + Quote(png) + " -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                            std::to_string(x) + "+" + std::to_string(y) +
                            " +repage -colorspace Gray -negate -threshold 92% -format '%[fx:round(mean*w*h)]' info: 2>/dev/null");
    return std::atoi(out.c_str());
}

// The same on the screen now.
int BrightPixels(int x, int y, int w, int h) { return BrightIn(Shot("probe"), x, y, w, h); }

std::vector<wce::wm::WindowRecord> Windows() {
    std::vector<wce::wm::WindowRecord> all;
    wce::wm::ListWindows(&all);
    return all;
}

bool Visible(const std::u16string& title) {
    for (const auto& w : Windows())
        if (w.depth == 0 && w.title == title) return (w.style & WS_VISIBLE) != 0;
    return false;
}

// The text of a visible control with this id inside a visible dialog ("" when there is none).
bool ControlText(std::uint32_t id, std::u16string* text) {
    bool inDialog = false;
    for (const auto& w : Windows()) {
        if (w.depth == 0) inDialog = w.cls == u"#32770" && (w.style & WS_VISIBLE);
        else if (inDialog && w.id == id) {
            *text = w.title;
            return true;
        }
    }
    return false;
}

// A visible control with this id inside a visible dialog.
HWND ControlHwnd(std::uint32_t id) {
    bool inDialog = false;
    for (const auto& w : Windows()) {
        if (w.depth == 0) inDialog = w.cls == u"#32770" && (w.style & WS_VISIBLE);
        else if (inDialog && w.id == id) return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(w.hwnd));
    }
    return nullptr;
}

bool DialogWith(std::uint32_t id) {
    std::u16string t;
    return ControlText(id, &t);
}

RECT ChildRect(const std::u16string& topTitle, std::uint32_t id) {
    bool inTop = false;
    for (const auto& w : Windows()) {
        if (w.depth == 0) inTop = w.title == topTitle;
        else if (inTop && w.id == id) return w.rect;
    }
    return RECT{};
}

int RegWifi(const char16_t* name) {
    return static_cast<int>(wce::reg::GetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\WiFi", name, 99));
}

std::vector<APINFO> SavedProfiles() {
    std::ifstream f(wce::DeviceRoot() + "/ResidentFlash/VxRestore/NETWISP/NetSetup.cfg", std::ios::binary);
    std::vector<char> b(std::istreambuf_iterator<char>(f), {});
    std::vector<APINFO> out;
    for (std::size_t at = 4; b.size() >= 4 && at + sizeof(APINFO) <= b.size(); at += sizeof(APINFO)) {
        APINFO r;
        std::memcpy(&r, b.data() + at, sizeof r);
        out.push_back(r);
    }
    return out;
}

std::string Ssid(const APINFO& r) {
    return std::string(reinterpret_cast<const char*>(r.wzcConfig.Ssid.Ssid), ::strnlen(reinterpret_cast<const char*>(r.wzcConfig.Ssid.Ssid), 32));
}

int Seen(UINT msg, WPARAM wp, LPARAM lp) {
    int n = 0;
    for (const auto& s : wmtest::Log()) n += s.msg == msg && s.wp == wp && s.lp == lp;
    return n;
}

// The panel key that types `ch`, in screen coordinates (the panel is docked at the bottom).
POINT PanelKey(char16_t ch) {
    for (const auto& k : vxsip::Layout(vxsip::Mode{}))
        if (k.kind == vxsip::KeyKind::Char && k.ch == ch)
            return POINT{(k.rc.left + k.rc.right) / 2, 480 - vxsip::kPanelHeight + (k.rc.top + k.rc.bottom) / 2};
    return POINT{-1, -1};
}
POINT PanelDone() {
    for (const auto& k : vxsip::Layout(vxsip::Mode{}))
        if (k.kind == vxsip::KeyKind::Done)
            return POINT{(k.rc.left + k.rc.right) / 2, 480 - vxsip::kPanelHeight + (k.rc.top + k.rc.bottom) / 2};
    return POINT{-1, -1};
}

// Row r of the network list: its lock cell and bar cell, as bright pixels of a screenshot.
int LockPixels(const std::string& png, int row) { return BrightIn(png, 42 + 485, 161 + 45 * row + 4, 45, 37); }
int BarPixels(const std::string& png, int row) { return BrightIn(png, 42 + 541, 161 + 45 * row + 2, 45, 41); }

class NetwispEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        int rc = -1;
        std::string out = Ctl("init", &rc);
        ASSERT_EQ(rc, 0) << out;
        for (const char* ap : {"Cafe --rssi -75", "Lab --rssi -65", "Home --security wpa2 --key secret123 --rssi -55",
                               "Office --security wep --key abcde --rssi -85"}) {
            out = Ctl(std::string("wifi ap add ") + ap, &rc);
            ASSERT_EQ(rc, 0) << out;
        }
        // The card's "strLog.txt" turns the manager's debug lines on.
        std::ofstream(wce::SystemDir() + "/cards/sdmmc/strLog.txt") << "\n";
        out = Ctl("boot --display headless", &rc);
        ASSERT_EQ(rc, 0) << out;
        wmtest::RegisterRecorder(u"NetwispListener");
    }
    static void TearDownTestSuite() { Ctl("stop"); }
};

TEST_F(NetwispEndToEnd, Scenario) {
    HWND listener = wmtest::MakeWindow(u"NetwispListener", u"NetwispListener", WS_POPUP, RECT{0, 0, 1, 1});
    ASSERT_NE(listener, nullptr);
    ASSERT_TRUE(Until([] { return wmtest::ProgramLog("Launcher").find(" TIMER_AUTORUN ") != std::string::npos; }));
    // Resident from boot, hidden, with the adapter found.
    ASSERT_TRUE(Until([] { return FindWindowW(nullptr, u"Netwisp") != nullptr; }));
    EXPECT_FALSE(Visible(u"Netwisp"));
    ASSERT_TRUE(Until([] { return RegWifi(u"State") == 1 && RegWifi(u"Execution") == 1; }));
    const int indicatorBefore = BrightPixels(674, 14, 54, 26);

    // The way in, as a user takes it: with a program in front (the quick panel does not open over the
    // home screen itself), the menu key's quick panel, "네트워크 설정", the settings program's "network".
    Ctl("run '\\ResidentFlash\\Movara\\Movara.exe'");
    ASSERT_TRUE(Until([] { return Visible(u"Movara"); }));
    int rc = -1;
    const std::string waited = Ctl("wait Movara --timeout 120", &rc);
    ASSERT_EQ(rc, 0) << "the video player did not take input: " << waited;
    Ctl("key menu");
    ASSERT_TRUE(Until([] { return Visible(u"MultiWnd"); }));
    const RECT b = ChildRect(u"MultiWnd", 5018);
    Tap((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    ASSERT_TRUE(Until([] { return Visible(u"Netwisp"); })) << "the manager did not show";
    EXPECT_NE(wmtest::ProgramLog("Launcher").find("Setting.exe> started"), std::string::npos) << "not through the settings program";
    // The video player behind goes, so that the home screen shows once the manager hides.
    Ctl("post Movara 16 0 0");
    ASSERT_TRUE(Until([] { return FindWindowW(nullptr, u"Movara") == nullptr; }));
    ASSERT_TRUE(Until([] { return BarPixels(Shot("probe"), 3) > 0; })) << "the list did not fill";
    const std::string list = Shot("available");
    // Order: the open networks (Lab 3 bars, Cafe 2) before the encrypted ones (Home 5, Office 1).
    EXPECT_EQ(LockPixels(list, 0), 0);
    EXPECT_EQ(LockPixels(list, 1), 0);
    EXPECT_GT(LockPixels(list, 2), 0);
    EXPECT_GT(LockPixels(list, 3), 0);
    EXPECT_GT(BarPixels(list, 0), BarPixels(list, 1));
    EXPECT_GT(BarPixels(list, 2), BarPixels(list, 3));

    // Home, with its key typed in the password pop-up.
    Tap(200, 161 + 45 * 2 + 22);
    Tap(670, 423);
    ASSERT_TRUE(Until([] { return DialogWith(4002); })) << "no password pop-up";
    Tap(360, 125);
    Type("secret123");
    // The box shows nine stars; its text is nobody else's: no title for other programs.
    HFONT editFont = hu::ui::MakeFont(-40, FW_NORMAL);
    EXPECT_TRUE(Until([&] {
        return hu::test::InkDifferenceOnScreen(RECT{171, 113, 566, 139}, u"*********", editFont, DT_LEFT | DT_SINGLELINE,
                                               RGB(0, 0, 0), true) == 0;
    })) << "the typed key does not show as stars";
    ::DeleteObject(editFont);
    std::u16string typed = u"?";
    EXPECT_TRUE(ControlText(4002, &typed) && typed.empty()) << "the typed key is readable as the box's title";
    // Nor by asking the box, as any other program may.
    HWND box = ControlHwnd(4002);
    ASSERT_NE(box, nullptr);
    WCHAR buf[64] = {u'x'};
    EXPECT_EQ(::SendMessageW(box, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(buf)), 0);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(::SendMessageW(box, WM_GETTEXTLENGTH, 0, 0), 0);
    Shot("password");
    Tap(654, 127);
    ASSERT_TRUE(Until([] { return RegWifi(u"State") == 5; })) << Ctl("wifi status");
    EXPECT_EQ(wce::reg::GetString(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\WiFi", u"SSID"), u"Home");
    EXPECT_EQ(RegWifi(u"Strength"), 5);
    EXPECT_TRUE(Until([] { return Seen(WM_WIFI_STATE, 5, 0) >= 1 && Seen(WM_WIFI_STATE, 6, 5) >= 1; }));
    auto saved = SavedProfiles();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(Ssid(saved[0]), "Home");
    EXPECT_EQ(saved[0].userData.szKey[0], 0);
    EXPECT_EQ(saved[0].wzcConfig.KeyLength, 32u);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(saved[0].userData.szKey) + 2, "SKM1", 4), 0) << "the key is not sealed";
    // Full signal: the title-bar icon's five bars are lit (once the bar has repainted after the
    // connection's messages).
    EXPECT_TRUE(Until([] { return BrightIn(Shot("connected"), 494, 0, 30, 30) > 40; }))
        << "the title-bar signal icon shows no bars";

    // The information page, blanked by 3425 (2) and filled again by 3425 (1).
    Tap(497, 423);
    ASSERT_TRUE(Until([] { return DialogWith(2000); })) << "no information page";
    ASSERT_TRUE(Until([] { return BrightPixels(223, 191, 159, 26) > 0; }));
    const std::string info = Shot("info");
    // The two tabs have their faces: no black boxes behind their labels.
    EXPECT_LT(DarkIn(info, 31, 74, 186, 46), 40) << "the first tab is a black box";
    EXPECT_LT(DarkIn(info, 243, 74, 186, 46), 40) << "the second tab is a black box";
    Ctl("notice '*' 3425 2 0");
    EXPECT_TRUE(Until([] { return BrightPixels(223, 191, 159, 26) == 0; })) << "the values stayed";
    Ctl("notice '*' 3425 1 0");
    EXPECT_TRUE(Until([] { return BrightPixels(223, 191, 159, 26) > 0; }));
    Tap(763, 37);
    ASSERT_TRUE(Until([] { return !DialogWith(2000); }));

    // Hidden: (0, 4) is announced, and the launcher shows its Wi-Fi indicator.
    Key(209);
    EXPECT_TRUE(Until([] { return Seen(WM_APP_STATE, 0, 4) == 1; }));
    ASSERT_TRUE(Until([] { return !Visible(u"Netwisp"); }));
    EXPECT_TRUE(Until([&] { return BrightPixels(674, 14, 54, 26) > indicatorBefore; }))
        << "the launcher's Wi-Fi indicator did not change";
    Shot("home");

    // A static profile from the add page: "lab", fixed 192.168.0.10.
    Ctl("run '\\ResidentFlash\\NETWISP\\Netwisp.exe'");
    ASSERT_TRUE(Until([] { return Visible(u"Netwisp"); }));
    Ctl("wait Netwisp");
    Tap(345, 58);  // the saved networks: their buttons show
    ASSERT_TRUE(Until([] {
        bool inTop = false;
        for (const auto& w : Windows()) {
            if (w.depth == 0) inTop = w.title == u"Netwisp";
            else if (inTop && w.id == IDC_ADD_NETWORK) return (w.style & WS_VISIBLE) != 0;
        }
        return false;
    })) << "the saved networks did not show";
    Tap(142, 423);  // "네트워크 추가"
    ASSERT_TRUE(Until([] { return DialogWith(3117); })) << "no add page";
    Tap(226, 208);
    Type("lab");
    const POINT done = PanelDone();
    ASSERT_TRUE(Until([] { return Visible(u"InputPanel"); }));
    Tap(done.x, done.y);  // the panel goes: the address edits are reachable
    ASSERT_TRUE(Until([] { return !Visible(u"InputPanel"); }));
    Tap(337, 97);   // IP settings
    Tap(250, 213);  // fixed IP
    Tap(292, 277);  // the IP address edit
    ASSERT_TRUE(Until([] { return Visible(u"InputPanel"); }));
    const POINT dot = PanelKey(u'.');
    ASSERT_GE(dot.x, 0);
    for (const std::string part : {"192", "168", "0", "10"}) {
        Type(part);
        if (part != "10") Tap(dot.x, dot.y);
    }
    std::u16string ip;
    ASSERT_TRUE(Until([&] { return ControlText(3119, &ip) && ip == u"192.168.0.10"; })) << wce::ToUtf8(ip);
    Shot("add");
    Tap(763, 37);  // closing stores the entries
    ASSERT_TRUE(Until([] { return !DialogWith(3117); }));
    saved = SavedProfiles();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(Ssid(saved[1]), "lab");
    EXPECT_EQ(saved[1].userData.dwAddressMode, static_cast<DWORD>(ADDRESS_MODE_STATIC));
    const WORD want[4] = {192, 168, 0, 10};
    EXPECT_EQ(std::memcmp(saved[1].userData.wIpAddress, want, 8), 0);

    // The detail pages: the static profile's stored address, and the keyed profile's masked key.
    Tap(200, 161 + 45 * 1 + 22);  // "lab"
    Tap(329, 423);
    ASSERT_TRUE(Until([] { return DialogWith(3015); })) << "no detail page";
    std::u16string text;
    EXPECT_TRUE(Until([&] { return ControlText(3015, &text) && text == u"192.168.0.10"; })) << wce::ToUtf8(text);
    EXPECT_TRUE(ControlText(3013, &text) && text == u"lab");
    Shot("detail");
    Key(214);
    ASSERT_TRUE(Until([] { return !DialogWith(3015); }));
    Tap(200, 161 + 22);  // "Home"
    Tap(329, 423);
    ASSERT_TRUE(Until([] { return DialogWith(3014); }));
    // The keyed profile's key box shows eight stars, and gives its text to nobody else.
    HFONT keyFont = hu::ui::MakeFont(-35, FW_NORMAL);
    EXPECT_TRUE(Until([&] {
        return hu::test::InkDifferenceOnScreen(RECT{126, 410, 432, 436}, u"********", keyFont, DT_LEFT | DT_SINGLELINE,
                                               RGB(128, 128, 128), true) == 0;  // a read-only box: grey
    })) << "the key box shows no stars";
    ::DeleteObject(keyFont);
    EXPECT_TRUE(ControlText(3014, &text) && text.empty()) << wce::ToUtf8(text);
    Key(214);
    ASSERT_TRUE(Until([] { return !DialogWith(3014); }));
    Key(209);
    EXPECT_TRUE(Until([] { return !Visible(u"Netwisp"); }));
    ::DestroyWindow(listener);
}

}  // namespace

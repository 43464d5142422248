// The settings program's initialisation with the backup to a card present, on a booted device: the
// navigation program's data goes to the next numbered backup folder on the card (after 3 and 12:
// 13) and leaves its place, the vehicle log's data stays, the reset runs and the notice says so;
// its 확인 restarts the unit.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "common/ui/RegHelpers.h"
#include "common/ui/UiConfig.h"
#include "platform/core/devroot.h"
#include "platform/windowing/tests/support.h"
#include "setting/SettingDefs.h"
#include "tests/support/drawn_text.h"

namespace fs = std::filesystem;
using namespace setting;

namespace {

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// devicectl's standard output; through a file, since programs it starts keep a pipe open.
std::string Ctl(const std::string& args, int* rc = nullptr) {
    const std::string file = wce::SystemDir() + "/devicectl.out";
    const int st = std::system((std::string(HU_DEVICECTL) + " " + args + " > " + Quote(file) + " 2>&1 </dev/null").c_str());
    if (rc) *rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The wait ends when pred() holds; its limit is a hang guard only.
bool Until(const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return pred();
}

void Tap(int x, int y) { Ctl("tap " + std::to_string(x) + " " + std::to_string(y)); }

DWORD Reg(const char16_t* key, const char16_t* name) {
    DWORD v = 0xDEAD;
    GetRegDWORD(HKEY_LOCAL_MACHINE, key, name, &v);
    return v;
}

// The top-level windows titled "Setting" that are shown (the menu, then a page over it).
int ShownSettingWindows() {
    std::vector<wce::wm::WindowRecord> all;
    if (!wce::wm::ListWindows(&all)) return 0;
    int n = 0;
    for (const auto& w : all) n += w.depth == 0 && w.title == u"Setting" && (w.style & WS_VISIBLE);
    return n;
}

TEST(SettingBackup, InitialisationWithTheBackupToTheCard) {
    int rc = -1;
    std::string out = Ctl("init", &rc);
    ASSERT_EQ(rc, 0) << out;
    const std::string card = wce::SystemDir() + "/cards/backup";
    fs::create_directories(card + "/TarvoData/route");
    std::ofstream(card + "/TarvoData/route/routetbl.bin") << "route";
    fs::create_directories(card + "/TarvoData_Backup_3");
    fs::create_directories(card + "/TarvoData_Backup_12");
    fs::create_directories(card + "/odolineplusdata");
    std::ofstream(card + "/odolineplusdata/F.DAT") << "fuel";
    Ctl("card out");
    out = Ctl("card in " + Quote(card), &rc);
    ASSERT_EQ(rc, 0) << out;
    out = Ctl("boot --display headless", &rc);
    ASSERT_EQ(rc, 0) << out;
    struct Stop {
        ~Stop() { Ctl("stop"); }
    } stop;
    ASSERT_TRUE(Until([] { return wmtest::ProgramLog("Launcher").find(" TIMER_AUTORUN ") != std::string::npos; }));
    Ctl("run '\\ResidentFlash\\Setting\\Setting.exe'");
    out = Ctl("wait Setting --timeout 300", &rc);
    ASSERT_EQ(rc, 0) << "the menu did not take input: " << out;
    // Menu page 2, "초기화"; on its page "초기화실행", with "데이터 백업" chosen as it opens.
    Tap(630, 354);
    Tap(630, 183);
    ASSERT_TRUE(Until([] { return ShownSettingWindows() == 2; })) << "no page";
    out = Ctl("wait Setting --timeout 300", &rc);
    ASSERT_EQ(rc, 0) << "the page did not take input: " << out;
    Tap(400, 360);
    ASSERT_TRUE(Until([] { return ::FindWindowW(nullptr, u"Setting_Popup") != nullptr; })) << "no notice";
    HFONT font = hu::ui::MakeFont(hu::ui::ScreenDpiY() * 22 / 72, FW_NORMAL);
    EXPECT_TRUE(Until([&] {
        return hu::test::InkDifferenceOnScreen(RECT{132, 117, 668, 177}, u"초기화가 완료되었습니다.\r\n[확인]을 누르면 자동 재부팅 됩니다.",
                                               font, 0x2051, RGB(255, 255, 255)) == 0;
    })) << "the notice's words";
    ::DeleteObject(font);
    EXPECT_FALSE(fs::exists(card + "/TarvoData"));
    std::ifstream backup(card + "/TarvoData_Backup_13/route/routetbl.bin");
    std::string content;
    EXPECT_TRUE(std::getline(backup, content) && content == "route") << "no backup folder 13 with the route table";
    EXPECT_FALSE(fs::exists(card + "/TarvoData_Backup_1"));
    EXPECT_TRUE(fs::exists(card + "/odolineplusdata/F.DAT")) << "the vehicle log's data went";
    EXPECT_EQ(Reg(kKeySetting, u"Autorun"), 0u);
    // 확인: the micro-controller restarts the unit.
    Tap(400, 361);
    EXPECT_TRUE(Until([] { return Ctl("state").find("restarts: 1 (requested 1)") != std::string::npos; })) << Ctl("state");
}

}  // namespace

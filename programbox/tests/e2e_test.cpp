// The program box on a booted device, as a user and the programs around it would: started from the
// home screen's icon 7, the default tab with the resident AV-input pack (its picture, counter and
// scrolling description), starting it by program code (1299 seen by a listener), the user tab with
// two card packs (card marks), one started by path (a stand-in program) and one whose program is
// missing (the pop-up), an entry moved up and the order stored in User.cfg, the games tab by 4096
// with the game notice and its setting, the no-game message, closing, and a "GAMEPACK" start that
// shows nothing. Then the chain around the card: the card taken out and put back while the box is in
// front (the stored order read again, the packs scanned again, the games tab's messages), Delete from
// the question to the folder gone from the card and the empty tab, and what the box tells the others
// when it is left and found again on the games tab.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/ipc/messages.h"
#include "platform/core/codepage.h"
#include "platform/core/devroot.h"
#include "platform/registry/registry.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "platform/windowing/winuser.h"
#include "programbox/BoxEntry.h"
#include "programbox/InfocaskDefs.h"
#include "common/ui/UiConfig.h"
#include "tests/support/device_programs.h"
#include "tests/support/drawn_text.h"
#include "tests/support/popup_words.h"

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct Out {
    int rc = -1;
    std::string text;
};

// A command run to its end, its output through a file (programs it starts keep no pipe open).
Out Shell(const std::string& cmd) {
    static int n = 0;
    const std::string file = wce::SystemDir() + "/e2e-out-" + std::to_string(n++);
    const int st = std::system((cmd + " >" + Quote(file) + " 2>&1 </dev/null").c_str());
    Out o;
    o.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream f(file, std::ios::binary);
    o.text.assign(std::istreambuf_iterator<char>(f), {});
    std::error_code ec;
    fs::remove(file, ec);
    return o;
}

Out Dc(const std::vector<std::string>& args) {
    std::string cmd = Quote(HU_DEVICECTL);
    for (const auto& a : args) cmd += " " + Quote(a);
    return Shell(cmd);
}

// Waits, serving the listener's messages, until pred holds.
bool Until(const std::function<bool()>& pred, int ms = 30000) { return wmtest::PumpUntil(pred, ms); }

std::vector<wce::wm::WindowRecord> Windows() {
    std::vector<wce::wm::WindowRecord> all;
    wce::wm::ListWindows(&all);
    return all;
}

bool Visible(const std::u16string& title) {
    for (const auto& w : Windows())
        if (w.depth == 0 && w.title == title && (w.style & WS_VISIBLE)) return true;
    return false;
}

bool Exists(const std::u16string& title) {
    for (const auto& w : Windows())
        if (w.depth == 0 && w.title == title) return true;
    return false;
}

std::string Shot(const std::string& name) {
    const std::string path = wce::DeviceRoot() + "/" + name + ".png";
    Dc({"screenshot", path});
    if (const char* dir = std::getenv("INFOCASK_SHOTS")) {
        std::error_code ec;
        fs::copy_file(path, std::string(dir) + "/infocask-" + name + ".png", fs::copy_options::overwrite_existing, ec);
    }
    return path;
}

// Pixels of a rectangle of a screenshot brighter than 80 % grey.
int BrightIn(const std::string& png, int x, int y, int w, int h) {
    const Out o = Shell("convert " + Quote(png) + " -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                        std::to_string(x) + "+" + std::to_string(y) +
                        " +repage -colorspace Gray -threshold 80% -format '%[fx:round(mean*w*h)]' info:");
    return std::atoi(o.text.c_str());
}
// The colour (0xRRGGBB) of one pixel.
unsigned ColourIn(const std::string& png, int x, int y) {
    const Out o = Shell("convert " + Quote(png) + " -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) +
                        " -depth 8 txt:-");
    std::smatch m;
    return std::regex_search(o.text, m, std::regex(R"(#([0-9A-Fa-f]{6}))")) ? static_cast<unsigned>(std::stoul(m[1], nullptr, 16))
                                                                          : 0xFFFFFFFFu;
}

void Tap(int x, int y) { Dc({"tap", std::to_string(x), std::to_string(y)}); }

int Seen(UINT msg, WPARAM wp, LPARAM lp) {
    int n = 0;
    for (const auto& s : wmtest::Log()) n += s.msg == msg && s.wp == wp && s.lp == lp;
    return n;
}

// A program's log as `devicectl log` prints it, read from its file (waits look at it often).
std::string Log(const std::string& program) { return wmtest::ProgramLog(program); }

// What a listener heard, in order, as "msg(wParam,lParam)": the message of a failure.
std::string Heard(const std::vector<wmtest::Seen>& log) {
    std::string out;
    for (const auto& s : log)
        out += std::to_string(s.msg) + "(" + std::to_string(s.wp) + "," + std::to_string(s.lp) + ") ";
    return out;
}

BOXINFO Info(const char16_t* name, const char16_t* file, const char16_t* desc) {
    BOXINFO i;
    std::memset(&i, 0, sizeof i);
    box::StoreText(i.szName, sizeof i.szName, name);
    box::StoreText(i.szFile, sizeof i.szFile, file);
    box::StoreText(i.szDate, sizeof i.szDate, u"2010.01.02");
    box::StoreText(i.szSize, sizeof i.szSize, u"3MB");
    box::StoreText(i.szDesc, sizeof i.szDesc, desc);
    return i;
}

void WriteFile(const std::string& host, const void* data, std::size_t n) {
    fs::create_directories(fs::path(host).parent_path());
    std::ofstream(host, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}

std::vector<std::u16string> StoredNames(const std::string& file) {
    std::ifstream f(wce::DeviceRoot() + "/ResidentFlash/Infocask/" + file, std::ios::binary);
    std::vector<char> b(std::istreambuf_iterator<char>(f), {});
    std::vector<std::u16string> out;
    for (std::size_t at = 0; at + 976 <= b.size(); at += 976) {
        BOXENTRY e;
        std::memcpy(&e, b.data() + at, 976);
        out.push_back(box::DisplayName(e, box::Layout::Program));
    }
    return out;
}

// How often a line occurs in a program's log.
int Lines(const std::string& program, const std::string& line) {
    const std::string log = Log(program);
    int n = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + line.size())) ++n;
    return n;
}

// The box's message pop-up shows `text`.
bool PopupSays(const std::u16string& text) {
    return Until([&] { return Visible(kTitleBoxPopUp) && hu::test::PopupWordsDiffer(text) == 0; }, wmtest::kWaitLimitMs);
}

// The game notice holds `text` in the rectangle, drawn in white with a font of `pixels` and `format`
// (other words may share the rectangle).
bool NoticeSays(RECT rc, const std::u16string& text, int pixels, UINT format) {
    return Until([&] {
        HFONT font = hu::ui::MakeFont(pixels, 400);
        const int d = hu::test::InkDifferenceOnScreen(rc, text.c_str(), font, format, RGB(255, 255, 255), true);
        ::DeleteObject(font);
        return d == 0;
    }, wmtest::kWaitLimitMs);
}

// The Delete button's word in the colour of its state (white enabled, grey disabled).
bool DeleteShown(COLORREF ink) {
    return Until([&] {
        HFONT font = hu::ui::MakeFont(-22, 400);
        const int d = hu::test::InkDifferenceOnScreen(RECT{550, 418, 672, 478}, u"삭제", font,
                                                      DT_CENTER | DT_VCENTER | DT_SINGLELINE, ink);
        ::DeleteObject(font);
        return d == 0;
    }, wmtest::kWaitLimitMs);
}

// A program-layout record that names a pack, as the box stores its order.
BOXENTRY StoredPack(const BOXINFO& info) {
    BOXENTRY e;
    std::memset(&e, 0, sizeof e);
    std::memcpy(&e.prog.info, &info, sizeof info);
    return e;
}

constexpr POINT kHomeIcon7{612, 371};
constexpr POINT kRun{737, 448};
constexpr POINT kUserTab{345, 58};
constexpr POINT kUp{761, 188};
constexpr POINT kClose{766, 32};
constexpr POINT kPopupOk{400, 361};  // the one answer button of the centred 576 x 352 pop-up
constexpr POINT kPopupCancel{269, 361};  // the two-button pop-up's "취소" and "확인"
constexpr POINT kPopupConfirm{531, 361};
constexpr POINT kDelete{612, 448};
// The list's row r, in the name column.
POINT Row(int r) { return POINT{520, 135 + 43 * r + 21}; }

class InfocaskE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(Dc({"init"}).rc, 0);
        // Two card packs: the spoken-text pack with a program (a stand-in, signed for its place) and
        // the trip pack whose program is missing.
        const std::string card = wce::SystemDir() + "/cards/e2e";
        const std::string jpg = wce::DeviceRoot() + "/ResidentFlash/Camvista/infocask.jpg";
        ASSERT_TRUE(fs::exists(jpg));
        const BOXINFO tts = Info(u"음성 안내", u"Speakplay.exe", u"짧은 설명");
        WriteFile(card + "/Infocask/TTS/infocask.tgc", &tts, sizeof tts);
        fs::copy_file(jpg, card + "/Infocask/TTS/infocask.jpg", fs::copy_options::overwrite_existing);
        fs::copy_file(HU_TESTPROG, card + "/Infocask/TTS/Speakplay.exe", fs::copy_options::overwrite_existing);
        const Out signedOut = Dc({"sign", card + "/Infocask/TTS/Speakplay.exe", "--as", "\\SDMMC\\Infocask\\TTS\\Speakplay.exe"});
        ASSERT_EQ(signedOut.rc, 0) << signedOut.text;
        const BOXINFO trip = Info(u"여행 기록", u"Trip.exe", u"");
        WriteFile(card + "/Infocask/Trip/infocask.tgc", &trip, sizeof trip);
        fs::copy_file(jpg, card + "/Infocask/Trip/infocask.jpg", fs::copy_options::overwrite_existing);
        Dc({"card", "out"});
        const Out in = Dc({"card", "in", card});
        ASSERT_EQ(in.rc, 0) << in.text;
        const Out boot = Dc({"boot", "--display", "headless"});
        ASSERT_EQ(boot.rc, 0) << boot.text;
        wmtest::RegisterRecorder(u"InfocaskListener");
    }
    static void TearDownTestSuite() { Dc({"stop"}); }
};

TEST_F(InfocaskE2E, FromTheHomeScreen) {
    HWND listener = wmtest::MakeWindow(u"InfocaskListener", u"InfocaskListener", WS_POPUP, RECT{0, 0, 1, 1});
    ASSERT_NE(listener, nullptr);
    ASSERT_TRUE(Until([] { return Log("Launcher").find(" TIMER_AUTORUN ") != std::string::npos; }));
    Tap(kHomeIcon7.x, kHomeIcon7.y);
    ASSERT_TRUE(Until([] { return Visible(kTitleInfocask); })) << Log("Launcher");
    EXPECT_TRUE(Until([] { return Seen(WM_APP_ACTIVATE, 10, 1) > 0 && Seen(WM_APP_STATE, 8, 1) > 0; }));

    // ---- default tab: the resident AV-input pack, selected, its picture and counter ----
    ASSERT_TRUE(Until([] { return Log("Infocask").find("m_wndType = 0") != std::string::npos; }));
    std::string png = Shot("default");
    // The screen's skinned parts: tabs on faces of their own (they were black boxes) on a band
    // across the width (its picture was a 64-pixel square at the top left), the description band
    // light under its dark text (it was clear, with a mark in its middle).
    EXPECT_NE(ColourIn(png, 20, 44), 0x000000u) << "the default tab is a black box";
    EXPECT_NE(ColourIn(png, 245, 44), 0x000000u) << "the user tab is a black box";
    // (The screen's grey 0xA1A1A1 reads back from 16 bits as about 0xA5A2A5.)
    const auto grey = [](unsigned c) {
        for (int shift : {16, 8, 0})
            if (std::abs(static_cast<int>((c >> shift) & 0xFF) - 0xA3) > 8) return false;
        return true;
    };
    EXPECT_TRUE(grey(ColourIn(png, 5, 92))) << "a square at the top left under the tabs";
    EXPECT_FALSE(grey(ColourIn(png, 600, 50))) << "no band behind the tabs";
    for (int x : {300, 400, 470}) {
        const unsigned band = ColourIn(png, x, 372);
        EXPECT_TRUE((band >> 16) > 0x90 && ((band >> 8) & 0xFF) > 0x90 && (band & 0xFF) > 0x90) << x << ": " << std::hex << band;
    }
    EXPECT_GT(BrightIn(png, 433, 140, 150, 34), 20) << "the row's name";
    EXPECT_LT(BrightIn(png, 670, 140, 40, 34), 5) << "no card mark on a resident row";
    // The pack's picture (mostly light) fills the picture area, not the grey background.
    EXPECT_NE(ColourIn(png, 196, 225), 0xA1A1A1u);
    // The counter "1/1" in dark text at the right of the list title.
    const Out counter = Shell("convert " + Quote(png) + " -crop 57x18+661+108 +repage -colorspace Gray -threshold 30% -negate "
                              "-format '%[fx:round(mean*w*h)]' info:");
    EXPECT_GT(std::atoi(counter.text.c_str()), 10) << "the counter";
    // The description is wider than its place: it scrolls (two shots of it differ).
    const std::string descA = Shell("convert " + Quote(png) + " -crop 426x21+56+383 +repage -format '%#' info:").text;
    bool moved = Until([&] {
        const std::string p = Shot("scroll");
        return Shell("convert " + Quote(p) + " -crop 426x21+56+383 +repage -format '%#' info:").text != descA;
    });
    EXPECT_TRUE(moved) << "the description scrolls";

    // ---- Run: the pack named "외부입력" goes to the launcher as code 15 ----
    wmtest::ClearLog();
    Tap(kRun.x, kRun.y);
    EXPECT_TRUE(Until([] { return Seen(WM_RUN_INFOCASK, 15, 0) > 0; }));
    EXPECT_TRUE(Until([] { return Log("Infocask").find("INFOCASK_EXCUTE_AVIN") != std::string::npos; }));
    // The AV input's window comes up over the box some time after the box has asked for it: the box
    // is brought back once it is there (brought back before, it would be covered again).
    EXPECT_TRUE(Until([] { return Visible(u"Camvista"); }, wmtest::kWaitLimitMs));
    // The launcher may bring a program or a message forward: bring the box back.
    Until([] {
        if (!Visible(kTitleInfocask)) return false;
        Dc({"run", "\\ResidentFlash\\Infocask\\Infocask.exe"});
        HWND box = ::FindWindowW(nullptr, kTitleInfocask);
        return box && ::GetForegroundWindow() == box;
    });

    // ---- user tab: two card packs in scan order, with card marks ----
    // (Tapped again while the tab has not changed: the box may have come back in front only now.)
    ASSERT_TRUE(Until([] {
        if (Log("Infocask").find("m_wndType = 1") != std::string::npos) return true;
        Tap(kUserTab.x, kUserTab.y);
        return Until([] { return Log("Infocask").find("m_wndType = 1") != std::string::npos; }, 5000);
    }, 120000));
    png = Shot("user");
    EXPECT_GT(BrightIn(png, 433, 140, 150, 34), 20);
    EXPECT_GT(BrightIn(png, 433, 183, 150, 34), 20);
    EXPECT_NE(ColourIn(png, 403 + 270 + 25, 135 + 21), ColourIn(png, 403 + 270 + 25, 135 + 43 + 36)) << "card mark";

    // ---- the spoken-text pack starts by its path ----
    Tap(kRun.x, kRun.y);
    EXPECT_TRUE(Until([] { return Exists(u"Speakplay"); })) << Log("Infocask");
    Dc({"post", "Speakplay", "16", "0", "0"});
    EXPECT_TRUE(Until([] { return !Exists(u"Speakplay"); }));
    Until([] {
        Dc({"run", "\\ResidentFlash\\Infocask\\Infocask.exe"});
        HWND box = ::FindWindowW(nullptr, kTitleInfocask);
        return box && ::GetForegroundWindow() == box;
    });

    // ---- the trip pack's program is missing: the one-button pop-up ----
    Tap(Row(1).x, Row(1).y);
    Tap(kRun.x, kRun.y);
    ASSERT_TRUE(Until([] { return Visible(kTitleBoxPopUp); })) << Log("Infocask");
    // Its answer stands on its face and carries the focus mark from the start.
    EXPECT_TRUE(Until([] {
        const std::string p = Shot("missing");
        const unsigned edge = ColourIn(p, 139, 361), face = ColourIn(p, 160, 361);
        return (edge >> 16) > 0xE0 && ((edge >> 8) & 0xFF) < 0x90 && face != 0x293039u && (face >> 16) < 0x80;
    })) << "the answer's face or its focus mark is missing";
    EXPECT_TRUE(PopupSays(u"폴더안에 실행 파일이 없습니다.")) << Shot("missing");
    Tap(kPopupOk.x, kPopupOk.y);
    EXPECT_TRUE(Until([] { return !Exists(kTitleBoxPopUp); }));

    // ---- the trip pack moved up: User.cfg holds the new order ----
    Tap(Row(1).x, Row(1).y);
    Tap(kUp.x, kUp.y);
    EXPECT_TRUE(Until([] { return StoredNames("User.cfg") == std::vector<std::u16string>{u"여행 기록", u"음성 안내"}; }));
    EXPECT_EQ(StoredNames("Default.cfg"), std::vector<std::u16string>{u"외부입력"});

    // ---- the games tab by 4096: "Gamedeck", the notice (first start: key made with 0) ----
    Dc({"post", "Infocask", "4096", "0", "0"});
    ASSERT_TRUE(Until([] { return Exists(kTitleGamedeck); }));
    EXPECT_TRUE(Until([] {
        for (const auto& w : Windows())
            if (w.depth > 0 && w.id == IDC_INITINFO_CHECK && (w.style & WS_VISIBLE)) return true;
        return false;
    })) << "the game notice";
    png = Shot("notice");
    const int dpi = hu::ui::ScreenDpiY();
    EXPECT_TRUE(NoticeSays(RECT{381, 91, 445, 118}, u"안 내", dpi * 22 / 72, 0x2050));
    EXPECT_TRUE(NoticeSays(RECT{146, 144, 674, 197},
                           u"- 게임 실행중 과도하게 화면을 누를 경우 화면이 손상 될 수\r\n   있으니 주의 바랍니다.", dpi * 17 / 72,
                           0x2050));
    EXPECT_TRUE(NoticeSays(RECT{146, 197, 674, 260},
                           u"- 게임 성능을 최적화 하기 위해 다른 프로그램과 멀티태스킹을\r\n   지원하지 않으니 참조 바랍니다.",
                           dpi * 17 / 72, 0x2050));
    // Tick "다시 보지 않음" (the check box at (305,260), 183 x 53), then "확인".
    Tap(305 + 30, 260 + 26);
    EXPECT_TRUE(Until([] {
        return wce::reg::GetDword(HKEY_LOCAL_MACHINE, kKeyGamedeck, u"InitInfoOFF", 99) == 1;
    }));
    Tap(kPopupOk.x, kPopupOk.y);
    // No game was scanned: the no-game message follows.
    ASSERT_TRUE(Until([] { return Visible(kTitleBoxPopUp); }));
    EXPECT_TRUE(PopupSays(u"실행 가능한 게임이 없습니다.\n아래의 홈페이지에서 다운 받아 이용하여 주십시오.\n"
                          u"www.vantelric.example/games"))
        << Shot("nogame");
    Tap(kPopupOk.x, kPopupOk.y);
    EXPECT_TRUE(Until([] { return !Exists(kTitleBoxPopUp); }));

    // ---- closing from the games tab: 1243 (9, 0) ----
    wmtest::ClearLog();
    Tap(kClose.x, kClose.y);
    EXPECT_TRUE(Until([] { return !Exists(kTitleGamedeck) && !Exists(kTitleInfocask); }));
    EXPECT_TRUE(Until([] { return Seen(WM_APP_STATE, 9, 0) > 0; }));

    // ---- "GAMEPACK" starts nothing ----
    const Out run = Dc({"run", "\\ResidentFlash\\Infocask\\Infocask.exe", "GAMEPACK"});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.text, m, std::regex(R"(pid (\d+))"))) << run.text;
    const std::string proc = "/proc/" + m[1].str();
    EXPECT_TRUE(Until([&] { return !fs::exists(proc); })) << "the GAMEPACK start ends";
    EXPECT_FALSE(Exists(kTitleInfocask));
    ::DestroyWindow(listener);
}


TEST_F(InfocaskE2E, CardEventsDeleteAndTheGamesTabBroadcasts) {
    HWND listener = wmtest::MakeWindow(u"InfocaskListener", u"InfocaskListener", WS_POPUP, RECT{0, 0, 1, 1});
    ASSERT_NE(listener, nullptr);
    // Messages the listener got, in order.
    auto heard = [listener] {
        std::vector<wmtest::Seen> out;
        for (const auto& s : wmtest::Log())
            if (s.hwnd == listener) out.push_back(s);
        return out;
    };
    auto heardAt = [&](UINT msg, WPARAM wp, LPARAM lp) {
        const auto log = heard();
        for (std::size_t i = 0; i < log.size(); ++i)
            if (log[i].msg == msg && log[i].wp == wp && log[i].lp == lp) return static_cast<int>(i);
        return -1;
    };
    if (Exists(kTitleInfocask) || Exists(kTitleGamedeck)) Dc({"post", "Infocask", "16", "0", "0"});
    // The AV input's viewer a test before started from the box shows its picture until it is
    // closed: on two processors it took most of their time from the box's start below.
    if (Exists(u"Camvista")) Dc({"post", "Camvista", "16", "0", "0"});
    // The box that closed holds its one-copy mutex until its process has ended: a start before
    // that only brings the old copy forward, and there is none.
    ASSERT_TRUE(Until([] { return !Exists(kTitleInfocask) && !Exists(kTitleGamedeck) && !Exists(u"Camvista") &&
                                  hu::test::RunningCopies(u"Infocask.exe") == 0; },
                      wmtest::kWaitLimitMs));

    // A card of its own: the spoken-text pack (with a subfolder) and the trip pack.
    const std::string card = wce::SystemDir() + "/cards/chain";
    const std::string jpg = wce::DeviceRoot() + "/ResidentFlash/Camvista/infocask.jpg";
    const BOXINFO tts = Info(u"음성 안내", u"Speakplay.exe", u"짧은 설명");
    const BOXINFO trip = Info(u"여행 기록", u"Trip.exe", u"");
    WriteFile(card + "/Infocask/TTS/infocask.tgc", &tts, sizeof tts);
    WriteFile(card + "/Infocask/TTS/voice/a.bin", "x", 1);
    fs::copy_file(jpg, card + "/Infocask/TTS/infocask.jpg", fs::copy_options::overwrite_existing);
    WriteFile(card + "/Infocask/Trip/infocask.tgc", &trip, sizeof trip);
    fs::copy_file(jpg, card + "/Infocask/Trip/infocask.jpg", fs::copy_options::overwrite_existing);
    Dc({"card", "out"});
    // The order stored when the box starts: the scan's own.
    const std::string userCfg = wce::DeviceRoot() + "/ResidentFlash/Infocask/User.cfg";
    {
        const BOXENTRY order[2] = {StoredPack(tts), StoredPack(trip)};
        WriteFile(userCfg, order, sizeof order);
    }
    // No notice on the games tab; the levels the box announces when it is found again there.
    ASSERT_EQ(wce::reg::SetDword(HKEY_LOCAL_MACHINE, kKeyGamedeck, u"InitInfoOFF", 1), ERROR_SUCCESS);
    ASSERT_EQ(wce::reg::SetDword(HKEY_LOCAL_MACHINE, kKeyVolume, u"Level", 7), ERROR_SUCCESS);
    ASSERT_EQ(wce::reg::SetDword(HKEY_LOCAL_MACHINE, kKeyVolume, u"HeadsetLevel", 5), ERROR_SUCCESS);

    const int shown1 = Lines("Infocask", "m_wndType = 1");
    Dc({"run", "\\ResidentFlash\\Infocask\\Infocask.exe"});
    ASSERT_TRUE(Until([] {
        HWND box = ::FindWindowW(nullptr, kTitleInfocask);
        return box && ::GetForegroundWindow() == box;
    }, wmtest::kWaitLimitMs));
    ASSERT_TRUE(Until([&] {
        if (Lines("Infocask", "m_wndType = 1") > shown1) return true;
        Tap(kUserTab.x, kUserTab.y);
        return Until([&] { return Lines("Infocask", "m_wndType = 1") > shown1; }, 5000);
    }, wmtest::kWaitLimitMs));
    EXPECT_TRUE(DeleteShown(0x808080)) << "no card: an empty user tab, Delete disabled";

    // ---- the card comes in while the box is in front: the order stored since is the one shown ----
    {
        const BOXENTRY order[2] = {StoredPack(trip), StoredPack(tts)};
        WriteFile(userCfg, order, sizeof order);
    }
    const int arrivals = Lines("Infocask", "DBT_DEVICEARRIVAL");
    const int shown2 = Lines("Infocask", "m_wndType = 1");
    ASSERT_EQ(Dc({"card", "in", card}).rc, 0);
    ASSERT_TRUE(Until([&] { return Lines("Infocask", "DBT_DEVICEARRIVAL") > arrivals; }, wmtest::kWaitLimitMs));
    ASSERT_TRUE(Until([&] { return Lines("Infocask", "m_wndType = 1") > shown2; }, wmtest::kWaitLimitMs));
    EXPECT_FALSE(Visible(kTitleBoxPopUp)) << "no message off the games tab";
    EXPECT_TRUE(DeleteShown(0xFFFFFF)) << "a card pack selected: Delete enabled";

    // ---- Delete: the first row is the trip pack; "취소" keeps it, "확인" removes its folder ----
    Tap(kDelete.x, kDelete.y);
    EXPECT_TRUE(PopupSays(u"여행 기록 폴더를 삭제 하시겠습니까?")) << Shot("ask-trip");
    Tap(kPopupCancel.x, kPopupCancel.y);
    ASSERT_TRUE(Until([] { return !Exists(kTitleBoxPopUp); }, wmtest::kWaitLimitMs));
    EXPECT_TRUE(fs::exists(card + "/Infocask/Trip/infocask.tgc"));
    Tap(kDelete.x, kDelete.y);
    EXPECT_TRUE(PopupSays(u"여행 기록 폴더를 삭제 하시겠습니까?"));
    const int shown3 = Lines("Infocask", "m_wndType = 1");
    Tap(kPopupConfirm.x, kPopupConfirm.y);
    EXPECT_TRUE(Until([&] { return !fs::exists(card + "/Infocask/Trip"); }, wmtest::kWaitLimitMs));
    ASSERT_TRUE(Until([&] { return Lines("Infocask", "m_wndType = 1") > shown3; }, wmtest::kWaitLimitMs));
    EXPECT_TRUE(fs::exists(card + "/Infocask/TTS/infocask.tgc")) << "the other pack stays";

    // ---- the rescanned list holds the spoken-text pack; deleting it too empties the tab ----
    Tap(kDelete.x, kDelete.y);
    EXPECT_TRUE(PopupSays(u"음성 안내 폴더를 삭제 하시겠습니까?")) << Shot("ask-tts");
    const int shown4 = Lines("Infocask", "m_wndType = 1");
    Tap(kPopupConfirm.x, kPopupConfirm.y);
    EXPECT_TRUE(Until([&] { return !fs::exists(card + "/Infocask/TTS"); }, wmtest::kWaitLimitMs)) << "with its subfolder";
    ASSERT_TRUE(Until([&] { return Lines("Infocask", "m_wndType = 1") > shown4; }, wmtest::kWaitLimitMs));
    EXPECT_TRUE(fs::exists(card + "/Infocask")) << "only the pack's own folder goes";
    EXPECT_TRUE(DeleteShown(0x808080)) << Shot("emptied");
    {
        std::ifstream f(userCfg, std::ios::binary);
        EXPECT_EQ(std::vector<char>(std::istreambuf_iterator<char>(f), {}).size(), 2 * sizeof(BOXENTRY))
            << "deleting leaves the stored order alone";
    }

    // ---- the games tab: no game scanned, its message ----
    Dc({"post", "Infocask", "4096", "0", "0"});
    ASSERT_TRUE(Until([] { return Exists(kTitleGamedeck); }, wmtest::kWaitLimitMs));
    EXPECT_TRUE(PopupSays(u"실행 가능한 게임이 없습니다.\n아래의 홈페이지에서 다운 받아 이용하여 주십시오.\n"
                          u"www.vantelric.example/games"))
        << Shot("nogame-words");
    Tap(kPopupOk.x, kPopupOk.y);
    ASSERT_TRUE(Until([] { return !Exists(kTitleBoxPopUp); }, wmtest::kWaitLimitMs));

    // ---- the card goes and comes while the games tab is in front: the two messages ----
    Dc({"card", "out"});
    EXPECT_TRUE(PopupSays(u"SD 메모리카드가 제거 되었습니다.\r\n 게임 리스트를 초기화합니다.")) << Shot("removed-words");
    Tap(kPopupOk.x, kPopupOk.y);
    ASSERT_TRUE(Until([] { return !Exists(kTitleBoxPopUp); }, wmtest::kWaitLimitMs));
    ASSERT_EQ(Dc({"card", "in", card}).rc, 0);
    EXPECT_TRUE(PopupSays(u"게임 리스트를 초기화합니다.")) << Shot("arrived-words");
    const int shown5 = Lines("Infocask", "m_wndType = 2");
    Tap(kPopupOk.x, kPopupOk.y);
    ASSERT_TRUE(Until([] { return !Exists(kTitleBoxPopUp); }, wmtest::kWaitLimitMs));
    ASSERT_TRUE(Until([&] { return Lines("Infocask", "m_wndType = 2") > shown5; }, wmtest::kWaitLimitMs));
    EXPECT_TRUE(Exists(kTitleGamedeck)) << "the games tab stays";

    // ---- left from the games tab: 1635 (10, 0) and 2535 (10, 0), no 1243 ----
    // Each pop-up above took the activation and gave it back, and the box broadcast that each time:
    // on a loaded machine those may still be on their way. The box handles what it gets in order,
    // so a message sent to it returns after it posted them; the listener takes them before the log
    // is cleared.
    {
        HWND games = ::FindWindowW(nullptr, kTitleGamedeck);
        ASSERT_NE(games, nullptr);
        DWORD_PTR answer = 0;
        ASSERT_TRUE(::SendMessageTimeout(games, WM_NULL, 0, 0, SMTO_NORMAL, wmtest::kWaitLimitMs, &answer));
        ASSERT_TRUE(Until([] {
            MSG m;
            return !::PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
        }));
    }
    wmtest::ClearLog();
    HWND other = wmtest::MakeWindow(u"InfocaskListener", u"Elsewhere", WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 480});
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(::SetForegroundWindow(other));
    EXPECT_TRUE(Until([&] { return heardAt(WM_APP_ACTIVATE, 10, 0) >= 0 && heardAt(WM_INFOCASK_ACTIVATE2, 10, 0) >= 0; },
                      wmtest::kWaitLimitMs));
    EXPECT_LT(heardAt(WM_APP_ACTIVATE, 10, 0), heardAt(WM_INFOCASK_ACTIVATE2, 10, 0));

    // ---- found again by a second start (the window is "Gamedeck"): 1635, the two levels, 1243 (9, 1) ----
    Dc({"run", "\\ResidentFlash\\Infocask\\Infocask.exe"});
    EXPECT_TRUE(Until([&] { return heardAt(WM_APP_STATE, 9, 1) >= 0; }, wmtest::kWaitLimitMs)) << Log("Infocask");
    const int back = heardAt(WM_APP_ACTIVATE, 10, 1), level = heardAt(WM_APP_SET_VOLUME_LEVEL, 1, 7),
              headset = heardAt(WM_APP_SET_VOLUME_LEVEL, 2, 5), state = heardAt(WM_APP_STATE, 9, 1);
    EXPECT_GE(back, 0);
    EXPECT_LT(back, level);
    EXPECT_LT(level, headset);
    EXPECT_LT(headset, state);
    int states = 0;
    for (const auto& s : heard()) states += s.msg == WM_APP_STATE && (s.wp == kAppStateBox || s.wp == kAppStateGames);
    EXPECT_EQ(states, 1) << "1243 only on coming back; heard: " << Heard(heard());
    EXPECT_EQ(::FindWindowW(nullptr, kTitleInfocask), nullptr) << "one window, still on the games tab";

    ::DestroyWindow(other);
    Tap(kClose.x, kClose.y);
    EXPECT_TRUE(Until([] { return !Exists(kTitleGamedeck) && !Exists(kTitleInfocask); }, wmtest::kWaitLimitMs));
    ::DestroyWindow(listener);
}

}  // namespace

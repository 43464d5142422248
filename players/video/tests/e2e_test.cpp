// The video player on a booted device, driven as a user and the programs around it would: start
// from the home screen, the browser, playback with captions on the overlay, screen modes, the rear
// camera, an oversized file, the close and what it stores, resume at the next start, and the card
// pulled while playing. Media and captions are made in the test's own root with ffmpeg.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ui/RegHelpers.h"
#include "platform/core/codepage.h"
#include "platform/core/devroot.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "players/common/BrowserConfig.h"
#include "players/video/MovaraDefs.h"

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

// Runs a command to its end; its output goes through a file, so that programs it starts (the
// device host, the player) never hold a pipe open.
Out Shell(const std::string& cmd) {
    Out o;
    static int n = 0;
    const std::string out = wce::SystemDir() + "/e2e-out-" + std::to_string(n++);
    int st = std::system((cmd + " >" + Quote(out) + " 2>&1 </dev/null").c_str());
    o.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream f(out, std::ios::binary);
    o.text.assign(std::istreambuf_iterator<char>(f), {});
    std::error_code ec;
    fs::remove(out, ec);
    return o;
}

Out Dc(const std::vector<std::string>& args) {
    std::string cmd = Quote(HU_DEVICECTL);
    for (const auto& a : args) cmd += " " + Quote(a);
    return Shell(cmd);
}

// Waits until pred() holds. The limit only ends a wait for what never comes: no load may reach it.
constexpr int kWaitMs = 120000;
bool WaitFor(const std::function<bool()>& pred, int ms = kWaitMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool HasWindow(const std::u16string& title) {
    std::vector<wce::wm::WindowRecord> all;
    if (!wce::wm::ListWindows(&all)) return false;
    for (const auto& w : all)
        if (w.title == title && (w.style & WS_VISIBLE)) return true;
    return false;
}

// The top visible top-level window's title.
std::u16string TopWindow() {
    std::vector<wce::wm::WindowRecord> all;
    if (!wce::wm::ListWindows(&all)) return {};
    for (const auto& w : all)
        if (w.depth == 0 && (w.style & WS_VISIBLE)) return w.title;
    return {};
}

// A child window of the player by control id.
bool ChildRect(std::uint32_t id, RECT* rc) {
    std::vector<wce::wm::WindowRecord> all;
    if (!wce::wm::ListWindows(&all)) return false;
    for (const auto& w : all)
        if (w.id == id && w.depth > 0 && (w.style & WS_VISIBLE)) {
            *rc = w.rect;
            return true;
        }
    return false;
}

// The kit's player of Movara in `devicectl media`: state and position, or false when it has none.
bool Media(int* state, int* posMs) {
    Out o = Dc({"media"});
    std::istringstream in(o.text);
    for (std::string line; std::getline(in, line);) {
        if (line.find("program=Movara") == std::string::npos) continue;
        std::size_t s = line.find("state="), p = line.find("pos_ms=");
        if (s == std::string::npos || p == std::string::npos) continue;
        *state = std::atoi(line.c_str() + s + 6);
        *posMs = std::atoi(line.c_str() + p + 7);
        return true;
    }
    return false;
}

std::string Log() {
    std::ifstream f(wce::SystemDir() + "/log/Movara.log", std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

std::string Utf8(const char16_t* s) { return wce::ToUtf8(s); }

DWORD Reg(const char16_t* name) {
    DWORD v = 0xDEAD;
    ReadRegDWORD(HKEY_LOCAL_MACHINE, &v, kRegMovara, name);
    return v;
}

// A tap through the window server from this process, as `devicectl tap` makes it: no process start
// lies between the touch and the look at what it shows (the seek bar, say, hides after 5 s).
void Tap(int x, int y) {
    using wce::wm::InjectKind;
    EXPECT_TRUE(wce::wm::InjectInput(InjectKind::TouchDown, x, y, 0)) << "no window server for the tap";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(wce::wm::InjectInput(InjectKind::TouchUp, x, y, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

// The control id of the window a touch at (x, y) lands on now (0: none).
int ControlAt(int x, int y) {
    HWND h = ::WindowFromPoint(POINT{x, y});
    return h ? ::GetDlgCtrlID(h) : 0;
}

// A tap on a control that a step before opened or showed: the player makes a window's controls
// after the window itself, and on a loaded machine a tap sent at once lands on what lay there before.
void TapOn(int x, int y, int id) {
    EXPECT_TRUE(WaitFor([&] { return ControlAt(x, y) == id; })) << x << "," << y << " is not control " << id;
    Tap(x, y);
}

void Key(int code) {
    Dc({"key", std::to_string(code)});
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

// The launcher's debug log.
std::string LauncherLog() { return wmtest::ProgramLog("Launcher"); }

// The launcher ignores touches until its auto-run step has run; the step's closing line marks it.
bool LauncherTakesInput() { return LauncherLog().find(" TIMER_AUTORUN ") != std::string::npos; }

// Home icon 4, the video player's: (241, 318)-(347, 424).
void TapVideoIcon() { Tap(294, 371); }

// Rows of the browser's folder list (12, 134) and play-list view (441, 134): 43 pixels each.
void BrowserRow(int row) { TapOn(180, 134 + 43 * row + 21, IDC_FB_FOLDERLIST); }
void BrowserCheck(int row) { Tap(32, 134 + 43 * row + 21); }

class MovaraE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (Shell("ffmpeg -hide_banner -version").rc != 0) GTEST_SKIP() << "ffmpeg is not installed";
        ASSERT_EQ(Dc({"init"}).rc, 0);
        // The plugin registry made at build time, so that the player's kit does not scan every plugin.
        std::error_code ec;
        fs::create_directories(wce::SystemDir() + "/gstreamer", ec);
        fs::copy_file(HU_GST_REGISTRY_SEED, wce::SystemDir() + "/gstreamer/registry.bin", ec);
        card = wce::SystemDir() + "/cards/e2e";
        MakeCard();
        Dc({"card", "out"});
        Out in = Dc({"card", "in", card});
        ASSERT_EQ(in.rc, 0) << in.text;
        Out boot = Dc({"boot", "--display", "headless"});
        ASSERT_EQ(boot.rc, 0) << boot.text;
        booted = true;
    }
    void TearDown() override {
        if (booted) Dc({"stop"});
    }
    static constexpr int kFirstFilmSecs = 300;
    void MakeCard() {
        // The launcher makes \SDMMC\Infocask on every card it examines at start-up: the card holds
        // it from the start, so the browser's rows are the same before and after.
        fs::create_directories(card + "/Infocask");
        fs::create_directories(card + "/Video");
        const std::string ff = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
        auto make = [&](const std::string& out, const std::string& size, int secs, int rate = 25) {
            Out o = Shell(ff + "-f lavfi -i testsrc2=size=" + size + ":rate=" + std::to_string(rate) +
                          ":duration=" + std::to_string(secs) +
                          " -f lavfi -i sine=frequency=440:duration=" + std::to_string(secs) +
                          " -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -b:a 48k -shortest " + Quote(out));
            ASSERT_EQ(o.rc, 0) << o.text;
        };
        // The first film plays on through every step up to the close key, however slowly a loaded
        // machine takes them (two minutes were reached on a machine loaded six times over): five
        // minutes, at 10 frames a second (quick to make).
        make(card + "/Video/a.mp4", "640x360", kFirstFilmSecs, 10);
        make(card + "/Video/b.mp4", "320x240", 2);
        make(card + "/Video/c.mp4", "320x240", 2);
        make(card + "/Video/d_big.mp4", "1280x720", 1);
        // Captions all along the first file, in CP949 with the Korean class.
        std::u16string smi = u"<SAMI>\r\n<HEAD><STYLE><!--\r\n.KRCC { Name: \uD55C\uAD6D\uC5B4; }\r\n--></STYLE></HEAD>\r\n"
                             u"<BODY>\r\n";
        // Even seconds end their line with CR LF, odd ones with LF alone (as the sample card's files):
        // both must show the whole caption.
        for (int s = 0; s < kFirstFilmSecs; ++s) {
            std::string t = std::to_string(s * 1000);
            smi += u"<SYNC Start=" + std::u16string(t.begin(), t.end()) +
                   u"><P Class=KRCC>\uC790\uB9C9 \uC2DC\uD5D8\uC785\uB2C8\uB2E4<br>CAPTION LINE" +
                   (s % 2 == 0 ? u"\r\n" : u"\n");
        }
        smi += u"</BODY>\r\n</SAMI>\r\n";
        std::ofstream(card + "/Video/a.smi", std::ios::binary) << wce::ToAnsi(smi);
    }
    void Shot(const std::string& name) {
        const std::string path = wce::DeviceRoot() + "/" + name + ".png";
        Dc({"screenshot", path});
        if (const char* dir = std::getenv("MOVARA_SHOTS")) {
            std::error_code ec;
            fs::copy_file(path, std::string(dir) + "/e2e-" + name + ".png", fs::copy_options::overwrite_existing, ec);
        }
    }
    std::string card;
    bool booted = false;
};

// The caption's second (lowest) line in the normal screen's picture: the width of its white
// pixels, 0 when none.
int CaptionLine2Width() {
    std::vector<std::uint16_t> px;
    if (!wce::wm::ReadScreen(true, &px) || px.size() < 800u * 480u) return 0;
    int bottom = -1;
    for (int y = 348; y > 200 && bottom < 0; --y)
        for (int x = 24; x < 420; ++x)
            if (px[y * 800 + x] == 0xFFFF) {
                bottom = y;
                break;
            }
    if (bottom < 0) return 0;
    int left = 800, right = -1;
    for (int y = bottom - 14; y <= bottom; ++y)
        for (int x = 24; x < 420; ++x)
            if (px[y * 800 + x] == 0xFFFF) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right < 0 ? 0 : right - left + 1;
}

// A pixel of the screen now (RGB565), 0 when the screen cannot be read.
std::uint16_t ScreenAt(int x, int y) {
    std::vector<std::uint16_t> px;
    if (!wce::wm::ReadScreen(true, &px) || px.size() < 800u * 480u) return 0;
    return px[static_cast<std::size_t>(y) * 800 + x];
}

// Pixels of the rectangle in the accent orange of the focus marks (RGB565 with a strong red, a
// middling green and little blue).
int OrangeIn(int left, int top, int right, int bottom) {
    std::vector<std::uint16_t> px;
    if (!wce::wm::ReadScreen(true, &px) || px.size() < 800u * 480u) return 0;
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const std::uint16_t p = px[static_cast<std::size_t>(y) * 800 + x];
            const int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
            n += r >= 28 && g >= 16 && g <= 36 && b <= 10;
        }
    return n;
}

int MovaraProcesses() {
    Out ps = Dc({"ps"});
    int n = 0;
    for (std::size_t at = ps.text.find("Movara.exe"); at != std::string::npos; at = ps.text.find("Movara.exe", at + 1)) ++n;
    return n;
}

TEST_F(MovaraE2E, FromTheHomeScreenToTheCardPulled) {
    // ---- a process holding the mutex "Movara" without its window: a start ends at once ----
    HANDLE held = CreateMutexW(nullptr, FALSE, u"Movara");
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(Dc({"run", "\\ResidentFlash\\Movara\\Movara.exe"}).rc, 0);
    EXPECT_TRUE(WaitFor([] { return MovaraProcesses() == 0; }));
    EXPECT_FALSE(HasWindow(u"Movara"));
    CloseHandle(held);

    // ---- start from the home screen's video icon (home icon 4), as the user does ----
    ASSERT_TRUE(WaitFor(LauncherTakesInput)) << LauncherLog();
    TapVideoIcon();
    ASSERT_TRUE(WaitFor([] { return HasWindow(u"Movara"); })) << LauncherLog();
    ASSERT_TRUE(WaitFor([] { return TopWindow() == u"Movara"; })) << "the player is not in front";
    Shot("start");
    DWORD stamp = 0;  // the registry file of the program folder was imported
    EXPECT_TRUE(ReadRegDWORD(HKEY_LOCAL_MACHINE, &stamp, u"SOFTWARE\\Gstreamer", u"Version"));
    EXPECT_EQ(stamp, 1u);
    // A second start wakes the first copy and ends: one player, one window.
    Out second = Dc({"run", "\\ResidentFlash\\Movara\\Movara.exe"});
    ASSERT_EQ(second.rc, 0);
    std::smatch pid;
    ASSERT_TRUE(std::regex_search(second.text, pid, std::regex(R"(\(pid (\d+)\))"))) << second.text;
    const std::regex listed("(^|\n) *" + pid[1].str() + " ");
    EXPECT_TRUE(WaitFor([&] { return !std::regex_search(Dc({"ps"}).text, listed); })) << "the second copy stays";
    EXPECT_EQ(MovaraProcesses(), 1);
    std::vector<wce::wm::WindowRecord> all;
    wce::wm::ListWindows(&all);
    int frames = 0;
    for (const auto& w : all) frames += w.title == u"Movara" && w.depth == 0;
    EXPECT_EQ(frames, 1);

    // ---- the browser: \SDMMC\Video, three files checked, copy, play ----
    Key(194);
    RECT rc{};
    ASSERT_TRUE(WaitFor([&] { return ChildRect(IDW_FILEBROWSER, &rc); })) << "F8 opened no browser";
    BrowserRow(0);  // SDMMC
    Key(VK_RETURN);
    BrowserRow(1);  // Video (after Infocask)
    Key(VK_RETURN);
    Shot("browser");
    for (int row : {0, 1, 2}) BrowserCheck(row);  // a.mp4, b.mp4, c.mp4
    Tap(400, 270);                               // copy (101)
    Tap(731, 429);                               // play (112): the play list's first row
    ASSERT_TRUE(WaitFor([&] { return !ChildRect(IDW_FILEBROWSER, &rc); })) << "the browser stayed";

    // ---- playing, with captions over the picture in the normal screen ----
    int state = 0, pos = 0;
    ASSERT_TRUE(WaitFor([&] { return Media(&state, &pos) && state == 4 && pos > 1200; }))
        << Dc({"media"}).text;
    // The screen read until the caption and the picture are on it (the player draws them after it
    // reports playing).
    int white = 0, picture = 0;
    EXPECT_TRUE(WaitFor([&] {
        std::vector<std::uint16_t> px;
        if (!wce::wm::ReadScreen(true, &px) || px.size() < 800u * 480u) return false;
        white = picture = 0;
        for (int y = 64; y < 349; ++y)
            for (int x = 24; x < 420; ++x) {
                const std::uint16_t p = px[y * 800 + x];
                if (p == 0xFFFF && y > 280) ++white;
                if (p != 0xF81F && p != 0x0000 && p != 0xFFFF) ++picture;
            }
        return white > 100 && picture > 20000;
    }));
    Shot("caption");
    EXPECT_GT(white, 100) << "no caption pixels at the bottom of the picture";
    EXPECT_GT(picture, 20000) << "no picture where the key is painted";

    // The caption of an LF-ended block is as wide as the same caption ended by CR LF (its last
    // character was lost before): over three seconds both kinds show, always at one width.
    int narrowest = 800, widest = 0, samples = 0;
    for (int i = 0; i < 30; ++i) {
        if (const int w = CaptionLine2Width(); w > 40) {
            narrowest = std::min(narrowest, w);
            widest = std::max(widest, w);
            ++samples;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GE(samples, 2) << "no caption";
    EXPECT_EQ(narrowest, widest) << "a caption lost a character";

    // The progress strip under the picture: the bar fills from its left end in the player's
    // colour (it stayed black before), the strip has no stray disc or tick, the state icon stays
    // above the bottom bar, and the time digits stand on the strip, not in a black box.
    EXPECT_TRUE(WaitFor([] { return (ScreenAt(24, 381) >> 11) > 24; })) << "the progress bar does not fill";
    const std::uint16_t barStart = ScreenAt(24, 381), barEnd = ScreenAt(776, 381);
    EXPECT_NE(barStart, barEnd) << "the progress bar fills to its end";
    EXPECT_GT(barStart >> 11, 24) << std::hex << barStart << ": the filled bar is not orange";
    EXPECT_NE(ScreenAt(400, 393), 0xFFFF) << "a disc on the progress strip";
    EXPECT_NE(ScreenAt(750, 392), 0xFFFF) << "a tick over the total time";
    EXPECT_NE(ScreenAt(714, 404), 0x0000) << "the time stands in a black box";
    for (int y = 407; y < 416; ++y)
        for (int x = 20; x < 44; ++x) ASSERT_NE(ScreenAt(x, y), 0xFFFF) << x << "," << y << ": the state icon runs down";

    // ---- screen modes: a tap on the picture without the navigation program gives full screen ----
    Tap(22 + 150, 62 + 150);
    ASSERT_TRUE(WaitFor([&] { return ChildRect(IDW_SCREEN, &rc) && rc.right - rc.left == 800; }));
    Shot("full");
    Tap(600, 300);  // full screen, x > 400: back to the normal screen
    ASSERT_TRUE(WaitFor([&] { return ChildRect(IDW_SCREEN, &rc) && rc.right - rc.left == 400; }));
    // 4:3 (x > 200): the picture keeps its shape; around it the screen is black or picture, never
    // the colour key (which showed as magenta bands where the key did not match the picture).
    Tap(22 + 300, 62 + 150);
    ASSERT_TRUE(WaitFor([&] { return ChildRect(IDW_SCREEN, &rc) && rc.right - rc.left == 800; }));
    // (Awaited: the screen is redrawn a moment after the window's new size.)
    const std::pair<int, int> beside[] = {{400, 5}, {400, 474}, {100, 240}, {700, 240}};
    WaitFor([&] {
        for (auto [x, y] : beside)
            if (ScreenAt(x, y) == 0xF81F) return false;
        return true;
    });
    for (auto [x, y] : beside)
        EXPECT_NE(ScreenAt(x, y), 0xF81F) << x << "," << y << ": the colour key shows beside the picture";
    Shot("fourthree");
    // The seek bar over the letter-boxed picture: black above the picture (the key showed there as a
    // coloured line), the bar itself thick enough to see.
    Tap(400, 10);
    ASSERT_TRUE(WaitFor([&] { return ChildRect(IDW_SEEKBAR, &rc); }));
    const auto barDrawn = [] {
        for (int y = 4; y < 12; ++y)
            if (ScreenAt(700, y) == 0xF81F || ScreenAt(700, y) == 0) return false;
        return true;
    };
    EXPECT_TRUE(WaitFor(barDrawn)) << "the seek bar's rows 4 to 11 are not all drawn";
    Shot("seekbar");
    for (int y = 0; y < 4; ++y) EXPECT_NE(ScreenAt(400, y), 0xF81F) << "row " << y << ": the colour key above the picture";
    Tap(300, 300);  // 4:3, x <= 400: back to the normal screen
    ASSERT_TRUE(WaitFor([&] { return ChildRect(IDW_SCREEN, &rc) && rc.right - rc.left == 400; }));

    // ---- the slider volume window opens beside the close button, not over it ----
    TapOn(672, 448, IDC_BTN_VOLUME);
    ASSERT_TRUE(WaitFor([&] { return ChildRect(IDW_VOLUMEWND, &rc); }));
    EXPECT_LE(rc.right, 741) << "the volume window lies over the close button";
    Shot("volume");
    Tap(672, 448);  // closed again
    ASSERT_TRUE(WaitFor([&] { return !ChildRect(IDW_VOLUMEWND, &rc); }));

    // ---- the rear camera takes the screen and gives it back at the same position ----
    ASSERT_TRUE(Media(&state, &pos));
    const int before = pos;
    Out sent = Dc({"send", "Movara", "3126", "0", "0"});
    EXPECT_EQ(sent.rc, 0) << sent.text;
    ASSERT_TRUE(WaitFor([&] { return !Media(&state, &pos); })) << "the player kept its kit player";
    const auto given = std::chrono::steady_clock::now();
    Dc({"post", "Movara", "1243", "16", "2"});
    ASSERT_TRUE(WaitFor([&] { return Media(&state, &pos) && state == 4; }));
    // It plays on from there: no further than the time since it was given the screen back allows, and
    // no earlier than the position its once-a-second progress read kept, less a second for the frame
    // the resume lands on.
    EXPECT_GE(pos, before - 3000);
    EXPECT_LE(pos, before + 1500 + std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - given).count());

    // ---- a 1280x720 file: the size warning ----
    Key(194);
    ASSERT_TRUE(WaitFor([&] { return ChildRect(IDW_FILEBROWSER, &rc); }));
    BrowserRow(0);
    Key(VK_RETURN);
    BrowserRow(1);
    Key(VK_RETURN);
    BrowserCheck(3);  // d_big.mp4
    Tap(400, 270);
    Tap(441 + 180, 134 + 43 * 3 + 21);  // its play-list row
    Tap(731, 429);
    ASSERT_TRUE(WaitFor([] { return HasWindow(u"SizeWarningPopup"); }));
    Shot("sizewarning");
    TapOn(400, 361, 1001);  // OK
    ASSERT_TRUE(WaitFor([] { return !HasWindow(u"SizeWarningPopup"); }));

    // ---- back to the first file, then the close key: what the close stores ----
    Tap(445 + 150, 92 + 21);  // the list's first row, selected while stopped
    Key(201);                 // play
    ASSERT_TRUE(WaitFor([&] { return Media(&state, &pos) && state == 4 && pos > 2500; }));
    Key(209);
    ASSERT_TRUE(WaitFor([] { return !HasWindow(u"Movara"); }));
    const DWORD lastPlay = Reg(u"LastPlay");
    EXPECT_GE(lastPlay, 2u);
    EXPECT_NE(Reg(u"Volume"), 0xDEADu);
    EXPECT_TRUE(fs::exists(wce::DeviceRoot() + "/ResidentFlash/Movara/PlayList"));
    ASSERT_TRUE(WaitFor([] { return TopWindow() == u"Launcher"; })) << "the launcher did not come forward";

    // ---- the next start from the home screen asks to resume; OK plays from LastPlay ----
    TapVideoIcon();
    ASSERT_TRUE(WaitFor([] { return HasWindow(u"popup"); }));
    EXPECT_NE(Log().find(Utf8(u"\uC774\uC804\uC5D0 \uC7AC\uC0DD\uD558\uB358")), std::string::npos);
    // One focus mark: on the question's 확인, none left on the player's button behind it; both
    // answers stand on their faces (once the question is drawn).
    EXPECT_TRUE(WaitFor([] { return OrangeIn(400, 330, 662, 393) > 100 && ScreenAt(150, 345) != 0x2987; }));
    Shot("resume");
    EXPECT_EQ(OrangeIn(166, 418, 250, 478), 0) << "a focus ring stays on the play button behind the question";
    EXPECT_GT(OrangeIn(400, 330, 662, 393), 100) << "the question's 확인 shows no focus mark";
    EXPECT_NE(ScreenAt(150, 345), 0x2987) << "취소 has no face";
    Tap(531, 361);  // 확인
    // Playing may be reported a moment before the resume's seek has landed: awaited at the position.
    EXPECT_TRUE(WaitFor([&] {
        return Media(&state, &pos) && state == 4 && pos >= static_cast<int>(lastPlay) * 1000 - 1500;
    })) << "resumed at " << pos << " ms, LastPlay " << lastPlay << " s";

    // ---- the card pulled while playing ----
    ASSERT_EQ(Dc({"card", "out"}).rc, 0);
    const std::string removed = Utf8(u"SD Card\uAC00 \uC81C\uAC70 \uB418\uC5C8\uC2B5\uB2C8\uB2E4.");
    ASSERT_TRUE(WaitFor([&] { return Log().find(removed) != std::string::npos; })) << Log();
    EXPECT_EQ(Log().find(Utf8(kTextCannotPlay)), std::string::npos) << "a second notice for the same removal";
    EXPECT_FALSE(Media(&state, &pos) && state == 4);
    Shot("cardout");
}

}  // namespace

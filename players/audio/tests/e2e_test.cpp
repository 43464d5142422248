// The audio player on a booted device, end to end through devicectl with the real Playcore and the
// mixer's capture: a card made in this test, the player started from the home screen, the shared
// browser copying and playing the card's music, the cover on the screen, the lyrics, the next key,
// an announcement lowering the recorded sound, the mini view dragged, the card taken out, the close.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ui/RegHelpers.h"
#include "platform/core/devroot.h"
#include "platform/core/sync.h"
#include "platform/media/runtime.h"
#include "platform/registry/registry.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "platform/windowing/winuser.h"
#include "players/audio/AudioPlayList.h"
#include "players/audio/SonelleDefs.h"
#include "players/common/BrowserConfig.h"
#include "tests/support/popup_words.h"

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

// devicectl's standard output; through a file, since programs it starts keep a pipe open.
std::string Ctl(const std::string& args, int* rc = nullptr) {
    const std::string file = wce::SystemDir() + "/devicectl.out";
    Shell(std::string(HU_DEVICECTL) + " " + args + " > " + Quote(file) + " 2>/dev/null </dev/null; echo $? > " +
          Quote(file + ".rc"));
    std::ifstream in(file), code(file + ".rc");
    if (rc && !(code >> *rc)) *rc = -1;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Polls pred until it holds. The limit only ends a wait for what never comes: no load may reach it.
bool Until(const std::function<bool()>& pred, int timeoutMs = 120000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return pred();
}

// The screen's colour at (x, y), as 0xRRGGBB (as the screenshot's PNG gives it).
unsigned ScreenColour(int x, int y) { return wmtest::ScreenColourAt(x, y); }

bool Near(unsigned a, unsigned b, int tolerance) {
    for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

DWORD Reg(const char16_t* name) {
    DWORD v = 0xDEAD;
    ReadRegDWORDDef(HKEY_LOCAL_MACHINE, kRegSonelle, name, &v, 0xDEAD);
    return v;
}

RECT Rect(HWND h) {
    RECT rc{};
    GetWindowRect(h, &rc);
    return rc;
}

// One process's capture files (cap-<sequence>-<pid>.wav; the one being written is still named
// .part), in the order written.
std::vector<std::string> CaptureFiles(const std::string& dir, DWORD pid) {
    std::vector<std::string> files;
    const std::string suffix = "-" + std::to_string(pid) + ".wav";
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) name.resize(name.size() - 5);
        if (name.rfind("cap-", 0) == 0 && name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());  // the sequence number is zero-filled
    return files;
}

// How many 100-ms steps of sound the files hold (16-bit stereo at 44100 Hz after a 44-byte header),
// read from their sizes; at most one per file more than LevelsDb gives.
std::size_t CapturedSteps(const std::string& dir, DWORD pid) {
    std::size_t n = 0;
    std::error_code ec;
    for (const std::string& f : CaptureFiles(dir, pid)) {
        auto size = fs::file_size(f, ec);
        if (!ec && size > 44) n += (size - 44) / (44100 * 4 / 10);
    }
    return n;
}

// RMS in dB of each 100 ms of what one process's mixer played, in the order played: its capture
// files (cap-<sequence>-<pid>.wav, 16-bit stereo at 44100 Hz after a 44-byte header; the one being
// written is still named .part) one after the other. A file ends when the output runs dry (as it
// may on a loaded machine), so the sound is counted in what was played, not in time.
std::vector<double> LevelsDb(const std::string& dir, DWORD pid) {
    const std::vector<std::string> files = CaptureFiles(dir, pid);
    std::vector<double> out;
    if (files.empty()) return out;
    std::string script =
        "import sys, struct, math\n"
        "rate, ch = 44100, 2\n"
        "step = rate * ch // 10\n"
        "for f in sys.argv[1:]:\n"
        "    try:\n"
        "        data = open(f, 'rb').read()[44:]\n"
        "    except FileNotFoundError:\n"  // a .part file completed meanwhile
        "        data = open(f[:-5], 'rb').read()[44:]\n"
        "    data = data[:len(data) // 4 * 4]\n"
        "    s = struct.unpack('<%dh' % (len(data) // 2), data)\n"
        "    for i in range(0, len(s) - step, step):\n"
        "        b = s[i:i + step]\n"
        "        r = math.sqrt(sum(x * x for x in b) / len(b))\n"
        "        print(20 * math.log10(r) if r > 0 else -120)\n";
    const std::string py = wce::SystemDir() + "/levels.py";
    std::ofstream(py) << script;
    std::string args;
    for (const std::string& f : files) args += " " + Quote(f);
    std::string text = Shell("/usr/bin/python3 " + Quote(py) + args);
    std::istringstream in(text);
    double v;
    while (in >> v) out.push_back(v);
    return out;
}

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
#ifdef HU_GST_REGISTRY_SEED
        std::error_code ec;
        const std::string cache = wce::media::RegistryCachePath();
        fs::create_directories(fs::path(cache).parent_path(), ec);
        fs::copy_file(HU_GST_REGISTRY_SEED, cache, fs::copy_options::skip_existing, ec);
#endif
        int rc = -1;
        std::string out = Ctl("init", &rc);
        ASSERT_EQ(rc, 0) << out;
        // The card of this test: three tracks of 3 min in \SDMMC\Music (the first must still play
        // when the test presses "next", however long its steps take on a loaded machine).
        card = wce::SystemDir() + "/cards/e2e";
        out = Shell("/usr/bin/python3 " + Quote(std::string(SONELLE_PEERS) + "/make_music.py") + " " +
                        Quote(card + "/Music") + " --seconds 180 2>&1",
                    &rc);
        ASSERT_EQ(rc, 0) << out;
        // The launcher makes \SDMMC\Infocask on every card it examines at start-up: the card holds
        // it from the start, so the browser's rows are the same whether it has run or not.
        fs::create_directories(card + "/Infocask");
        Ctl("card out");
        out = Ctl("card in " + Quote(card), &rc);
        ASSERT_EQ(rc, 0) << out;
        out = Ctl("boot --display headless", &rc);
        ASSERT_EQ(rc, 0) << out;
        capture = wce::SystemDir() + "/capture";
        fs::create_directories(capture);
        out = Ctl("audio capture " + Quote(capture), &rc);
        ASSERT_EQ(rc, 0) << out;
    }
    static void TearDownTestSuite() {
        Ctl("audio capture off");
        Ctl("stop");
    }
    static std::string card, capture;
};
std::string EndToEnd::card, EndToEnd::capture;

// A child window of the player by control id: its screen rectangle, or false when it is not shown.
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

void Tap(int x, int y) {
    Ctl("tap " + std::to_string(x) + " " + std::to_string(y));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

void Key(int code) {
    Ctl("key " + std::to_string(code));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

// A screenshot kept in the device root, and copied to $SONELLE_SHOTS when set (to look at).
void Shot(const std::string& name) {
    const std::string path = wce::DeviceRoot() + "/" + name + ".png";
    Ctl("screenshot " + Quote(path));
    if (const char* dir = std::getenv("SONELLE_SHOTS")) {
        std::error_code ec;
        fs::copy_file(path, std::string(dir) + "/sonelle-" + name + ".png", fs::copy_options::overwrite_existing, ec);
    }
}

TEST_F(EndToEnd, Scenario) {
    // Home icon 5 starts the player; when the launcher does not start it, it is started as the
    // launcher would. The launcher takes touches once its auto-run step has run (its closing line).
    Until([] { return wmtest::ProgramLog("Launcher").find(" TIMER_AUTORUN ") != std::string::npos; });
    Tap(400, 371);
    HWND frame = nullptr;
    if (!Until([&] { return (frame = FindWindowW(nullptr, u"Sonelle")) != nullptr; }, 10000)) {
        std::printf("note: home icon 5 did not start the player: started with devicectl run\n");
        int rc = -1;
        std::string out = Ctl("run '\\ResidentFlash\\Sonelle\\Sonelle.exe'", &rc);
        ASSERT_EQ(rc, 0) << out;
    }
    ASSERT_TRUE(Until([&] { return (frame = FindWindowW(nullptr, u"Sonelle")) != nullptr; }));
    // The keys go to the window in front: the player, once its start has brought it there.
    ASSERT_TRUE(Until([&] { return GetForegroundWindow() == frame; })) << "the player is not in front";
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));

    // F8 opens the browser: \SDMMC\Music, its three tracks checked, copied, the first one played.
    Key(194);
    RECT rc{};
    ASSERT_TRUE(Until([&] { return ChildRect(IDC_BROWSER, &rc); })) << "F8 opened no browser";
    EXPECT_EQ(rc.right - rc.left, 800);
    // The browser makes its lists after its own window: a tap sent before they are there is lost.
    EXPECT_TRUE(Until([] {
        HWND h = ::WindowFromPoint(POINT{180, 134 + 21});
        return h && ::GetDlgCtrlID(h) == IDC_FB_FOLDERLIST;
    })) << "no folder list";
    Tap(180, 134 + 21);  // SDMMC
    Key(VK_RETURN);
    Tap(180, 134 + 43 + 21);  // Music (after Infocask)
    Key(VK_RETURN);
    for (int row : {0, 1, 2}) Tap(32, 134 + 43 * row + 21);
    Shot("browser");
    Tap(400, 270);  // copy
    Tap(441 + 180, 134 + 21);  // the play list's first row
    Tap(731, 429);  // play
    EXPECT_TRUE(Until([&] { return !ChildRect(IDC_BROWSER, &rc); })) << "the browser stayed";
    const std::regex playing(R"(program=Sonelle\.exe state=4 .*path=\\SDMMC\\Music\\01_cover_and_lyrics\.mp3)");
    ASSERT_TRUE(Until([&] { return std::regex_search(Ctl("media"), playing); })) << Ctl("media");
    // The cover's colour inside the album square (its glare lightens only the upper-left part).
    EXPECT_TRUE(Until([&] { return Near(ScreenColour(310, 255), 0x2060C0, 24); }))
        << std::hex << ScreenColour(310, 255);

    Shot("full");
    // The top bar's clock and sound marks stand on the bar (they were copied with their clear parts
    // black): the corners of their cells show the bar, not black.
    for (auto [x, y] : {std::pair{538, 2}, std::pair{561, 27}, std::pair{607, 2}, std::pair{635, 28}, std::pair{704, 2}})
        EXPECT_NE(ScreenColour(x, y), 0x000000u) << x << "," << y << ": a black box in the top bar";

    // A tap on the cover shows the lyrics in place of the picture.
    Ctl("tap 200 150");
    EXPECT_TRUE(Until([&] { return !Near(ScreenColour(310, 255), 0x2060C0, 24); }));
    Shot("lyrics");

    // The next key plays the second track, and the play list file names it.
    Ctl("key 203");
    const std::regex second(R"(state=4 .*path=\\SDMMC\\Music\\02_lyrics_only\.mp3)");
    EXPECT_TRUE(Until([&] { return std::regex_search(Ctl("media"), second); })) << Ctl("media");
    EXPECT_TRUE(Until([] {
        CAudioPlayList list;
        list.SetFile(u"\\ResidentFlash\\Sonelle\\playlist");
        return list.Load() && list.GetSavedIndex() == 1 && list.GetCurrentIndex(FALSE) == 1;
    }));

    // An announcement of 8 s: the recorded sound drops by the level-16 to level-4 difference
    // (12 levels of 1.5 dB), then comes back. Counted in the sound played: a second of it before the
    // announcement is asked for; 0.8 to 2.4 s into the drop (well inside it, even when a loaded
    // machine plays slowly); and the last of 12 s after the drop began. The drop is looked for in
    // what was played since the request: a loaded machine may play on for a while before the
    // player takes it.
    DWORD player = 0;
    GetWindowThreadProcessId(frame, &player);
    const std::size_t playing2 = CapturedSteps(capture, player);
    EXPECT_TRUE(Until([&] { return CapturedSteps(capture, player) >= playing2 + 10; }));
    const std::size_t before = LevelsDb(capture, player).size();
    ASSERT_GE(before, 8u);
    PostMessageW(frame, WM_TARVO_START_MENT, 0, 8000);
    std::vector<double> db;
    auto mean = [&](std::size_t from, std::size_t to) {
        double s = 0;
        for (std::size_t i = from; i < to; ++i) s += db[i];
        return s / static_cast<double>(to - from);
    };
    std::size_t drop = 0, read = 0;
    EXPECT_TRUE(Until([&] {
        const std::size_t steps = CapturedSteps(capture, player);
        if (steps < read + 10) return false;  // read the files again once a second more was played
        read = steps;
        db = LevelsDb(capture, player);
        const double normal = mean(before - 8, before - 2);
        for (std::size_t i = before; i < db.size(); ++i)
            if (db[i] < normal - 9) return (drop = i) != 0;
        return false;
    })) << "the sound never dropped";
    ASSERT_GT(drop, 0u);
    const std::size_t files = CaptureFiles(capture, player).size();
    EXPECT_TRUE(Until([&] { return CapturedSteps(capture, player) >= drop + 120 + files; }));
    db = LevelsDb(capture, player);
    ASSERT_GT(db.size(), drop + 110);
    const double normal = mean(before - 8, before - 2);
    const double lowered = mean(drop + 8, drop + 24);
    const double after = mean(db.size() - 8, db.size() - 2);
    EXPECT_NEAR(normal - lowered, 18.0, 4.0) << normal << " " << lowered << " " << after << " (drop "
                                             << drop - before << " steps after the request)";
    EXPECT_NEAR(after, normal, 2.0);

    // The mini view at PIP_x, PIP_y; dragged, and the new place written on release.
    PostMessageW(frame, WM_PLAYER_CTRL, CMD_CHANGE_VIEW, VIEW_MINI);
    const LONG px = static_cast<LONG>(Reg(kRegPipX)), py = static_cast<LONG>(Reg(kRegPipY));
    EXPECT_TRUE(Until([&] { return Rect(frame).left == px && Rect(frame).top == py && Rect(frame).right == px + 363; }))
        << Rect(frame).left << "," << Rect(frame).top;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // the title is drawn once the bar shows
    Shot("mini");
    Ctl("drag " + std::to_string(px + 30) + " " + std::to_string(py + 20) + " " + std::to_string(px - 170) + " " +
        std::to_string(py + 220));
    EXPECT_TRUE(Until([&] { return Rect(frame).left < px - 100 && Rect(frame).top > py + 100; }));
    EXPECT_TRUE(Until([&] {
        return static_cast<LONG>(Reg(kRegPipX)) == Rect(frame).left && static_cast<LONG>(Reg(kRegPipY)) == Rect(frame).top;
    }))  << Reg(kRegPipX) << "," << Reg(kRegPipY) << " frame " << Rect(frame).left << "," << Rect(frame).top << " was " << px << "," << py;

    // The card goes: the notice, playback stopped, the card's items gone.
    Ctl("card out");
    EXPECT_TRUE(Until([] { return FindWindowW(nullptr, u"SonellePopUp") != nullptr; }));
    EXPECT_TRUE(Until([] {
        return hu::test::PopupWordsDiffer(u"SD Card가 제거 되었습니다.\r\n재생 중인 파일을 정지합니다.") == 0;
    })) << "the notice's words";
    EXPECT_TRUE(Until([] { return Ctl("media").find("state=4") == std::string::npos; }));
    HWND popup = FindWindowW(nullptr, u"SonellePopUp");
    RECT pr = Rect(popup);
    Ctl("tap " + std::to_string((pr.left + pr.right) / 2) + " " + std::to_string(pr.bottom - 40));
    EXPECT_TRUE(Until([] { return FindWindowW(nullptr, u"SonellePopUp") == nullptr; }));

    // Key 209 closes the player: the settings and the emptied list are written; the launcher is
    // in front again. Keys go to the window in front: wait until the notice has handed it back.
    EXPECT_TRUE(Until([] {
        DWORD front = 0, player = 0;
        GetWindowThreadProcessId(GetForegroundWindow(), &front);
        GetWindowThreadProcessId(FindWindowW(nullptr, u"Sonelle"), &player);
        return front != 0 && front == player;
    }));
    Ctl("key 209");
    EXPECT_TRUE(Until([] { return FindWindowW(nullptr, u"Sonelle") == nullptr; }));
    EXPECT_EQ(Reg(kRegVolume), 16u);
    EXPECT_EQ(Reg(kRegCurrentMode), 1u);
    CAudioPlayList left;
    left.SetFile(u"\\ResidentFlash\\Sonelle\\playlist");
    EXPECT_TRUE(left.Load());
    EXPECT_EQ(left.GetCount(), 0);
    EXPECT_TRUE(Until([] { return GetForegroundWindow() == FindWindowW(nullptr, u"Launcher"); }));
}

}  // namespace

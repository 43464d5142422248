// The picture viewer on a booted device, as a user and the programs around it would: started from
// the home screen's icon 6, the tips, the folder browser to the sample card's \SDMMC\Picture\, the
// album, the full view, a slide show, the close and what it stores, the next start, the card pulled
// out, and the slide-show mode the launcher starts ended by a tap.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/ipc/messages.h"
#include "common/ui/RegHelpers.h"
#include "platform/core/devroot.h"
#include "platform/core/kernel.h"
#include "platform/core/utf.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "platform/windowing/winuser.h"
#include "players/picture/PhotinoDefs.h"
#include "tests/support/device_programs.h"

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

bool WaitFor(const std::function<bool()>& pred, int ms) {
    // The wait ends when pred() holds; its limit (a minute at least) no load may reach.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 60000));
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

std::vector<wce::wm::WindowRecord> Windows() {
    std::vector<wce::wm::WindowRecord> all;
    wce::wm::ListWindows(&all);
    return all;
}

bool HasWindow(const std::u16string& title) {
    for (const auto& w : Windows())
        if (w.depth == 0 && w.title == title && (w.style & WS_VISIBLE)) return true;
    return false;
}

// A visible child window at exactly this rectangle (a dialog's button).
bool HasChildAt(const RECT& r) {
    for (const auto& w : Windows())
        if (w.depth > 0 && (w.style & WS_VISIBLE) && w.rect.left == r.left && w.rect.top == r.top &&
            w.rect.right == r.right && w.rect.bottom == r.bottom)
            return true;
    return false;
}

// The running copies of the viewer, as `devicectl ps` lists the device's programs.
int PhotinoProcesses() { return hu::test::RunningCopies(u"Photino.exe"); }

// The screen's colours at the points given, as 0xRRGGBB (as the screenshot's PNG gives them).
std::vector<unsigned> Colours(const std::vector<POINT>& points) {
    std::vector<unsigned> out;
    for (const POINT& p : points) out.push_back(wmtest::ScreenColourAt(p.x, p.y));
    return out;
}
unsigned Colour(int x, int y) { return Colours({POINT{x, y}})[0]; }

bool Near(unsigned a, unsigned b, int tolerance = 24) {
    for (int s : {16, 8, 0})
        if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > tolerance) return false;
    return true;
}

void Shot(const std::string& name) {
    const std::string path = wce::DeviceRoot() + "/" + name + ".png";
    Dc({"screenshot", path});
    if (const char* dir = std::getenv("PHOTINO_SHOTS")) {
        std::error_code ec;
        fs::copy_file(path, std::string(dir) + "/photino-" + name + ".png", fs::copy_options::overwrite_existing, ec);
    }
}

void Tap(int x, int y) {
    Dc({"tap", std::to_string(x), std::to_string(y)});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

void Key(int code) {
    Dc({"key", std::to_string(code)});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// Two taps inside the double-click time, injected here rather than by two devicectl runs.
void DoubleTap(int x, int y) {
    for (int i = 0; i < 2; ++i) {
        wce::wm::InjectInput(wce::wm::InjectKind::TouchDown, x, y, 0);
        wce::wm::InjectInput(wce::wm::InjectKind::TouchUp, x, y, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// The window in front belongs to the program with this window (keys go there).
bool InFront(const char16_t* title) {
    DWORD front = 0, program = 0;
    ::GetWindowThreadProcessId(::GetForegroundWindow(), &front);
    ::GetWindowThreadProcessId(::FindWindowW(nullptr, title), &program);
    return front != 0 && front == program;
}

std::u16string RegText(const char16_t* name) {
    WCHAR text[260] = {};
    ReadRegString(HKEY_LOCAL_MACHINE, kRegPhotino, name, text, sizeof text);
    return text;
}

// A window of this test that records the viewer's broadcasts.
class Listener {
public:
    Listener() {
        thread_ = std::thread([this] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = Proc;
            wc.lpszClassName = u"PhotinoE2EListener";
            ::RegisterClassW(&wc);
            hwnd_ = ::CreateWindowExW(0, wc.lpszClassName, u"photino-e2e-listener", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                      nullptr, nullptr);
            ready_ = true;
            MSG m;
            while (::GetMessageW(&m, nullptr, 0, 0) > 0) ::DispatchMessageW(&m);
        });
        WaitFor([this] { return ready_.load(); }, 20000);
    }
    ~Listener() {
        ::PostMessageW(hwnd_, WM_CLOSE, 0, 0);
        thread_.join();
    }
    static std::vector<std::pair<UINT, LPARAM>> Seen() {
        std::lock_guard<std::mutex> g(mu_);
        return seen_;
    }
    static bool Has(UINT msg, LPARAM lp) {
        for (const auto& s : Seen())
            if (s.first == msg && s.second == lp) return true;
        return false;
    }
    static void Clear() {
        std::lock_guard<std::mutex> g(mu_);
        seen_.clear();
    }

private:
    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
        if ((msg == WM_APP_STATE || msg == WM_APP_ACTIVATE) && wp == APP_PHOTINO) {
            std::lock_guard<std::mutex> g(mu_);
            seen_.emplace_back(msg, lp);
        }
        if (msg == WM_CLOSE) {
            ::DestroyWindow(h);
            ::PostQuitMessage(0);
            return 0;
        }
        return ::DefWindowProcW(h, msg, wp, lp);
    }
    std::thread thread_;
    HWND hwnd_ = nullptr;
    std::atomic<bool> ready_{false};
    static std::mutex mu_;
    static std::vector<std::pair<UINT, LPARAM>> seen_;
};
std::mutex Listener::mu_;
std::vector<std::pair<UINT, LPARAM>> Listener::seen_;

class PhotinoE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Dc({"init"}).rc, 0);
        // The sample card's pictures, made by the script the build's card uses; the launcher makes
        // \SDMMC\Infocask on every card at start-up, so the card holds it from the start.
        card = wce::SystemDir() + "/cards/e2e";
        fs::create_directories(card + "/Infocask");
        const Out made = Shell("bash " + Quote(HU_MAKE_PICTURES) + " " + Quote(card));
        ASSERT_EQ(made.rc, 0) << made.text;
        ASSERT_TRUE(fs::exists(card + "/Picture/tower.jpg"));
        Dc({"card", "out"});
        const Out in = Dc({"card", "in", card});
        ASSERT_EQ(in.rc, 0) << in.text;
        const Out boot = Dc({"boot", "--display", "headless"});
        ASSERT_EQ(boot.rc, 0) << boot.text;
        booted = true;
    }
    void TearDown() override {
        if (booted) Dc({"stop"});
    }
    std::string card;
    bool booted = false;
};

TEST_F(PhotinoE2E, FromTheHomeScreenToTheSlideShowMode) {
    Listener listener;
    // ---- home icon 6, once the launcher takes input ----
    ASSERT_TRUE(WaitFor([] { return wmtest::ProgramLog("Launcher").find(" TIMER_AUTORUN ") != std::string::npos; }, 20000));
    Tap(506, 371);
    ASSERT_TRUE(WaitFor([] { return HasWindow(kNamePhotino); }, 30000)) << wmtest::ProgramLog("Launcher");
    // ---- the tips: "다시 보지 않음" ticked, then "확 인" ----
    ASSERT_TRUE(WaitFor([] { return HasChildAt(RECT{467, 383, 732, 447}); }, 30000)) << "no tips page";
    Shot("tips");
    Tap(72, 415);
    Tap(599, 415);
    EXPECT_TRUE(WaitFor([] { return !HasChildAt(RECT{467, 383, 732, 447}); }, 20000));
    EXPECT_TRUE(WaitFor([] { return Listener::Has(WM_APP_STATE, 1) && Listener::Has(WM_APP_STATE, 3); }, 20000));
    DWORD help = 9;
    ReadRegDWORDDef(HKEY_LOCAL_MACHINE, kRegPhotino, kValHelpView, &help, 9);
    EXPECT_EQ(help, 0u);
    ASSERT_TRUE(WaitFor([] { return InFront(kNamePhotino); }, 20000));

    // ---- button 106: the browser, \SDMMC\ then Picture, "재생" twice ----
    Tap(466, 448);
    ASSERT_TRUE(WaitFor([] { return HasWindow(kTitleFileDialog); }, 20000));
    Tap(300, 148);  // SDMMC, the root's only row
    Tap(684, 428);  // 재생: into it
    Tap(300, 193);  // Picture, after Infocask
    Tap(684, 428);
    Shot("browser");
    Tap(684, 428);  // the first picture: chosen
    ASSERT_TRUE(WaitFor([] { return !HasWindow(kTitleFileDialog); }, 20000));
    // ---- the album: the sample pictures in their cells ----
    // bars.bmp, large.jpg, pattern.png (orange disc), sunset.jpg, tiles16.bmp (white disc), tower.jpg (yellow bar)
    // The thumbnails come one by one: each cell is waited for.
    const std::vector<POINT> cells{{448, 118}, {100, 234}, {100, 118}, {274, 234}};
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto c = Colours(cells);
            return Near(c[0], 0xFF6A1A) && Near(c[1], 0xF0F0F0) && Near(c[2], 0x3A424C, 32) && Near(c[3], 0xFFD040);
        },
        60000))
        << std::hex << Colours(cells)[0] << " " << Colours(cells)[1] << " " << Colours(cells)[2] << " "
        << Colours(cells)[3];
    Shot("album");
    EXPECT_EQ(RegText(kValFolderName), u"");  // written at the close

    // ---- a double tap opens the full view; the right zone steps on; Enter goes back ----
    DoubleTap(100, 234);  // tiles16.bmp
    ASSERT_TRUE(WaitFor([] { return Near(Colour(400, 240), 0xF0F0F0) && Near(Colour(10, 240), 0x212121); }, 20000))
        << std::hex << Colour(400, 240);
    Shot("view");
    Tap(650, 240);  // tower.jpg: its yellow bar in the middle
    EXPECT_TRUE(WaitFor([] { return Near(Colour(400, 240), 0xFFD040); }, 20000)) << std::hex << Colour(400, 240);
    Key(13);
    EXPECT_TRUE(WaitFor([] { return Near(Colour(10, 240), 0xA1A1A1, 8); }, 20000)) << "the album's grey";

    // ---- key 201: a slide show whose screen changes; Enter stops it ----
    Key(201);
    ASSERT_TRUE(WaitFor([] { return Near(Colour(10, 240), 0x212121, 8); }, 20000));
    const unsigned first = Colour(400, 240);
    EXPECT_TRUE(WaitFor([&] { return !Near(Colour(400, 240), first, 8); }, 30000)) << "the show did not move on";
    Shot("slideshow");
    Key(13);
    EXPECT_TRUE(WaitFor([] { return Near(Colour(10, 240), 0xA1A1A1, 8); }, 20000));

    // ---- key 214 closes; the folder and the picture are stored ----
    Key(214);
    ASSERT_TRUE(WaitFor([] { return PhotinoProcesses() == 0; }, 30000));
    EXPECT_EQ(RegText(kValFolderName), u"\\SDMMC\\Picture\\");
    const std::u16string kept = RegText(kValFileName);
    EXPECT_FALSE(kept.empty());
    EXPECT_TRUE(WaitFor([] { return Listener::Has(WM_APP_STATE, 2) && Listener::Has(WM_APP_ACTIVATE, 0); }, 20000));

    // ---- the next start shows the same album at once ----
    ASSERT_TRUE(WaitFor([] { return InFront(u"Launcher"); }, 20000));
    Tap(506, 371);
    ASSERT_TRUE(WaitFor([] { return HasWindow(kNamePhotino); }, 30000));
    EXPECT_TRUE(WaitFor([&] { return Near(Colour(448, 118), 0xFF6A1A) && Near(Colour(100, 234), 0xF0F0F0); }, 30000));
    EXPECT_FALSE(HasChildAt(RECT{467, 383, 732, 447})) << "the tips came back";
    // A second start brings the first forward: still one viewer.
    ASSERT_EQ(Dc({"run", "\\ResidentFlash\\Photino\\Photino.exe"}).rc, 0);
    EXPECT_TRUE(WaitFor([] { return PhotinoProcesses() == 1; }, 30000));
    EXPECT_TRUE(HasWindow(kNamePhotino));

    // ---- the card goes: an empty album and the notice ----
    ASSERT_TRUE(WaitFor([] { return InFront(kNamePhotino); }, 20000));
    Dc({"card", "out"});
    EXPECT_TRUE(WaitFor([] { return HasWindow(kTitlePopUp); }, 20000)) << "no removal notice";
    Shot("removed");
    EXPECT_TRUE(WaitFor([] { return !HasWindow(kTitlePopUp); }, 30000)) << "the notice closes by itself";
    EXPECT_TRUE(Near(Colour(100, 118), 0x404040, 8)) << "the cells are blank";
    Key(214);
    ASSERT_TRUE(WaitFor([] { return PhotinoProcesses() == 0; }, 30000));

    // ---- the card back: beside a normal viewer, the slide-show mode shows the saved folder; a tap
    // ends it, and the normal viewer is in front again ----
    ASSERT_EQ(Dc({"card", "in", card}).rc, 0);
    ASSERT_EQ(Dc({"run", "\\ResidentFlash\\Photino\\Photino.exe"}).rc, 0);
    ASSERT_TRUE(WaitFor([] { return HasWindow(kNamePhotino) && InFront(kNamePhotino); }, 30000));
    ASSERT_EQ(Dc({"run", "\\ResidentFlash\\Photino\\Photino.exe", "SlideShow"}).rc, 0);
    ASSERT_TRUE(WaitFor([] { return HasWindow(kNameSlideShow); }, 30000));
    EXPECT_EQ(PhotinoProcesses(), 2);
    // The show's dark screen with a picture in its middle.
    EXPECT_TRUE(WaitFor(
        [] {
            const auto c = Colours({POINT{5, 5}, POINT{400, 240}});
            return Near(c[0], 0x212121, 4) && !Near(c[1], 0x212121, 4);
        },
        30000))
        << "no picture in the show";
    Shot("slideshow-mode");
    Tap(400, 240);
    EXPECT_TRUE(WaitFor([] { return !HasWindow(kNameSlideShow) && PhotinoProcesses() == 1; }, 30000));
    ASSERT_TRUE(WaitFor([] { return InFront(kNamePhotino); }, 30000));
    Key(214);
    EXPECT_TRUE(WaitFor([] { return PhotinoProcesses() == 0; }, 30000));
}

}  // namespace

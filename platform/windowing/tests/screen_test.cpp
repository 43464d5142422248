// The composed screen: two programs' overlapping windows, z-order and activation across programs,
// shaped windows, the overlay plane behind the colour key, and screenshots.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/core/devroot.h"
#include "platform/core/process.h"
#include "platform/windowing/system.h"
#include "platform/windowing/tests/support.h"
#include "tests/support/child.h"

using namespace wmtest;

namespace {

constexpr UINT kMsgReport = WM_USER + 300;

LRESULT CALLBACK FillProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc;
        GetClientRect(h, &rc);
        HBRUSH b = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongW(h, GWL_USERDATA)));
        FillRect(dc, &rc, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    }
    if (m == WM_ACTIVATE) {
        // Tell the test's window what this program saw.
        PostMessageW(FindWindowW(nullptr, u"Screen Test"), kMsgReport, LOWORD(w), static_cast<LPARAM>(GetCurrentProcessId()));
    }
    if (m == WM_CLOSE) PostQuitMessage(0);
    return DefWindowProcW(h, m, w, l);
}

HWND MakeFilled(const char16_t* title, RECT rc, COLORREF colour, DWORD ex = 0) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = FillProc;
    wc.lpszClassName = u"Filled";
    RegisterClassW(&wc);
    HWND h = CreateWindowExW(ex, u"Filled", title, WS_POPUP, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                             nullptr, nullptr, nullptr, nullptr);
    SetWindowLongW(h, GWL_USERDATA, static_cast<LONG>(colour));
    ShowWindow(h, SW_SHOW);
    UpdateWindow(h);
    return h;
}

// Another program: one window filled with a colour at a rectangle given on the command line.
HU_CHILD(painter) {
    RECT rc{std::stoi(args.at(0)), std::stoi(args.at(1)), std::stoi(args.at(2)), std::stoi(args.at(3))};
    HWND h = MakeFilled(u"Painter", rc, static_cast<COLORREF>(std::stoul(args.at(4))));
    if (!h) return 1;
    return RunLoop();
}

class Screen : public ServerSuite {
protected:
    void SetUp() override {
        RegisterRecorder(u"Rec");
        ClearLog();
        ClearHandlers();
        self_ = MakeWindow(u"Rec", u"Screen Test", WS_POPUP, RECT{0, 0, 1, 1});
    }
    void TearDown() override {
        if (peer_.pid > 0) {
            PostMessageW(FindWindowW(nullptr, u"Painter"), WM_CLOSE, 0, 0);
            int rc = -1;
            std::thread t([&] { rc = peer_.Wait(); });
            if (!WaitUntil([&] { return rc != -1; }, 5000)) peer_.Kill();
            t.join();
        }
        for (HWND h : mine_) DestroyWindow(h);
        DestroyWindow(self_);
        wce::wm::SetOverlayPlane(false, RECT{0, 0, 0, 0}, 0);
        wce::wm::SetDisplayPower(true);
    }
    std::uint16_t At(int x, int y, bool final = false) {
        std::vector<std::uint16_t> px;
        EXPECT_TRUE(wce::wm::ReadScreen(final, &px));
        return px.empty() ? 0xDEAD : px[static_cast<std::size_t>(y) * 800 + x];
    }
    HWND StartPainter(RECT rc, COLORREF colour) {
        peer_ = hu::StartChild("painter", {std::to_string(rc.left), std::to_string(rc.top), std::to_string(rc.right),
                                           std::to_string(rc.bottom), std::to_string(colour)});
        return WaitWindow(u"Painter");
    }
    HWND self_ = nullptr;
    std::vector<HWND> mine_;
    hu::ChildProcess peer_;
};

TEST_F(Screen, OverlappingWindowsOfTwoProgramsInZOrder) {
    HWND red = MakeFilled(u"Red", RECT{0, 0, 300, 300}, RGB(255, 0, 0));
    mine_.push_back(red);
    HWND green = StartPainter(RECT{200, 200, 500, 400}, RGB(0, 255, 0));
    ASSERT_NE(green, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return At(250, 250) == 0x07E0; }));  // the later window is on top
    EXPECT_EQ(At(100, 100), 0xF800);
    EXPECT_EQ(At(450, 350), 0x07E0);
    EXPECT_EQ(At(700, 450), 0x0000);  // nothing: black
    EXPECT_EQ(WindowFromPoint(POINT{250, 250}), green);

    // Bringing ours to the front: WM_ACTIVATE to the losing window in the other program.
    ClearLog();
    ASSERT_TRUE(SetForegroundWindow(red));
    EXPECT_EQ(At(250, 250), 0xF800);
    EXPECT_EQ(WindowFromPoint(POINT{250, 250}), red);
    ASSERT_TRUE(PumpUntil([&] {
        for (auto& s : Log())
            if (s.msg == kMsgReport && s.wp == WA_INACTIVE && s.lp == peer_.pid) return true;
        return false;
    }));
    // And back, from this program, on the other program's window.
    ClearLog();
    ASSERT_TRUE(SetForegroundWindow(green));
    ASSERT_TRUE(PumpUntil([&] {
        for (auto& s : Log())
            if (s.msg == kMsgReport && s.wp == WA_ACTIVE && s.lp == peer_.pid) return true;
        return false;
    }));
    EXPECT_EQ(GetForegroundWindow(), green);
    EXPECT_TRUE(WaitUntil([&] { return At(250, 250) == 0x07E0; }));

    // A screenshot file holds the picture.
    std::string path = wce::SystemDir() + "/shot.png";
    std::string err;
    ASSERT_TRUE(wce::wm::Screenshot(path, &err)) << err;
    std::ifstream f(path, std::ios::binary);
    char sig[8] = {};
    f.read(sig, 8);
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
}

TEST_F(Screen, OverlayShowsOnlyWhereTheColourKeyIs) {
    HWND video = MakeFilled(u"Video", RECT{0, 0, 400, 240}, RGB(0, 0, 255));
    mine_.push_back(video);
    HWND key = MakeFilled(u"Key", RECT{100, 0, 200, 240}, 0xF800F8, WS_EX_TOPMOST);  // the players' colour key
    mine_.push_back(key);
    ASSERT_TRUE(WaitUntil([&] { return At(150, 100) == 0xF81F; }));
    ASSERT_TRUE(wce::wm::SetOverlayPlane(true, RECT{0, 0, 400, 240}, 0xF81F));
    EXPECT_EQ(At(150, 100, true), 0x0000);  // the overlay (no frame yet: black) shows through the key
    EXPECT_EQ(At(50, 100, true), 0x001F);   // elsewhere the window stays
    EXPECT_EQ(At(150, 100, false), 0xF81F);  // GetDC(NULL) sees the composed windows
}

TEST_F(Screen, DisplayOffShowsBlackAndIgnoresInputUntilItIsOn) {
    HWND red = MakeFilled(u"Red", RECT{0, 0, 300, 300}, RGB(255, 0, 0), WS_EX_TOPMOST);
    HWND pad = MakeWindow(u"Rec", u"Pad", WS_POPUP | WS_VISIBLE, RECT{400, 0, 500, 100}, nullptr, WS_EX_TOPMOST);
    mine_.push_back(red);
    mine_.push_back(pad);
    ASSERT_TRUE(SetForegroundWindow(pad));
    ASSERT_TRUE(WaitUntil([&] { return At(100, 100, true) == 0xF800; }));
    using K = wce::wm::InjectKind;
    auto touchAndKey = [] {
        wce::wm::InjectInput(K::TouchDown, 450, 50, 0);
        wce::wm::InjectInput(K::TouchUp, 450, 50, 0);
        wce::wm::InjectInput(K::KeyDown, 0, 0, VK_RETURN);
        wce::wm::InjectInput(K::KeyUp, 0, 0, VK_RETURN);
    };
    EXPECT_TRUE(wce::wm::DisplayPowered());
    ASSERT_TRUE(wce::wm::SetDisplayPower(false));
    EXPECT_FALSE(wce::wm::DisplayPowered());
    std::vector<std::uint16_t> shown;
    ASSERT_TRUE(wce::wm::ReadScreen(true, &shown));
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 0), static_cast<long>(shown.size()));  // all black
    ClearLog();
    touchAndKey();
    Pump(150);
    EXPECT_FALSE(Has(WM_LBUTTONDOWN, pad));
    EXPECT_FALSE(Has(WM_KEYDOWN, pad));
    // On again: the screen is composed again and input comes back.
    ASSERT_TRUE(wce::wm::SetDisplayPower(true));
    EXPECT_TRUE(wce::wm::DisplayPowered());
    EXPECT_EQ(At(100, 100, true), 0xF800);
    touchAndKey();
    EXPECT_TRUE(PumpUntil([&] { return Has(WM_LBUTTONDOWN, pad) && Has(WM_KEYDOWN, pad); }));
}

// A hidden window's drawing is not waited for, yet it is in place when the window shows: its first
// surface, its damage and then the ShowWindow reach the server in that order. Drawn again while
// shown, the pixels are on the screen when ReleaseDC returns. Both without pumping a message.
TEST_F(Screen, DrawingOfAHiddenWindowShowsOnceItIsShown) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"Silent";
    RegisterClassW(&wc);
    HWND h = CreateWindowExW(0, u"Silent", u"Hidden Drawing", WS_POPUP, 300, 300, 100, 60, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(h, nullptr);
    mine_.push_back(h);
    const std::uint16_t before = At(350, 330);
    auto fill = [&](COLORREF colour) {
        HDC dc = GetDC(h);
        ASSERT_NE(dc, nullptr);
        RECT rc{0, 0, 100, 60};
        HBRUSH b = CreateSolidBrush(colour);
        FillRect(dc, &rc, b);
        DeleteObject(b);
        EXPECT_EQ(ReleaseDC(h, dc), 1);
    };
    fill(RGB(0, 255, 0));
    EXPECT_EQ(At(350, 330), before);  // hidden: not on the screen
    ShowWindow(h, SW_SHOWNA);
    EXPECT_EQ(At(350, 330), 0x07E0);
    EXPECT_EQ(At(399, 359), 0x07E0);
    fill(RGB(0, 0, 255));
    EXPECT_EQ(At(350, 330), 0x001F);
    ShowWindow(h, SW_HIDE);
    fill(RGB(255, 0, 0));
    EXPECT_EQ(At(350, 330), before);
    ShowWindow(h, SW_SHOWNA);
    EXPECT_EQ(At(350, 330), 0xF800);
}

TEST_F(Screen, ShapedWindowShowsOnlyItsRegion) {
    HWND below = MakeFilled(u"Below", RECT{500, 0, 700, 200}, RGB(255, 255, 255));
    HWND shaped = MakeFilled(u"Shaped", RECT{500, 0, 700, 200}, RGB(255, 0, 0));
    mine_.push_back(below);
    mine_.push_back(shaped);
    HRGN a = CreateRectRgn(0, 0, 50, 50);
    HRGN b = CreateRectRgn(100, 100, 150, 150);
    CombineRgn(a, a, b, RGN_OR);
    DeleteObject(b);
    ASSERT_TRUE(SetWindowRgn(shaped, a, TRUE));
    EXPECT_EQ(At(510, 10), 0xF800);
    EXPECT_EQ(At(610, 110), 0xF800);
    EXPECT_EQ(At(570, 70), 0xFFFF);  // outside the region: the window below
}

}  // namespace

namespace {

TEST_F(Screen, WaitCursorIsDrawnWhileAProgramShowsIt) {
    auto differs = [&] {
        std::vector<std::uint16_t> composed, shown;
        EXPECT_TRUE(wce::wm::ReadScreen(false, &composed));
        EXPECT_TRUE(wce::wm::ReadScreen(true, &shown));
        return composed != shown;
    };
    EXPECT_FALSE(differs());
    // A missing resource module gives no wait cursor; the real one gives its frames.
    EXPECT_EQ(LoadAnimatedCursor(nullptr, 101, 10, 50), nullptr);
    std::filesystem::copy_file(HU_SPINRES, wce::DeviceRoot() + "/Spinres.dll",
                               std::filesystem::copy_options::overwrite_existing);
    HMODULE spinres = LoadLibraryW(u"\\Spinres.dll");
    ASSERT_NE(spinres, nullptr);
    EXPECT_EQ(LoadAnimatedCursor(spinres, 999, 10, 50), nullptr);  // no such resource
    HCURSOR wait = LoadAnimatedCursor(spinres, 101, 10, 50);
    ASSERT_NE(wait, nullptr);
    SetCursor(wait);
    EXPECT_EQ(GetCursor(), wait);
    EXPECT_TRUE(differs());
    EXPECT_EQ(SetCursor(nullptr), wait);  // NULL hides it
    EXPECT_FALSE(differs());
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    EXPECT_TRUE(differs());
    SetCursor(nullptr);
}

}  // namespace

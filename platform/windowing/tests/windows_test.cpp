// Windows of one program: classes, creation and destruction, window longs, timers and nested
// loops, painting, touch with capture, keys and hot keys, focus and activation, z-order.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/windowing/client.h"
#include "platform/windowing/dcex.h"
#include "platform/windowing/tests/support.h"
#include "tests/support/child.h"

using namespace wmtest;

namespace {

// A program that registers a hot key without a window (args: modifiers, key) and ends, normally or
// (args[2] == "kill") killed before it could say goodbye.
HU_CHILD(hotkey_owner) {
    UINT mods = static_cast<UINT>(std::stoul(args.at(0))), vk = static_cast<UINT>(std::stoul(args.at(1)));
    if (!RegisterHotKey(nullptr, 0x51, mods, vk)) return 10;
    if (args.size() > 2 && args[2] == "kill") ::raise(SIGKILL);
    return 0;
}

// A program behind (args: none) that focuses a child of its hidden window, as a resident program
// does at its start, counts the keys it is given and ends with that count on WM_CLOSE.
HU_CHILD(hidden_focus) {
    static int keys = 0;
    OnMessage(WM_KEYDOWN, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        ++keys;
        return 0;
    });
    OnMessage(WM_CLOSE, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        PostQuitMessage(keys);
        return 0;
    });
    RegisterRecorder(u"Behind");
    HWND frame = MakeWindow(u"Behind", u"Behind", WS_POPUP, RECT{0, 0, 10, 10});
    HWND inner = MakeWindow(u"Behind", u"Behind Inner", WS_CHILD | WS_VISIBLE, RECT{0, 0, 5, 5}, frame);
    if (!frame || !inner) return 100;
    SetFocus(inner);
    return RunLoop(wmtest::kWaitLimitMs);
}

class Windows : public ServerSuite {
protected:
    void SetUp() override {
        RegisterRecorder(u"Rec");
        RegisterRecorder(u"RecDbl", CS_DBLCLKS);
        ClearLog();
        ClearHandlers();
    }
    void TearDown() override {
        for (HWND h : made_) DestroyWindow(h);
        Pump(20);
    }
    HWND Make(const char16_t* title, DWORD style, RECT rc, HWND parent = nullptr, DWORD ex = 0, const char16_t* cls = u"Rec") {
        HWND h = MakeWindow(cls, title, style, rc, parent, ex);
        if (h && !parent) made_.push_back(h);
        return h;
    }
    std::vector<HWND> made_;
};

TEST_F(Windows, ClassesRegisterOnceAndUnknownClassesFail) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"VxND1234";
    wc.cbWndExtra = 32;
    wc.style = 11;
    EXPECT_NE(RegisterClassW(&wc), 0);
    EXPECT_EQ(RegisterClassW(&wc), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    WNDCLASSW out{};
    ASSERT_TRUE(GetClassInfoW(nullptr, u"vxnd1234", &out));
    EXPECT_EQ(out.cbWndExtra, 32);
    EXPECT_EQ(out.style, 11u);
    EXPECT_FALSE(GetClassInfoW(nullptr, u"Missing", &out));
    EXPECT_EQ(CreateWindowExW(0, u"Missing", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);

    // Extra window bytes are per window.
    HWND h = CreateWindowExW(0, u"VxND1234", u"x", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(SetWindowLongW(h, 28, 0x1234), 0);
    EXPECT_EQ(GetWindowLongW(h, 28), 0x1234);
    EXPECT_EQ(GetWindowLongW(h, 29), 0);  // past the end
    DestroyWindow(h);
}

// A visible window shows once WM_CREATE has made its controls, as the device shows it: nobody sees
// it (or taps it) without them. It gets WM_SHOWWINDOW then.
TEST_F(Windows, AVisibleWindowShowsOnceItsCreateHasRun) {
    bool listedDuringCreate = true, visibleDuringCreate = true;
    HWND control = nullptr;
    OnMessage(WM_CREATE, [&](HWND h, UINT, WPARAM, LPARAM l) -> LRESULT {
        if (reinterpret_cast<CREATESTRUCTW*>(l)->hwndParent) return 0;
        std::vector<wce::wm::WindowRecord> all;
        listedDuringCreate = false;
        if (wce::wm::ListWindows(&all))
            for (const auto& w : all)
                if (w.hwnd == static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(h)))
                    listedDuringCreate = (w.style & WS_VISIBLE) != 0;
        visibleDuringCreate = IsWindowVisible(h) != FALSE;
        control = MakeWindow(u"Rec", u"OK", WS_CHILD | WS_VISIBLE, RECT{10, 10, 60, 40}, h);
        return 0;
    });
    HWND top = Make(u"Built", WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 200});
    ASSERT_NE(top, nullptr);
    ASSERT_NE(control, nullptr);
    EXPECT_FALSE(listedDuringCreate) << "the server showed the window before its controls were made";
    EXPECT_FALSE(visibleDuringCreate);
    EXPECT_TRUE(IsWindowVisible(top));
    EXPECT_TRUE(IsWindowVisible(control));
    EXPECT_EQ(WindowFromPoint(POINT{20, 20}), control);
    EXPECT_TRUE(Has(WM_SHOWWINDOW, top));
    // A window made hidden stays hidden, and hears nothing of showing.
    ClearHandlers();
    ClearLog();
    HWND hidden = Make(u"Hidden", WS_POPUP, RECT{0, 0, 50, 50});
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_FALSE(Has(WM_SHOWWINDOW, hidden));
}

TEST_F(Windows, CreateSendsCreateStructAndDestroyReachesChildren) {
    std::u16string seenTitle;
    OnMessage(WM_CREATE, [&](HWND, UINT, WPARAM, LPARAM l) -> LRESULT {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
        if (!cs->hwndParent) seenTitle = cs->lpszName;
        return 0;
    });
    HWND top = Make(u"Top", WS_POPUP | WS_VISIBLE, RECT{10, 20, 210, 220});
    HWND child = MakeWindow(u"Rec", u"C", WS_CHILD | WS_VISIBLE, RECT{5, 6, 55, 56}, top);
    SetWindowLongW(child, GWL_ID, 1016);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(seenTitle, u"Top");
    RECT rc;
    GetWindowRect(child, &rc);
    EXPECT_EQ(rc.left, 15);
    EXPECT_EQ(rc.top, 26);
    EXPECT_EQ(GetDlgCtrlID(child), 1016);
    EXPECT_EQ(GetDlgItem(top, 1016), child);
    POINT pt{0, 0};
    ClientToScreen(child, &pt);
    EXPECT_EQ(pt.x, 15);
    // Moving the parent moves the child with it.
    MoveWindow(top, 100, 100, 200, 200, TRUE);
    GetWindowRect(child, &rc);
    EXPECT_EQ(rc.left, 105);
    EXPECT_TRUE(Has(WM_SIZE, top));

    EXPECT_TRUE(DestroyWindow(top));
    EXPECT_TRUE(Has(WM_DESTROY, top));
    EXPECT_TRUE(Has(WM_DESTROY, child));
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
    made_.clear();
}

TEST_F(Windows, UserDataAndSubclassedProcedure) {
    HWND h = Make(u"W", WS_POPUP, RECT{0, 0, 10, 10});
    EXPECT_EQ(SetWindowLongW(h, GWL_USERDATA, 77), 0);
    EXPECT_EQ(GetWindowLongW(h, GWL_USERDATA), 77);
    static WNDPROC old;
    old = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(h, GWLP_WNDPROC));
    WNDPROC sub = [](HWND hw, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_USER + 1) return 42;
        return CallWindowProcW(old, hw, m, w, l);
    };
    SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(sub));
    EXPECT_EQ(SendMessageW(h, WM_USER + 1, 0, 0), 42);
    SendMessageW(h, WM_USER + 2, 0, 0);
    EXPECT_TRUE(Has(WM_USER + 2, h));  // forwarded to the original procedure
    // The program's own window hears of its new title.
    EXPECT_TRUE(SetWindowTextW(h, u"Titled"));
    EXPECT_TRUE(Has(WM_SETTEXT, h));
    WCHAR text[16];
    EXPECT_EQ(GetWindowTextW(h, text, 16), 6);
    EXPECT_EQ(GetWindowTextLengthW(h), 6);
    SetWindowLongW(h, GWL_EXSTYLE, WS_EX_NOACTIVATE);
    EXPECT_EQ(GetWindowLongW(h, GWL_EXSTYLE), WS_EX_NOACTIVATE);
}

TEST_F(Windows, TimersKeepRunningInANestedModalLoop) {
    HWND h = Make(u"T", WS_POPUP, RECT{0, 0, 10, 10});
    ASSERT_EQ(SetTimer(h, 10, 20, nullptr), 10u);
    int nestedTimers = -1;
    OnMessage(WM_USER + 5, [&](HWND hw, UINT, WPARAM, LPARAM) -> LRESULT {
        // A modal loop inside a handler: the owner's timers keep coming.
        // Until three have come (a busy machine may take long; the limit is one no load reaches).
        int before = Count(WM_TIMER, hw);
        MSG m;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitLimitMs);
        while (std::chrono::steady_clock::now() < end && Count(WM_TIMER, hw) - before < 3) {
            if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
            else std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        nestedTimers = Count(WM_TIMER, hw) - before;
        return 0;
    });
    PostMessageW(h, WM_USER + 5, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return nestedTimers >= 0; }));
    EXPECT_GE(nestedTimers, 3);
    EXPECT_TRUE(KillTimer(h, 10));
    Pump(60);
    int n = Count(WM_TIMER, h);
    Pump(80);
    EXPECT_EQ(Count(WM_TIMER, h), n);
    EXPECT_FALSE(KillTimer(h, 10));
}

TEST_F(Windows, QuitEndsGetMessage) {
    PostQuitMessage(3);
    MSG m;
    EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 3u);
}

TEST_F(Windows, SendToAnotherThreadOfTheProgram) {
    std::atomic<HWND> other{nullptr};
    std::atomic<bool> stop{false};
    std::thread t([&] {
        HWND h = MakeWindow(u"Rec", u"Other", WS_POPUP, RECT{0, 0, 1, 1});
        other = h;
        while (!stop) {
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        DestroyWindow(h);
    });
    ASSERT_TRUE(WaitUntil([&] { return other.load() != nullptr; }));
    OnMessage(WM_USER + 9, [&](HWND hw, UINT, WPARAM, LPARAM) -> LRESULT {
        return GetWindowThreadProcessId(hw, nullptr) == GetCurrentThreadId() ? 11 : -1;
    });
    EXPECT_EQ(SendMessageW(other, WM_USER + 9, 0, 0), 11);  // handled on the window's own thread
    std::vector<std::uint8_t> bytes(5000, 0x5A);
    COPYDATASTRUCT cds{1, 5000, bytes.data()};
    OnMessage(WM_COPYDATA, [](HWND, UINT, WPARAM, LPARAM l) -> LRESULT {
        return reinterpret_cast<COPYDATASTRUCT*>(l)->cbData;
    });
    EXPECT_EQ(SendMessageW(other, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 5000);
    stop = true;
    t.join();
}

// The server knows a new window before its creating thread has entered it in its program's table;
// a message posted to it in between (as another program, or another thread of this one, may, having
// found it by its title) is kept and handled once the window is entered, not dropped, and what this
// program posts to it later arrives after it.
TEST_F(Windows, APostThatArrivesBeforeTheCreatorHasEnteredItsWindowIsKept) {
    static HWND early = nullptr;
    wce::wm::client::g_createAnsweredHookForTests = [](HWND h) {
        early = h;
        PostMessageW(h, WM_USER + 12, 34, 56);  // the window is not in this program's table yet
    };
    HWND h = Make(u"Early", WS_POPUP, RECT{0, 0, 10, 10});
    wce::wm::client::g_createAnsweredHookForTests = nullptr;
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(early, h);
    PostMessageW(h, WM_USER + 13, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Has(WM_USER + 13, h); }, 60000));
    std::vector<UINT> order;
    for (const auto& s : Log())
        if (s.hwnd == h && (s.msg == WM_USER + 12 || s.msg == WM_USER + 13)) order.push_back(s.msg);
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 12, WM_USER + 13}));
}

TEST_F(Windows, PaintingErasesAndClipsChildrenToTheirRectangles) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_PAINT) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            RECT big{-100, -100, 1000, 1000};
            HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
            FillRect(dc, &big, b);  // far larger than the child: clipped to it
            DeleteObject(b);
            EndPaint(h, &ps);
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    };
    wc.lpszClassName = u"BlueChild";
    RegisterClassW(&wc);
    WNDCLASSW red{};
    red.lpfnWndProc = DefWindowProcW;
    red.hbrBackground = CreateSolidBrush(RGB(255, 0, 0));
    red.lpszClassName = u"RedBack";
    RegisterClassW(&red);
    HWND top = CreateWindowExW(WS_EX_TOPMOST, u"RedBack", u"Paint", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
    made_.push_back(top);
    HWND child = CreateWindowExW(0, u"BlueChild", u"", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, top, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    UpdateWindow(top);
    Pump(50);
    std::vector<std::uint16_t> px;
    ASSERT_TRUE(wce::wm::ReadScreen(false, &px));
    EXPECT_EQ(px[5 * 800 + 5], 0xF800);    // the parent's background
    EXPECT_EQ(px[15 * 800 + 15], 0x001F);  // the child
    EXPECT_EQ(px[35 * 800 + 35], 0xF800);  // outside the child: not overdrawn

    // GetDC(NULL) reads the composed screen.
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetPixel(screen, 15, 15), RGB(0, 0, 255));
    ReleaseDC(nullptr, screen);
}

// A top-level window's DC covers the whole window as it is now; one that clips its child windows
// leaves them alone, and a shaped one draws only inside its region (what it drew while shaped
// shows once the region is gone: nothing outside it).
TEST_F(Windows, WindowDCCoversWhatTheWindowMayDrawOn) {
    auto fill = [](HWND h, COLORREF colour) {
        HDC dc = GetDC(h);
        ASSERT_NE(dc, nullptr);
        RECT all{-1000, -1000, 5000, 5000};
        HBRUSH b = CreateSolidBrush(colour);
        FillRect(dc, &all, b);
        DeleteObject(b);
        ReleaseDC(h, dc);
    };
    auto at = [](int x, int y) {
        std::vector<std::uint16_t> px;
        EXPECT_TRUE(wce::wm::ReadScreen(false, &px));
        return px.empty() ? 0xDEAD : px[static_cast<std::size_t>(y) * 800 + x];
    };
    HWND top = Make(u"Cover", WS_POPUP | WS_VISIBLE, RECT{500, 300, 600, 400}, nullptr, WS_EX_TOPMOST);
    fill(top, RGB(0, 255, 0));
    EXPECT_EQ(at(500, 300), 0x07E0);
    EXPECT_EQ(at(599, 399), 0x07E0);
    // Grown: the DC covers the new size.
    SetWindowPos(top, nullptr, 0, 0, 150, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    fill(top, RGB(0, 0, 255));
    EXPECT_EQ(at(649, 399), 0x001F);

    // Clipping its children: the child's part of the surface is left as it was.
    HWND clips = Make(u"Clips", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, RECT{500, 300, 600, 400}, nullptr, WS_EX_TOPMOST);
    fill(clips, RGB(255, 0, 0));
    HWND child = Make(u"", WS_CHILD | WS_VISIBLE, RECT{10, 10, 30, 30}, clips);
    ASSERT_NE(child, nullptr);
    fill(clips, RGB(0, 255, 0));
    EXPECT_EQ(at(505, 305), 0x07E0);
    EXPECT_EQ(at(520, 320), 0xF800);
    // The child hidden: its place is drawn on; moved and shown again: its new place is left alone.
    ShowWindow(child, SW_HIDE);
    fill(clips, RGB(0, 0, 255));
    EXPECT_EQ(at(520, 320), 0x001F);
    SetWindowPos(child, nullptr, 60, 60, 20, 20, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(child, SW_SHOWNA);
    fill(clips, RGB(255, 255, 0));
    EXPECT_EQ(at(520, 320), 0xFFE0);
    EXPECT_EQ(at(565, 365), 0x001F);

    // A DC limited to a region draws inside it only.
    {
        HRGN part = CreateRectRgn(0, 0, 20, 20);
        HRGN second = CreateRectRgn(80, 0, 100, 20);
        CombineRgn(part, part, second, RGN_OR);
        DeleteObject(second);
        HDC dc = GetDCEx(clips, part, DCX_INTERSECTRGN);
        DeleteObject(part);  // the DC keeps its own limits
        ASSERT_NE(dc, nullptr);
        RECT all{0, 0, 100, 100};
        HBRUSH b = CreateSolidBrush(RGB(255, 0, 255));
        FillRect(dc, &all, b);
        DeleteObject(b);
        ReleaseDC(clips, dc);
        EXPECT_EQ(at(505, 305), 0xF81F);
        EXPECT_EQ(at(595, 305), 0xF81F);
        EXPECT_EQ(at(550, 305), 0xFFE0);
        EXPECT_EQ(at(505, 350), 0xFFE0);
    }

    // Shaped, then the region taken away.
    HWND shaped = Make(u"Shaped", WS_POPUP | WS_VISIBLE, RECT{500, 300, 600, 400}, nullptr, WS_EX_TOPMOST);
    fill(shaped, RGB(255, 0, 0));
    ASSERT_TRUE(SetWindowRgn(shaped, CreateRectRgn(0, 0, 50, 50), TRUE));
    fill(shaped, RGB(255, 255, 0));
    EXPECT_EQ(at(510, 310), 0xFFE0);
    ASSERT_TRUE(SetWindowRgn(shaped, nullptr, TRUE));
    EXPECT_EQ(at(510, 310), 0xFFE0);
    EXPECT_EQ(at(570, 370), 0xF800);  // drawn before the region, not while it was there
    fill(shaped, RGB(0, 0, 255));
    EXPECT_EQ(at(570, 370), 0x001F);
}

// A window inside a hidden child window draws nothing, even with a DC of its own; shown, it paints.
TEST_F(Windows, HiddenChildWindowsDrawNothing) {
    WNDCLASSW red{};
    red.lpfnWndProc = DefWindowProcW;
    red.hbrBackground = CreateSolidBrush(RGB(255, 0, 0));
    red.lpszClassName = u"RedBack2";
    RegisterClassW(&red);
    WNDCLASSW green{};
    green.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_PAINT) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            RECT all{0, 0, 100, 100};
            HBRUSH b = CreateSolidBrush(RGB(0, 255, 0));
            FillRect(dc, &all, b);
            DeleteObject(b);
            EndPaint(h, &ps);
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    };
    green.lpszClassName = u"GreenChild";
    RegisterClassW(&green);
    HWND top = CreateWindowExW(WS_EX_TOPMOST, u"RedBack2", u"Hidden", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                               nullptr, nullptr, nullptr);
    made_.push_back(top);
    HWND panel = CreateWindowExW(0, u"GreenChild", u"", WS_CHILD, 10, 10, 50, 50, top, nullptr, nullptr, nullptr);
    HWND inner = CreateWindowExW(0, u"GreenChild", u"", WS_CHILD | WS_VISIBLE, 5, 5, 20, 20, panel, nullptr, nullptr,
                                 nullptr);
    ASSERT_NE(inner, nullptr);
    UpdateWindow(top);
    Pump(50);
    HDC dc = GetDC(inner);
    RECT all{0, 0, 20, 20};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &all, blue);
    ReleaseDC(inner, dc);
    Pump(50);
    std::vector<std::uint16_t> px;
    ASSERT_TRUE(wce::wm::ReadScreen(false, &px));
    EXPECT_EQ(px[20 * 800 + 20], 0xF800);  // still the parent's red
    ShowWindow(panel, SW_SHOW);
    Pump(100);
    ASSERT_TRUE(wce::wm::ReadScreen(false, &px));
    EXPECT_EQ(px[12 * 800 + 12], 0x07E0);  // the panel paints once shown
    dc = GetDC(inner);
    FillRect(dc, &all, blue);
    ReleaseDC(inner, dc);
    DeleteObject(blue);
    Pump(50);
    ASSERT_TRUE(wce::wm::ReadScreen(false, &px));
    EXPECT_EQ(px[20 * 800 + 20], 0x001F);
}

// A destroyed child leaves nothing behind: its parent paints what it covered.
TEST_F(Windows, DestroyedChildIsPaintedOver) {
    WNDCLASSW red{};
    red.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_PAINT) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            RECT all{0, 0, 100, 100};
            HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
            FillRect(dc, &all, b);
            DeleteObject(b);
            EndPaint(h, &ps);
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    };
    red.lpszClassName = u"RedPainter";
    RegisterClassW(&red);
    WNDCLASSW blue{};
    blue.lpfnWndProc = DefWindowProcW;
    blue.hbrBackground = CreateSolidBrush(RGB(0, 0, 255));
    blue.lpszClassName = u"BlueBack";
    RegisterClassW(&blue);
    HWND top = CreateWindowExW(WS_EX_TOPMOST, u"RedPainter", u"Uncover", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                               100, 100, nullptr, nullptr, nullptr, nullptr);
    made_.push_back(top);
    HWND child = CreateWindowExW(0, u"BlueBack", u"", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, top, nullptr, nullptr,
                                 nullptr);
    UpdateWindow(top);
    Pump(80);
    std::vector<std::uint16_t> px;
    ASSERT_TRUE(wce::wm::ReadScreen(false, &px));
    ASSERT_EQ(px[20 * 800 + 20], 0x001F);
    DestroyWindow(child);
    Pump(100);
    ASSERT_TRUE(wce::wm::ReadScreen(false, &px));
    EXPECT_EQ(px[20 * 800 + 20], 0xF800);
}

TEST_F(Windows, TouchGoesToTheWindowUnderThePointOrTheCapture) {
    HWND a = Make(u"A", WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 200}, nullptr, WS_EX_TOPMOST);
    HWND b = Make(u"B", WS_POPUP | WS_VISIBLE, RECT{300, 0, 500, 200}, nullptr, WS_EX_TOPMOST);
    HWND btn = MakeWindow(u"Rec", u"", WS_CHILD | WS_VISIBLE, RECT{50, 50, 100, 100}, a);
    Pump(20);
    ClearLog();
    using wce::wm::InjectInput;
    using K = wce::wm::InjectKind;
    ASSERT_TRUE(InjectInput(K::TouchDown, 60, 70, 0));
    ASSERT_TRUE(PumpUntil([&] { return Has(WM_LBUTTONDOWN, btn); }));
    auto down = Log();
    for (auto& s : down)
        if (s.msg == WM_LBUTTONDOWN) {
            EXPECT_EQ(LOWORD(s.lp), 10);  // client coordinates of the child
            EXPECT_EQ(HIWORD(s.lp), 20);
        }
    SetCapture(btn);
    EXPECT_EQ(GetCapture(), btn);
    InjectInput(K::TouchMove, 350, 50, 0);
    InjectInput(K::TouchUp, 350, 50, 0);
    ASSERT_TRUE(PumpUntil([&] { return Has(WM_LBUTTONUP, btn); }));
    EXPECT_FALSE(Has(WM_MOUSEMOVE, b));
    EXPECT_FALSE(Has(WM_LBUTTONUP, b));
    for (auto& s : Log()) {
        if (s.msg == WM_LBUTTONUP) {
            EXPECT_EQ(static_cast<SHORT>(LOWORD(s.lp)), 300);
        }
    }
    ReleaseCapture();
    InjectInput(K::TouchDown, 350, 50, 0);
    InjectInput(K::TouchUp, 350, 50, 0);
    EXPECT_TRUE(PumpUntil([&] { return Has(WM_LBUTTONUP, b); }));
    EXPECT_EQ(GetForegroundWindow(), b);  // a tap activates
}

// A modal box opened while the owner holds the capture (from its touch handler) must get the
// touches: disabling the owner (or the parent of the capturing child) ends the capture.
TEST_F(Windows, DisablingTheCapturingWindowEndsTheCapture) {
    HWND owner = Make(u"Owner", WS_POPUP | WS_VISIBLE, RECT{0, 0, 800, 480}, nullptr, WS_EX_TOPMOST);
    HWND child = MakeWindow(u"Rec", u"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 100}, owner);
    HWND box = Make(u"Box", WS_POPUP | WS_VISIBLE, RECT{200, 100, 600, 400}, nullptr, WS_EX_TOPMOST);
    using wce::wm::InjectInput;
    using K = wce::wm::InjectKind;
    for (HWND holder : {owner, child}) {
        SCOPED_TRACE(holder == owner ? "the owner" : "its child");
        EnableWindow(owner, TRUE);
        SetCapture(holder);
        ASSERT_EQ(GetCapture(), holder);
        EnableWindow(owner, FALSE);
        EXPECT_EQ(GetCapture(), nullptr);
        ASSERT_TRUE(PumpUntil([&] { return Has(WM_CAPTURECHANGED, holder); }));
        ClearLog();
        InjectInput(K::TouchDown, 400, 300, 0);
        InjectInput(K::TouchUp, 400, 300, 0);
        EXPECT_TRUE(PumpUntil([&] { return Has(WM_LBUTTONUP, box); }));
    }
    // Disabling a window that holds no capture leaves another's alone.
    EnableWindow(owner, TRUE);
    SetCapture(box);
    EnableWindow(owner, FALSE);
    EXPECT_EQ(GetCapture(), box);
    ReleaseCapture();
    EnableWindow(owner, TRUE);
}

TEST_F(Windows, DoubleClicksOnlyWhereTheClassAsks) {
    HWND plain = Make(u"P", WS_POPUP | WS_VISIBLE, RECT{0, 300, 100, 400}, nullptr, WS_EX_TOPMOST);
    HWND dbl = Make(u"D", WS_POPUP | WS_VISIBLE, RECT{200, 300, 300, 400}, nullptr, WS_EX_TOPMOST, u"RecDbl");
    using K = wce::wm::InjectKind;
    for (int x : {50, 250})
        for (int i = 0; i < 2; ++i) {
            wce::wm::InjectInput(K::TouchDown, x, 350, 0);
            wce::wm::InjectInput(K::TouchUp, x, 350, 0);
        }
    ASSERT_TRUE(PumpUntil([&] { return Count(WM_LBUTTONUP, plain) == 2 && Count(WM_LBUTTONUP, dbl) == 2; }));
    EXPECT_EQ(Count(WM_LBUTTONDOWN, plain), 2);
    EXPECT_EQ(Count(WM_LBUTTONDBLCLK, plain), 0);
    EXPECT_EQ(Count(WM_LBUTTONDOWN, dbl), 1);
    EXPECT_EQ(Count(WM_LBUTTONDBLCLK, dbl), 1);
}

TEST_F(Windows, KeysGoToTheFocusAndHotKeysFireOnRelease) {
    HWND frame = Make(u"Frame", WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
    HWND edit = MakeWindow(u"Rec", u"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, frame);
    ASSERT_TRUE(SetForegroundWindow(frame));
    SetFocus(edit);
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_TRUE(Has(WM_SETFOCUS, edit));
    ATOM atom = GlobalAddAtomW(u"TARVO_HOT_KEY");
    ASSERT_NE(atom, 0);
    EXPECT_EQ(GlobalAddAtomW(u"TARVO_HOT_KEY"), atom);
    ASSERT_TRUE(RegisterHotKey(frame, atom, MOD_KEYUP, 0xC0));
    EXPECT_FALSE(RegisterHotKey(frame, atom + 1, MOD_KEYUP, 0xC0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
    ASSERT_TRUE(RegisterHotKey(frame, 77, 0, 0x8C));
    ClearLog();

    keybd_event(0xC0, 0, 0, 0);
    Pump(50);
    EXPECT_FALSE(Has(WM_HOTKEY));  // not on the press
    keybd_event(0xC0, 0, KEYEVENTF_KEYUP, 0);
    ASSERT_TRUE(PumpUntil([&] { return Has(WM_HOTKEY, frame); }));
    for (auto& s : Log())
        if (s.msg == WM_HOTKEY) {
            EXPECT_EQ(s.wp, atom);
            EXPECT_EQ(LOWORD(s.lp), MOD_KEYUP);
            EXPECT_EQ(HIWORD(s.lp), 0xC0);
        }
    EXPECT_FALSE(Has(WM_KEYDOWN));  // the hot key's key reaches no window
    wce::wm::InjectInput(wce::wm::InjectKind::KeyDown, 0, 0, 0x8C);  // a plain hot key fires on the press
    ASSERT_TRUE(PumpUntil([&] { return Count(WM_HOTKEY, frame) == 2; }));
    wce::wm::InjectInput(wce::wm::InjectKind::KeyUp, 0, 0, 0x8C);

    // Other keys go to the focus window, with the repeat bit on a held key.
    wce::wm::InjectInput(wce::wm::InjectKind::KeyDown, 0, 0, VK_LEFT);
    wce::wm::InjectInput(wce::wm::InjectKind::KeyDown, 0, 0, VK_LEFT);
    wce::wm::InjectInput(wce::wm::InjectKind::KeyUp, 0, 0, VK_LEFT);
    ASSERT_TRUE(PumpUntil([&] { return Has(WM_KEYUP, edit); }));
    std::vector<LPARAM> downs;
    for (auto& s : Log())
        if (s.msg == WM_KEYDOWN && s.hwnd == edit) downs.push_back(s.lp);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0] & 0x40000000, 0);
    EXPECT_NE(downs[1] & 0x40000000, 0);

    EXPECT_TRUE(UnregisterHotKey(frame, atom));
    EXPECT_FALSE(UnregisterHotKey(frame, atom));
    EXPECT_TRUE(UnregisterHotKey(frame, 77));
    EXPECT_EQ(GlobalDeleteAtom(atom), 0);
    EXPECT_EQ(GlobalDeleteAtom(atom), 0);
    EXPECT_EQ(GlobalFindAtomW(u"TARVO_HOT_KEY"), 0);
}

// A key pressed while the program is still busy with the tap before it (the tap focuses another
// control) reaches the control the tap focused, as the program takes the key; a key the program
// posts itself keeps the window it names.
TEST_F(Windows, AKeyGoesToTheFocusAsTheProgramTakesIt) {
    HWND frame = Make(u"Frame", WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
    HWND button = MakeWindow(u"Rec", u"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, frame);
    HWND list = MakeWindow(u"Rec", u"", WS_CHILD | WS_VISIBLE, RECT{20, 0, 30, 10}, frame);
    ASSERT_TRUE(SetForegroundWindow(frame));
    SetFocus(button);
    ClearLog();
    wce::wm::InjectInput(wce::wm::InjectKind::KeyDown, 0, 0, VK_RETURN);
    wce::wm::InjectInput(wce::wm::InjectKind::KeyUp, 0, 0, VK_RETURN);
    PostMessageW(button, WM_KEYDOWN, VK_SPACE, 0);
    // Both edges of the key are in the queue, routed while the button had the focus.
    MSG m;
    ASSERT_TRUE(WaitUntil([&] { return PeekMessageW(&m, nullptr, WM_KEYUP, WM_KEYUP, PM_NOREMOVE) != FALSE; }));
    SetFocus(list);  // as the tap's handling does before the program takes the key
    ASSERT_TRUE(PumpUntil([&] { return Has(WM_KEYUP, list) || Has(WM_KEYUP, button); }));
    int onButton = 0, onList = 0;
    for (auto& s : Log()) {
        if (s.msg != WM_KEYDOWN && s.msg != WM_KEYUP) continue;
        if (s.wp == VK_RETURN) (s.hwnd == list ? onList : onButton) += 1;
        if (s.wp == VK_SPACE) EXPECT_EQ(s.hwnd, button) << "a post of the program's own changed its window";
    }
    EXPECT_EQ(onList, 2);
    EXPECT_EQ(onButton, 0);
}

// A program behind that focuses a window of its own (hidden, as the resident programs run) keeps
// that focus for itself: the keys still go to the program in front, to the control it focused.
TEST_F(Windows, KeysStayWithTheProgramInFrontWhenOneBehindTakesTheFocus) {
    HWND front = Make(u"Front", WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
    HWND edit = MakeWindow(u"Rec", u"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, front);
    ASSERT_TRUE(SetForegroundWindow(front));
    SetFocus(edit);
    ASSERT_EQ(GetFocus(), edit);
    hu::ChildProcess behind = hu::StartChild("hidden_focus");
    auto focusBehind = [] {
        WCHAR title[32] = {};
        HWND f = GetFocus();
        return f && GetWindowTextW(f, title, 32) && std::u16string(title) == u"Behind Inner";
    };
    if (!WaitUntil(focusBehind)) behind.Kill();
    ASSERT_TRUE(focusBehind()) << "the program behind did not take the focus";
    EXPECT_EQ(GetForegroundWindow(), front);
    ClearLog();
    for (UINT vk : {static_cast<UINT>(VK_RIGHT), 0xAEu}) {
        wce::wm::InjectInput(wce::wm::InjectKind::KeyDown, 0, 0, vk);
        wce::wm::InjectInput(wce::wm::InjectKind::KeyUp, 0, 0, vk);
    }
    ASSERT_TRUE(PumpUntil([&] { return Count(WM_KEYUP, edit) == 2; }));
    EXPECT_EQ(Count(WM_KEYDOWN, edit), 2);
    EXPECT_EQ(Count(WM_KEYDOWN, front), 0);
    PostMessageW(FindWindowW(nullptr, u"Behind"), WM_CLOSE, 0, 0);
    EXPECT_EQ(behind.Wait(), 0) << "keys went to the program behind";
}

TEST_F(Windows, HotKeysGoWithTheProgramThatRegisteredThem) {
    HWND frame = Make(u"Frame", WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
    // A key registered without a window by a program that ended, or was killed, is free again.
    struct Row {
        const char* how;
        UINT mods, vk;
        int exit;
    } rows[] = {{"ended", MOD_KEYUP, 0xC0, 0}, {"killed", 0, 0xC1, 128 + SIGKILL}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.how);
        std::vector<std::string> args{std::to_string(r.mods), std::to_string(r.vk)};
        if (r.exit) args.push_back("kill");
        EXPECT_EQ(hu::StartChild("hotkey_owner", args).Wait(), r.exit);
        EXPECT_TRUE(PumpUntil([&] {
            if (!RegisterHotKey(frame, 0x60 + static_cast<int>(r.vk), r.mods, r.vk)) return false;
            return true;
        }, 60000)) << GetLastError();
        EXPECT_TRUE(UnregisterHotKey(frame, 0x60 + static_cast<int>(r.vk)));
    }
    // A key matches whatever edge it fires on: two registrations that differ only in MOD_KEYUP
    // are the same key, in either order.
    ASSERT_TRUE(RegisterHotKey(frame, 1, 0, 0x86));
    EXPECT_FALSE(RegisterHotKey(frame, 2, MOD_KEYUP, 0x86));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
    ASSERT_TRUE(RegisterHotKey(frame, 3, MOD_KEYUP, 0x87));
    EXPECT_FALSE(RegisterHotKey(frame, 4, 0, 0x87));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
    // Another modifier is another key.
    EXPECT_TRUE(RegisterHotKey(frame, 5, MOD_SHIFT, 0x86));
    for (int id : {1, 3, 5}) EXPECT_TRUE(UnregisterHotKey(frame, id));
}

TEST_F(Windows, ActivationAndNoActivateWindows) {
    HWND one = Make(u"One", WS_POPUP | WS_VISIBLE, RECT{0, 0, 10, 10});
    HWND two = Make(u"Two", WS_POPUP | WS_VISIBLE, RECT{0, 0, 10, 10});
    ASSERT_TRUE(SetForegroundWindow(one));
    ClearLog();
    ASSERT_TRUE(SetForegroundWindow(two));
    EXPECT_EQ(GetForegroundWindow(), two);
    bool lost = false, gained = false;
    for (auto& s : Log()) {
        if (s.msg == WM_ACTIVATE && s.hwnd == one && LOWORD(s.wp) == WA_INACTIVE) lost = reinterpret_cast<HWND>(s.lp) == two;
        if (s.msg == WM_ACTIVATE && s.hwnd == two && LOWORD(s.wp) == WA_ACTIVE) gained = reinterpret_cast<HWND>(s.lp) == one;
    }
    EXPECT_TRUE(lost);
    EXPECT_TRUE(gained);
    EXPECT_EQ(GetFocus(), two);  // the default procedure focuses the activated window

    HWND panel = Make(u"Panel", WS_POPUP | WS_VISIBLE, RECT{500, 400, 600, 450}, nullptr, WS_EX_NOACTIVATE | WS_EX_TOPMOST);
    EXPECT_FALSE(SetForegroundWindow(panel));
    EXPECT_EQ(SetFocus(panel), nullptr);
    EXPECT_EQ(GetFocus(), two);
    wce::wm::InjectInput(wce::wm::InjectKind::TouchDown, 550, 420, 0);
    wce::wm::InjectInput(wce::wm::InjectKind::TouchUp, 550, 420, 0);
    ASSERT_TRUE(PumpUntil([&] { return Has(WM_LBUTTONUP, panel); }));
    EXPECT_EQ(GetForegroundWindow(), two);  // tapping it does not take the focus away

    // hwnd|1 raises the owner's last active pop-up.
    HWND popup = MakeWindow(u"Rec", u"Popup", WS_POPUP | WS_VISIBLE, RECT{0, 0, 5, 5}, one);
    ASSERT_TRUE(SetForegroundWindow(popup));
    ASSERT_TRUE(SetForegroundWindow(two));
    ASSERT_TRUE(SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(one) | 1)));
    EXPECT_EQ(GetForegroundWindow(), popup);
    DestroyWindow(popup);
}

// An owner under a modal box (disabled) and its children do not take the focus from the box, as a
// player's timer asking for its screen window would; enabled again, they do.
TEST_F(Windows, DisabledWindowsAndTheirChildrenTakeNoFocus) {
    HWND frame = Make(u"Frame", WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
    HWND child = MakeWindow(u"Rec", u"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, frame);
    HWND box = MakeWindow(u"Rec", u"Box", WS_POPUP | WS_VISIBLE, RECT{20, 20, 60, 60}, frame);
    ASSERT_TRUE(SetForegroundWindow(box));
    EnableWindow(frame, FALSE);
    ASSERT_EQ(GetFocus(), box);
    for (HWND target : {frame, child}) {
        EXPECT_EQ(SetFocus(target), nullptr);
        EXPECT_EQ(GetFocus(), box);
    }
    EnableWindow(frame, TRUE);
    DestroyWindow(box);
    SetForegroundWindow(frame);
    SetFocus(child);
    EXPECT_EQ(GetFocus(), child);
}

TEST_F(Windows, ZOrderDecidesWindowFromPoint) {
    HWND low = Make(u"Low", WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 300});
    HWND high = Make(u"High", WS_POPUP | WS_VISIBLE, RECT{100, 100, 400, 400});
    POINT p{150, 150};
    EXPECT_EQ(WindowFromPoint(p), high);
    SetWindowPos(low, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(WindowFromPoint(p), low);
    SetWindowPos(high, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(WindowFromPoint(p), high);
    SetWindowPos(low, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(WindowFromPoint(p), high);  // a topmost window stays above
    SetWindowPos(high, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW);
    EXPECT_EQ(WindowFromPoint(p), low);
    EXPECT_FALSE(IsWindowVisible(high));
    SetWindowPos(high, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    EXPECT_TRUE(IsWindowVisible(high));
    SetWindowPos(high, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(WindowFromPoint(p), low);
    // A shaped window lets the points outside its region through.
    HRGN rgn = CreateRectRgn(0, 0, 10, 10);
    EXPECT_TRUE(SetWindowRgn(low, rgn, TRUE));
    EXPECT_EQ(WindowFromPoint(p), high);
    EXPECT_EQ(WindowFromPoint(POINT{5, 5}), low);
}

// A pop-up owned by a topmost window (its dialog) comes above it, also when it is not topmost itself.
TEST_F(Windows, OwnedPopUpOfATopmostWindowIsAboveIt) {
    HWND frame = Make(u"Frame", WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 400});
    SetWindowPos(frame, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    HWND dialog = Make(u"Dialog", WS_POPUP | WS_VISIBLE, RECT{50, 50, 300, 300}, frame);
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), frame);
    EXPECT_EQ(WindowFromPoint(POINT{100, 100}), dialog);
    SetWindowPos(dialog, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(WindowFromPoint(POINT{100, 100}), dialog);  // never below its owner
    EXPECT_EQ(WindowFromPoint(POINT{350, 350}), frame);
}

TEST_F(Windows, MessageFilterRangesIncludeBothEnds) {
    HWND h = Make(u"Filtered", WS_POPUP, RECT{0, 0, 5, 5});
    constexpr UINT U = WM_USER;
    struct Row {
        const char* what;
        UINT min, max;
        std::vector<UINT> posted, taken;  // taken: in order, by the filtered calls
    } rows[] = {
        {"a range", U + 10, U + 20, {U + 9, U + 10, U + 15, U + 20, U + 21}, {U + 10, U + 15, U + 20}},
        {"one message", U + 5, U + 5, {U + 4, U + 5, U + 6}, {U + 5}},
        {"the key range", WM_KEYFIRST, WM_KEYLAST, {0xFF, WM_KEYDOWN, WM_KEYLAST, WM_MOUSEMOVE}, {WM_KEYDOWN, WM_KEYLAST}},
        {"no filter", 0, 0, {U + 1, U + 2}, {U + 1, U + 2}},
    };
    for (const Row& r : rows) {
        for (bool useGet : {false, true}) {
            SCOPED_TRACE(std::string(r.what) + (useGet ? " (GetMessage)" : " (PeekMessage)"));
            MSG m;
            while (PeekMessageW(&m, h, 0, 0, PM_REMOVE)) {
            }
            for (UINT msg : r.posted) ASSERT_TRUE(PostMessageW(h, msg, 0, 0));
            std::vector<UINT> taken;
            if (useGet) {
                // GetMessage would wait for ever for what the filter misses: only when one is there.
                while (PeekMessageW(&m, h, r.min, r.max, PM_NOREMOVE) && GetMessageW(&m, h, r.min, r.max))
                    taken.push_back(m.message);
            } else {
                while (PeekMessageW(&m, h, r.min, r.max, PM_REMOVE)) taken.push_back(m.message);
            }
            EXPECT_EQ(taken, r.taken);
            // What the filter left is still there, in order.
            std::vector<UINT> left;
            while (PeekMessageW(&m, h, 0, 0, PM_REMOVE)) left.push_back(m.message);
            std::vector<UINT> expectLeft;
            for (UINT msg : r.posted)
                if (std::find(r.taken.begin(), r.taken.end(), msg) == r.taken.end()) expectLeft.push_back(msg);
            EXPECT_EQ(left, expectLeft);
        }
    }
}

}  // namespace

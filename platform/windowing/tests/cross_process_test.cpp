// Windows and messages between programs: finding, posting, sending both ways at once, time-outs,
// broadcasts, WM_COPYDATA with the sender known from its connection, and a program killed in the
// middle of a send.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <thread>

#include "platform/core/utf.h"
#include "platform/windowing/tests/support.h"
#include "tests/support/child.h"

using namespace wmtest;

namespace {

constexpr UINT kMsgValue = WM_USER + 925;    // returns 1949
constexpr UINT kMsgPingBack = WM_USER + 926; // the handler sends kMsgValue to the window in wParam
constexpr UINT kMsgHang = WM_USER + 927;     // the handler sleeps lParam ms
constexpr UINT kMsgReport = WM_USER + 928;   // child -> parent: wParam = what, lParam = value
constexpr UINT kMsgBroadcast = WM_APP + 100;

std::vector<std::uint8_t> Pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>((i * 131 + 7) ^ (i >> 8));
    return v;
}

// A second program: a visible and a hidden top-level window, a child window, and handlers for
// the test's messages. It reports what it got to the parent's window "Parent".
HU_CHILD(peer) {
    OnMessage(kMsgValue, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1949; });
    OnMessage(kMsgPingBack, [](HWND, UINT, WPARAM w, LPARAM) -> LRESULT {
        return SendMessageW(reinterpret_cast<HWND>(w), kMsgValue, 0, 0) + 1;
    });
    OnMessage(kMsgHang, [](HWND, UINT, WPARAM, LPARAM l) -> LRESULT {
        std::this_thread::sleep_for(std::chrono::milliseconds(l));
        return 7;
    });
    static HWND main, hidden, child;
    OnMessage(kMsgBroadcast, [](HWND h, UINT, WPARAM, LPARAM) -> LRESULT {
        int which = h == main ? 1 : h == hidden ? 2 : h == child ? 4 : 8;
        PostMessageW(FindWindowW(nullptr, u"Parent"), kMsgReport, 100, which);
        return 0;
    });
    OnMessage(WM_COPYDATA, [](HWND, UINT, WPARAM, LPARAM l) -> LRESULT {
        auto* cds = reinterpret_cast<COPYDATASTRUCT*>(l);
        auto expect = Pattern(cds->cbData);
        bool same = cds->dwData == 201092 && (cds->cbData == 0 || std::memcmp(cds->lpData, expect.data(), cds->cbData) == 0);
        // The sender is the program behind the connection, whatever wParam says.
        DWORD senderPid = 0;
        GetWindowThreadProcessId(FindWindowW(nullptr, u"Parent"), &senderPid);
        bool senderOk = wce::GetMessageSenderProcessId() == senderPid && senderPid != GetCurrentProcessId();
        return same && senderOk ? static_cast<LRESULT>(cds->cbData) : -1;
    });
    OnMessage(WM_CLOSE, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        PostQuitMessage(0);
        return 0;
    });
    // Handlers first, the window the parent waits for last.
    RegisterRecorder(u"PeerClass");
    hidden = MakeWindow(u"PeerClass", u"Peer Hidden", WS_POPUP, RECT{0, 0, 10, 10});
    main = MakeWindow(u"PeerClass", u"Peer Start", WS_POPUP | WS_VISIBLE, RECT{100, 100, 300, 300});
    child = MakeWindow(u"PeerClass", u"Peer Child", WS_CHILD | WS_VISIBLE, RECT{0, 0, 50, 50}, main);
    if (!main || !hidden || !child) return 1;
    SetWindowTextW(main, u"Peer Main");
    return RunLoop();
}

// A program that puts a child window of its own into the window "Clip Host" of the test, then tells
// it (the post comes after the server's word about the child, on the same connection).
HU_CHILD(foreign_child) {
    HWND host = FindWindowW(nullptr, u"Clip Host");
    if (!host) return 1;
    RegisterRecorder(u"ForeignChildClass");
    HWND child = MakeWindow(u"ForeignChildClass", u"", WS_CHILD | WS_VISIBLE, RECT{10, 10, 30, 30}, host);
    if (!child) return 1;
    PostMessageW(host, kMsgReport, 300, 1);
    return RunLoop();
}

class CrossProcess : public ServerSuite {
protected:
    void SetUp() override {
        RegisterRecorder(u"ParentClass");
        ClearLog();
        ClearHandlers();
        parent_ = MakeWindow(u"ParentClass", u"Parent", WS_POPUP, RECT{0, 0, 50, 50});
        ASSERT_NE(parent_, nullptr);
        peer_ = hu::StartChild("peer");
        peerMain_ = WaitWindow(u"Peer Main");
        ASSERT_NE(peerMain_, nullptr);
    }
    void TearDown() override {
        if (peer_.pid > 0) {
            PostMessageW(peerMain_, WM_CLOSE, 0, 0);
            int rc = -1;
            std::thread t([&] { rc = peer_.Wait(); });
            if (!WaitUntil([&] { return rc != -1; }, 5000)) peer_.Kill();
            t.join();
        }
        DestroyWindow(parent_);
    }
    HWND parent_ = nullptr;
    HWND peerMain_ = nullptr;
    hu::ChildProcess peer_;
};

TEST_F(CrossProcess, FindsWindowsOfAnotherProgramByTitleAndClass) {
    EXPECT_EQ(FindWindowW(nullptr, u"PEER MAIN"), peerMain_);  // titles compare case-insensitively
    EXPECT_EQ(FindWindowW(u"PeerClass", u"Peer Main"), peerMain_);
    HWND hidden = FindWindowW(u"PeerClass", u"Peer Hidden");
    ASSERT_NE(hidden, nullptr);  // hidden windows are found
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_EQ(FindWindowW(nullptr, u"Peer Child"), nullptr);  // children are not top-level windows
    EXPECT_EQ(FindWindowW(u"NoSuchClass", nullptr), nullptr);

    WCHAR text[260];
    EXPECT_EQ(GetWindowTextW(peerMain_, text, 260), 9);
    EXPECT_EQ(std::u16string(text), u"Peer Main");
    EXPECT_EQ(GetWindowTextW(peerMain_, text, 5), 4);  // cut to the buffer, terminated
    EXPECT_EQ(std::u16string(text), u"Peer");
    EXPECT_EQ(GetClassNameW(peerMain_, text, 260), 9);
    DWORD pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(peerMain_, &pid), 0u);
    EXPECT_EQ(pid, static_cast<DWORD>(peer_.pid));
    EXPECT_LT(reinterpret_cast<std::uintptr_t>(peerMain_), 0x100000000ull);

    RECT rc;
    ASSERT_TRUE(GetWindowRect(peerMain_, &rc));
    EXPECT_EQ(rc.left, 100);
    EXPECT_EQ(rc.bottom, 300);
    HWND child = GetWindow(peerMain_, GW_CHILD);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), peerMain_);
    EXPECT_TRUE(SetWindowTextW(peerMain_, u"Renamed"));
    EXPECT_EQ(FindWindowW(nullptr, u"renamed"), peerMain_);
}

TEST_F(CrossProcess, SendReturnsTheHandlersResultAndPostArrives) {
    EXPECT_EQ(SendMessageW(peerMain_, kMsgValue, 0, 0), 1949);
    // The peer posts back (a broadcast handler reports to "Parent").
    EXPECT_TRUE(PostMessageW(peerMain_, kMsgBroadcast, 0, 0));
    EXPECT_TRUE(PumpUntil([] { return Has(kMsgReport); }));
    EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(0x7FFF0000), WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(CrossProcess, PostFailsForWindowsThatDoNotExist) {
    // Posts to other programs are one-way; the owner of a window is asked once, at the first post,
    // so a handle nobody has fails as one of this program's destroyed windows does.
    HWND mineGone = MakeWindow(u"ParentClass", u"", WS_POPUP, RECT{0, 0, 1, 1});
    ASSERT_TRUE(DestroyWindow(mineGone));
    auto h = [](std::uintptr_t v) { return reinterpret_cast<HWND>(v); };
    struct Row {
        const char* what;
        HWND to;
        BOOL result;
    } rows[] = {
        {"beyond any handle", h(0x7FFF0000), FALSE},
        {"not a handle's step", h(0x00010001), FALSE},
        {"below the first handle", h(0x100), FALSE},
        {"wider than 32 bits", h(0x100010000ull), FALSE},
        {"this program's destroyed window", mineGone, FALSE},
        {"this program's window", parent_, TRUE},
        {"another program's window", peerMain_, TRUE},
        {"a well-formed handle nobody has", h(0x3FFE0000), FALSE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SetLastError(0);
        EXPECT_EQ(PostMessageW(r.to, WM_USER + 1, 0, 0), r.result);
        if (!r.result) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
        }
    }
}

TEST_F(CrossProcess, AnotherProgramsWindowIsNotDestroyedFromHere) {
    // Refused with ERROR_ACCESS_DENIED, and the call returns (it once waited for ever on its own
    // lock while asking the server whether the window exists).
    std::atomic<int> done{0};
    DWORD error = 0;
    BOOL destroyed = TRUE, updated = FALSE;
    std::thread caller([&] {
        destroyed = DestroyWindow(peerMain_);
        error = GetLastError();
        updated = UpdateWindow(peerMain_);
        done = 1;
    });
    if (!WaitUntil([&] { return done.load() == 1; }, 60000)) {
        // It holds this program's window lock: nothing more can run here.
        std::fprintf(stderr, "DestroyWindow of another program's window did not return\n");
        std::fflush(nullptr);
        std::_Exit(1);
    }
    caller.join();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(updated);
    EXPECT_TRUE(IsWindow(peerMain_));
    EXPECT_FALSE(DestroyWindow(reinterpret_cast<HWND>(0x3FFE0000)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(CrossProcess, SendsBothWaysAtOnceDoNotDeadlock) {
    // The peer's handler sends back to us while we wait in our own send.
    EXPECT_EQ(SendMessageW(peerMain_, kMsgPingBack, reinterpret_cast<WPARAM>(parent_), 0), 0 + 1);
    OnMessage(kMsgValue, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 5; });
    EXPECT_EQ(SendMessageW(peerMain_, kMsgPingBack, reinterpret_cast<WPARAM>(parent_), 0), 6);
    EXPECT_EQ(Count(kMsgValue, parent_), 2);

    // Several threads at once, each with its own window, each pinged back during its send.
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            HWND mine = MakeWindow(u"ParentClass", u"", WS_POPUP, RECT{0, 0, 1, 1});
            if (SendMessageW(peerMain_, kMsgPingBack, reinterpret_cast<WPARAM>(mine), i) == 6) ++good;
            DestroyWindow(mine);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(good.load(), 4);
}

TEST_F(CrossProcess, SendMessageTimeoutReturnsOnTimeOut) {
    DWORD_PTR result = 99;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendMessageTimeout(peerMain_, kMsgHang, 0, 1500, SMTO_NORMAL, 200, &result), 0);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    EXPECT_LT(took, std::chrono::milliseconds(1200));
    // Once the peer is free again, a send with time to spare succeeds.
    EXPECT_NE(SendMessageTimeout(peerMain_, kMsgHang, 0, 0, SMTO_NORMAL, 5000, &result), 0);
    EXPECT_EQ(result, 7u);
}

TEST_F(CrossProcess, BroadcastReachesEveryTopLevelWindowAndNoChild) {
    HWND second = MakeWindow(u"ParentClass", u"Parent Two", WS_POPUP, RECT{0, 0, 5, 5});
    HWND myChild = MakeWindow(u"ParentClass", u"", WS_CHILD | WS_VISIBLE, RECT{0, 0, 5, 5}, second);
    ASSERT_TRUE(PostMessageW(HWND_BROADCAST, kMsgBroadcast, 1259, -1));
    ASSERT_TRUE(PumpUntil([&] {
        int mask = 0;
        for (auto& s : Log())
            if (s.msg == kMsgReport && s.wp == 100) mask |= static_cast<int>(s.lp);
        return mask == 3 && Has(kMsgBroadcast, parent_) && Has(kMsgBroadcast, second);
    }));
    Pump(100);
    int mask = 0;
    for (auto& s : Log())
        if (s.msg == kMsgReport && s.wp == 100) mask |= static_cast<int>(s.lp);
    EXPECT_EQ(mask, 3);  // the peer's shown and hidden windows, never its child
    EXPECT_FALSE(Has(kMsgBroadcast, myChild));
    for (auto& s : Log())
        if (s.msg == kMsgBroadcast) {
            EXPECT_EQ(s.wp, 1259u);
            EXPECT_EQ(s.lp, -1);  // signed values survive
        }
    DestroyWindow(second);
}

TEST_F(CrossProcess, CopyDataArrivesByteForByteWithTheSenderFromItsConnection) {
    for (std::size_t size : {std::size_t{0}, std::size_t{136}, std::size_t{100000}, std::size_t{1000000}}) {
        auto data = Pattern(size);
        COPYDATASTRUCT cds{201092, static_cast<DWORD>(size), data.data()};
        EXPECT_EQ(SendMessageW(peerMain_, WM_COPYDATA, reinterpret_cast<WPARAM>(parent_), reinterpret_cast<LPARAM>(&cds)),
                  static_cast<LRESULT>(size))
            << size;
    }
    // wParam is what the caller passes (the navigation link sends 201000 both ways, another program's
    // window is no different): the receiver learns the sender from the connection.
    auto data = Pattern(16);
    COPYDATASTRUCT cds{201092, 16, data.data()};
    for (WPARAM wp : {WPARAM{201000}, reinterpret_cast<WPARAM>(peerMain_), WPARAM{0}})
        EXPECT_EQ(SendMessageW(peerMain_, WM_COPYDATA, wp, reinterpret_cast<LPARAM>(&cds)), 16) << wp;
}

TEST_F(CrossProcess, KilledProgramLosesItsWindowsAndAPendingSendFails) {
    HWND hidden = FindWindowW(nullptr, u"Peer Hidden");
    ASSERT_NE(hidden, nullptr);
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::kill(peer_.pid, SIGKILL);
    });
    auto start = std::chrono::steady_clock::now();
    LRESULT r = SendMessageW(peerMain_, kMsgHang, 0, 60000);
    auto took = std::chrono::steady_clock::now() - start;
    killer.join();
    peer_.Wait();
    peer_.pid = -1;
    EXPECT_EQ(r, 0);
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(peerMain_) && !IsWindow(hidden); }));
    EXPECT_EQ(FindWindowW(nullptr, u"Peer Main"), nullptr);
    // A send to a window that is gone fails at once.
    EXPECT_EQ(SendMessageW(peerMain_, kMsgValue, 0, 0), 0);
}

}  // namespace

// A window that clips its children leaves another program's child window alone too, though it
// works out the parts of its own children itself.
TEST_F(CrossProcess, ChildWindowOfAnotherProgramIsClippedOut) {
    HWND host = MakeWindow(u"ParentClass", u"Clip Host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                           RECT{500, 300, 600, 400});
    ASSERT_NE(host, nullptr);
    SetWindowPos(host, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    auto fill = [&](COLORREF colour) {
        HDC dc = GetDC(host);
        ASSERT_NE(dc, nullptr);
        RECT all{0, 0, 100, 100};
        HBRUSH b = CreateSolidBrush(colour);
        FillRect(dc, &all, b);
        DeleteObject(b);
        ReleaseDC(host, dc);
    };
    auto at = [](int x, int y) {
        std::vector<std::uint16_t> px;
        EXPECT_TRUE(wce::wm::ReadScreen(false, &px));
        return px.empty() ? 0xDEAD : px[static_cast<std::size_t>(y) * 800 + x];
    };
    fill(RGB(255, 0, 0));
    hu::ChildProcess other = hu::StartChild("foreign_child");
    const bool told = PumpUntil([&] { return Has(kMsgReport, host); });
    fill(RGB(0, 255, 0));
    EXPECT_TRUE(told);
    EXPECT_EQ(at(505, 305), 0x07E0);
    EXPECT_EQ(at(520, 320), 0xF800);  // the other program's child keeps its pixels
    other.Kill();
    other.Wait();
    DestroyWindow(host);
}

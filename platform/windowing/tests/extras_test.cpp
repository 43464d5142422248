// Direct sends between programs (sender identity, a destroyed window, a second window of the same
// thread), accelerators, icons, the dialog procedure, SetParent, key state, and overlay frames.
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/core/process.h"
#include "platform/windowing/overlay.h"
#include "platform/windowing/tests/support.h"
#include "tests/support/child.h"

using namespace wmtest;

namespace {

constexpr UINT kWhoSent = WM_USER + 40;  // returns the sender's process id as the receiver sees it
constexpr UINT kMakeSecond = WM_USER + 41;
constexpr UINT kDropFirst = WM_USER + 42;

HU_CHILD(direct_peer) {
    RegisterRecorder(u"Rec");
    OnMessage(kWhoSent, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return wce::GetMessageSenderProcessId(); });
    static HWND first;
    OnMessage(kMakeSecond, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        return reinterpret_cast<LRESULT>(MakeWindow(u"Rec", u"Direct Second", WS_POPUP, RECT{0, 0, 5, 5}));
    });
    OnMessage(kDropFirst, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        PostMessageW(first, WM_CLOSE, 0, 0);  // destroyed by the default procedure after this send
        return 1;
    });
    OnMessage(WM_DESTROY, [](HWND h, UINT, WPARAM, LPARAM) -> LRESULT {
        if (h == first) PostQuitMessage(0);
        return 0;
    });
    first = MakeWindow(u"Rec", u"Direct Peer", WS_POPUP, RECT{0, 0, 5, 5});
    return first ? RunLoop() : 1;
}

HU_CHILD(overlay_intruder) {
    std::vector<std::uint16_t> px(16 * 16, 0xFFFF);
    SetLastError(0);
    bool shown = wce::wm::SetOverlayFrame(px.data(), 16, 16, 32);
    return !shown && GetLastError() == ERROR_ACCESS_DENIED ? 0 : 1;
}

class Extras : public ServerSuite {
protected:
    void SetUp() override {
        RegisterRecorder(u"Rec");
        ClearLog();
        ClearHandlers();
    }
};

TEST_F(Extras, DirectSendsKeepTheServersChecks) {
    auto child = hu::StartChild("direct_peer");
    HWND peer = WaitWindow(u"Direct Peer");
    ASSERT_NE(peer, nullptr);
    // The receiver learns the sender's process id from the server, as for sends through it.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(SendMessageW(peer, kWhoSent, 0, 0), static_cast<LRESULT>(GetCurrentProcessId()));
    // A second window of the same thread is reached over the same channel.
    HWND second = reinterpret_cast<HWND>(SendMessageW(peer, kMakeSecond, 0, 0));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(SendMessageW(second, kWhoSent, 0, 0), static_cast<LRESULT>(GetCurrentProcessId()));
    // A window that is gone fails the send, though its thread still serves the channel.
    EXPECT_EQ(SendMessageW(peer, kDropFirst, 0, 0), 1);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(peer); }));
    SetLastError(0);
    DWORD_PTR result = 99;
    EXPECT_EQ(SendMessageTimeout(peer, kWhoSent, 0, 0, 0, 60000, &result), 0);  // the peer answers; no load reaches the limit
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(child.Wait(), 0);
    // The program ended: its other window went with it and a send to it fails at once.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SendMessageTimeout(second, kWhoSent, 0, 0, 0, 5000, &result), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(Extras, AcceleratorsTranslateRegisteredKeys) {
    HWND w = MakeWindow(u"Rec", u"Accel", WS_POPUP, RECT{0, 0, 10, 10});
    const ACCEL table[] = {{FVIRTKEY, VK_RETURN, 500}, {FVIRTKEY | FCONTROL, 'S', 501}, {0, u'q', 502}};
    ASSERT_TRUE(wce::RegisterAccelerators(nullptr, 128, table, 3));
    EXPECT_FALSE(wce::RegisterAccelerators(nullptr, 129, table, 0));
    HACCEL acc = LoadAcceleratorsW(reinterpret_cast<HINSTANCE>(0x1234), MAKEINTRESOURCEW(128));
    ASSERT_NE(acc, nullptr);
    EXPECT_EQ(LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(77)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    struct Case {
        UINT message;
        WPARAM key;
        int taken;
        WORD cmd;
    };
    const Case cases[] = {
        {WM_KEYDOWN, VK_RETURN, 1, 500},
        {WM_KEYUP, VK_RETURN, 0, 0},     // only key downs
        {WM_KEYDOWN, 'S', 0, 0},         // needs Ctrl
        {WM_CHAR, u'q', 1, 502},
        {WM_KEYDOWN, 'Q', 0, 0},         // a character entry is not a key
    };
    for (const Case& c : cases) {
        ClearLog();
        MSG m{w, c.message, c.key, 0, 0, {}};
        EXPECT_EQ(TranslateAcceleratorW(w, acc, &m), c.taken) << c.message << " " << c.key;
        auto log = Log();
        bool got = false;
        for (auto& s : log) got = got || (s.msg == WM_COMMAND && LOWORD(s.wp) == c.cmd && (s.wp >> 16) == 1);
        EXPECT_EQ(got, c.taken == 1);
    }
    EXPECT_EQ(TranslateAcceleratorW(w, nullptr, nullptr), 0);
    DestroyWindow(w);
}

TEST_F(Extras, IconsDialogsAndReparenting) {
    HWND w = MakeWindow(u"Rec", u"Iconic", WS_POPUP, RECT{10, 10, 110, 110});
    HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(101));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(SendMessageW(w, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_EQ(SendMessageW(w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon)), 0);
    EXPECT_EQ(SendMessageW(w, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(icon));
    EXPECT_EQ(SendMessageW(w, WM_GETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(icon));

    // The dialog procedure: TRUE for WM_INITDIALOG, WM_CLOSE becomes IDCANCEL, text as usual.
    EXPECT_EQ(DefDlgProcW(w, WM_INITDIALOG, 0, 0), TRUE);
    ClearLog();
    DefDlgProcW(w, WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Has(WM_COMMAND, w); }));
    EXPECT_TRUE(IsWindow(w));
    EXPECT_EQ(LOWORD(Log().back().wp), IDCANCEL);
    EXPECT_TRUE(DefDlgProcW(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"Dialog")));
    EXPECT_EQ(FindWindowW(nullptr, u"Dialog"), w);

    // SetParent keeps the place relative to the parent and moves the window in the tree.
    HWND a = MakeWindow(u"Rec", u"A", WS_POPUP, RECT{100, 100, 300, 300});
    HWND b = MakeWindow(u"Rec", u"B", WS_POPUP, RECT{400, 50, 600, 250});
    HWND c = MakeWindow(u"Rec", u"", WS_CHILD | WS_VISIBLE, RECT{10, 20, 30, 40}, a);
    RECT rc;
    GetWindowRect(c, &rc);
    EXPECT_EQ(rc.left, 110);
    EXPECT_EQ(SetParent(c, b), a);
    EXPECT_EQ(GetParent(c), b);
    EXPECT_TRUE(IsChild(b, c));
    EXPECT_FALSE(IsChild(a, c));
    GetWindowRect(c, &rc);
    EXPECT_EQ(rc.left, 410);
    EXPECT_EQ(rc.top, 70);
    EXPECT_EQ(SetParent(b, c), nullptr);  // never under its own descendant
    EXPECT_EQ(GetParent(b), nullptr);
    DestroyWindow(b);
    EXPECT_FALSE(IsWindow(c));
    DestroyWindow(a);
    DestroyWindow(w);
}

TEST_F(Extras, KeyStateFollowsTheInputPath) {
    HWND w = MakeWindow(u"Rec", u"Keys", WS_POPUP | WS_VISIBLE, RECT{0, 0, 50, 50});
    SetForegroundWindow(w);
    SetFocus(w);
    Pump(50);
    keybd_event(VK_SHIFT, 0, 0, 0);
    EXPECT_LT(GetAsyncKeyState(VK_SHIFT), 0);
    ASSERT_TRUE(PumpUntil([&] { return Has(WM_KEYDOWN, w); }));
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
    ASSERT_TRUE(PumpUntil([&] { return Has(WM_KEYUP, w); }));
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    DestroyWindow(w);
}

TEST_F(Extras, OverlayFramesOnlyFromTheOverlaysOwner) {
    std::vector<std::uint16_t> px(40 * 24 + 8, 0x07E0);
    SetLastError(0);
    EXPECT_FALSE(wce::wm::SetOverlayFrame(px.data(), 40, 24, 80));  // nobody enabled the overlay
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(wce::wm::SetOverlayFrame(px.data(), 0, 24, 80));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ASSERT_TRUE(wce::wm::SetOverlayPlane(true, RECT{0, 0, 400, 240}, 0x0000));  // black screen = key
    auto at = [](int x, int y) {
        std::vector<std::uint16_t> s;
        EXPECT_TRUE(wce::wm::ReadScreen(true, &s));
        return s.empty() ? 0xDEAD : s[static_cast<std::size_t>(y) * 800 + x];
    };
    // Frames of two sizes and a padded stride, each shown in turn.
    ASSERT_TRUE(wce::wm::SetOverlayFrame(px.data(), 40, 24, 80));
    EXPECT_EQ(at(200, 100), 0x07E0);
    std::vector<std::uint16_t> blue(20 * 10 * 2, 0x001F);
    ASSERT_TRUE(wce::wm::SetOverlayFrame(blue.data(), 20, 10, 80));
    EXPECT_EQ(at(200, 100), 0x001F);
    EXPECT_EQ(at(600, 100), 0x0000);  // outside the overlay
    EXPECT_EQ(hu::StartChild("overlay_intruder").Wait(), 0);
    EXPECT_EQ(at(200, 100), 0x001F);
    ASSERT_TRUE(wce::wm::SetOverlayFrame(px.data(), 40, 24, 80));
    EXPECT_EQ(at(10, 10), 0x07E0);
    // Switched off, the program keeps no copy of its frames (a resident player closed holds none);
    // switched on again, its next frame shows.
    auto copies = [] {
        std::ifstream maps("/proc/self/maps");
        int n = 0;
        for (std::string line; std::getline(maps, line);) n += line.find("memfd:wce-overlay-frame") != std::string::npos;
        return n;
    };
    EXPECT_GT(copies(), 0);
    ASSERT_TRUE(wce::wm::SetOverlayPlane(false, RECT{0, 0, 400, 240}, 0));
    EXPECT_EQ(copies(), 0);
    EXPECT_EQ(at(200, 100), 0x0000);
    ASSERT_TRUE(wce::wm::SetOverlayPlane(true, RECT{0, 0, 400, 240}, 0x0000));
    ASSERT_TRUE(wce::wm::SetOverlayFrame(blue.data(), 20, 10, 80));
    EXPECT_EQ(at(200, 100), 0x001F);
    wce::wm::SetOverlayPlane(false, RECT{0, 0, 0, 0}, 0);
}

// The touch calibration the settings' screen page calls by number: nothing to calibrate, TRUE.
TEST(TouchCalibration, CoreEntryPoint877AnswersTrue) {
    HMODULE core = LoadLibraryW(u"coredll.dll");
    ASSERT_NE(core, nullptr);
    auto calibrate = reinterpret_cast<BOOL (*)()>(GetProcAddressW(core, reinterpret_cast<LPCWSTR>(877)));
    ASSERT_NE(calibrate, nullptr);
    EXPECT_TRUE(calibrate());
    FreeLibrary(core);
}

}  // namespace

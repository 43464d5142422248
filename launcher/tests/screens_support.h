// Shared pieces of the launcher's screen tests: the default skin drawn into the test's device root,
// a launcher frame whose start-up is left out (only the screens' own parts run), a message pump
// that pre-translates as the program's loop does, and reading the composed screen.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/ui/UiConfig.h"
#include "launcher/LauncherApp.h"
#include "launcher/LauncherFrame.h"
#include "platform/afx/afxwin.h"
#include "platform/core/clock.h"
#include "platform/core/devroot.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "skin/canvas.h"
#include "skin/catalogue.h"
#include "skin/draw.h"

namespace screens {

// Draws the catalogued images under the given device folders (case-folded prefixes) into the
// test's device root; skip lists device paths to leave out.
inline void InstallSkin(const std::vector<std::string>& folders, const std::vector<std::string>& skip = {}) {
    skin::SetFontFile(SKIN_FONT);
    std::vector<skin::Entry> list;
    std::string err;
    ASSERT_TRUE(skin::LoadCatalogue(SKIN_CATALOGUE, &list, &err)) << err;
    for (const auto& e : list) {
        const std::string fold = skin::Fold(e.path);
        bool wanted = false;
        for (const auto& f : folders) wanted |= fold.rfind(skin::Fold(f), 0) == 0;
        for (const auto& s : skip) wanted &= fold != skin::Fold(s);
        if (!wanted) continue;
        const std::string host = skin::HostPath(wce::DeviceRoot(), e.path);
        std::filesystem::create_directories(std::filesystem::path(host).parent_path());
        ASSERT_TRUE(skin::WritePng(skin::Draw(e), host)) << host;
    }
}

inline void InstallLauncherSkin() { InstallSkin({"\\ResidentFlash\\Launcher\\", "\\ResidentFlash\\Common\\"}); }

// The launcher frame with its own start-up, input and timers left out: tests call the screens'
// parts (InitHomeScreen, ShowNotice, the member windows) on it directly.
class TestFrame : public CLauncherFrame {
public:
    TestFrame() {
        ::InitializeCriticalSection(&m_csStartup);
        InitMessageTexts();
    }
    ~TestFrame() override {
        ReleaseObjects();  // ends the animation thread; harmless when the home screen was not built
        if (m_hWnd) DestroyWindow();
    }
    // The frame window over the whole screen, shown.
    bool Open() {
        if (!Create(nullptr, u"Launcher", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 480), nullptr, nullptr, 0, nullptr))
            return false;
        ShowWindow(SW_SHOW);
        return true;
    }
    // A member of the test, not made with new: nothing deletes it when its window goes.
    void PostNcDestroy() override {}
    int OnCreate(LPCREATESTRUCT cs) { return CFrameWnd::OnCreate(cs); }
    void OnClose() { DestroyWindow(); }
    void OnTimer(UINT_PTR) {}
    void OnActivate(UINT, CWnd*, BOOL) {}
    void OnLButtonDown(UINT, CPoint) {}
    void OnLButtonUp(UINT, CPoint) {}
    void OnMouseMove(UINT, CPoint) {}
    void OnKeyDown(UINT, UINT, UINT) {}
    void OnKeyUp(UINT, UINT, UINT) {}
    // The program's own messages it gets (WM_USER and above), in order.
    struct Got {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Got> got;
    int Count(UINT message, WPARAM wParam) const {
        int n = 0;
        for (const Got& g : got) n += g.message == message && g.wParam == wParam;
        return n;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message >= WM_USER) got.push_back({message, wParam, lParam});
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestFrame, CLauncherFrame)
    ON_WM_CREATE()
    ON_WM_CLOSE()
    ON_WM_TIMER()
    ON_WM_ACTIVATE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_KEYDOWN()
    ON_WM_KEYUP()
END_MESSAGE_MAP()

// Dispatches messages as the program's loop does (pre-translation first) until pred() holds or ms
// pass.
template <class Pred>
bool PumpWithin(Pred pred, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        MSG m;
        bool any = false;
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            if (m.message == WM_QUIT) continue;
            if (!AfxPreTranslateMessage(&m)) {
                ::TranslateMessage(&m);
                ::DispatchMessageW(&m);
            }
        }
        if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
// Pumps until pred() holds; the limit (a minute at least) only ends a wait for what never comes.
template <class Pred>
bool Pump(Pred pred, int timeoutMs = 60000) {
    return PumpWithin(pred, std::max(timeoutMs, 60000));
}
// Pumps for ms.
inline void PumpFor(int ms) { PumpWithin([] { return false; }, ms); }

// A timer of this thread started beside a window's timer of the same length, to time the window by:
// both come due together, so on a loaded machine the window's timer runs late exactly as this one
// does, and a window that keeps to its time acts within a pass of the message loop of this one.
// Fired() is the tick of its first run (0 before); OnFire runs then.
class TimerBeside {
public:
    explicit TimerBeside(UINT ms, std::function<void()> onFire = nullptr) : onFire_(std::move(onFire)) {
        id_ = ::SetTimer(nullptr, 0, ms, Proc);
        Running()[id_] = this;
    }
    ~TimerBeside() {
        ::KillTimer(nullptr, id_);
        Running().erase(id_);
    }
    TimerBeside(const TimerBeside&) = delete;
    TimerBeside& operator=(const TimerBeside&) = delete;
    DWORD Fired() const { return fired_; }
    // Pumps until it has run; returns its tick.
    DWORD WaitFired() const {
        Pump([&] { return fired_ != 0; });
        return fired_;
    }

private:
    static std::map<UINT_PTR, TimerBeside*>& Running() {
        static std::map<UINT_PTR, TimerBeside*> running;
        return running;
    }
    static void CALLBACK Proc(HWND, UINT, UINT_PTR id, DWORD) {
        auto it = Running().find(id);
        if (it == Running().end() || it->second->fired_) return;
        TimerBeside& t = *it->second;
        t.fired_ = std::max<DWORD>(::GetTickCount(), 1);
        if (t.onFire_) t.onFire_();
    }
    std::function<void()> onFire_;
    UINT_PTR id_ = 0;
    DWORD fired_ = 0;
};

// The composed screen, RGB565.
inline std::vector<std::uint16_t> Screen() {
    std::vector<std::uint16_t> px;
    if (!wce::wm::ReadScreen(false, &px) || px.size() < 800 * 480) px.assign(800 * 480, 0);
    return px;
}
inline std::uint16_t At(const std::vector<std::uint16_t>& px, int x, int y) { return px[y * 800 + x]; }
inline constexpr std::uint16_t Rgb565(int r, int g, int b) {
    return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
// A pixel of a 16-bpp surface (bottom-up rows).
inline std::uint16_t SurfaceAt(const CEDC& s, int x, int y) {
    const auto* bits = static_cast<const std::uint8_t*>(s.GetBits());
    const int pitch = ((s.Width() * 16 + 31) / 32) * 4;
    return *reinterpret_cast<const std::uint16_t*>(bits + static_cast<std::ptrdiff_t>(s.Height() - 1 - y) * pitch + x * 2);
}
// Pixels of a row span that differ from a colour (text drawn over a plain fill).
inline int CountNot(const std::vector<std::uint16_t>& px, int x0, int x1, int y, std::uint16_t colour) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += At(px, x, y) != colour;
    return n;
}
inline int CountNotIn(const std::vector<std::uint16_t>& px, RECT rc, std::uint16_t colour) {
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y) n += CountNot(px, rc.left, rc.right, y, colour);
    return n;
}

// Writes the screen as a PNG into $HU_SCREENSHOT_DIR when that is set (to look at).
inline void SaveScreenshot(const std::string& name) {
    const char* dir = std::getenv("HU_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    std::string error;
    EXPECT_TRUE(wce::wm::Screenshot(std::string(dir) + "/" + name + ".png", &error)) << error;
}

inline void Tap(int x, int y) {
    wce::wm::InjectInput(wce::wm::InjectKind::TouchDown, x, y, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    wce::wm::InjectInput(wce::wm::InjectKind::TouchUp, x, y, 0);
}
inline void Key(UINT vk) {
    wce::wm::InjectInput(wce::wm::InjectKind::KeyDown, 0, 0, vk);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    wce::wm::InjectInput(wce::wm::InjectKind::KeyUp, 0, 0, vk);
}

// The launcher's suite: a window server, its resources and library options, and its skin.
class Suite : public wmtest::ServerSuite {
public:
    static void SetUpTestSuite() {
        wmtest::ServerSuite::SetUpTestSuite();
        RegisterLauncherResources();
        InitLauncherUiOptions();
        InstallLauncherSkin();
    }
};

}  // namespace screens

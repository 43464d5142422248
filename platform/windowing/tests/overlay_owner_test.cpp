// The overlay plane between two programs: only its owner feeds it or switches it off; enabling it
// takes it over. A player letting go of the plane after the camera viewer took it must not blank
// the camera.
#include <thread>

#include "platform/windowing/control.h"
#include "platform/windowing/overlay.h"
#include "platform/windowing/tests/support.h"
#include "tests/support/child.h"

using namespace wmtest;

namespace {

constexpr UINT kMsgLetGo = WM_USER + 410;  // the camera switches the plane off; returns what it got
constexpr RECT kDest{0, 0, 400, 240};
constexpr std::uint16_t kKey = 0xF81F;
constexpr std::uint16_t kGreen = 0x07E0, kBlue = 0x001F;

bool Feed(std::uint16_t colour) {
    std::vector<std::uint16_t> px(32 * 18, colour);
    return wce::wm::SetOverlayFrame(px.data(), 32, 18, 64);
}

// The camera viewer: takes the plane over and shows blue, then waits for the test's requests.
HU_CHILD(camera) {
    if (!wce::wm::SetOverlayPlane(true, kDest, kKey) || !Feed(kBlue)) return 1;
    OnMessage(kMsgLetGo, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        return wce::wm::SetOverlayPlane(false, kDest, kKey) ? 1 : 0;
    });
    OnMessage(WM_CLOSE, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        PostQuitMessage(0);
        return 0;
    });
    RegisterRecorder(u"CameraClass");
    if (!MakeWindow(u"CameraClass", u"Camera", WS_POPUP, RECT{0, 0, 1, 1})) return 1;
    return RunLoop();
}

LRESULT CALLBACK KeyProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc;
        GetClientRect(h, &rc);
        HBRUSH b = CreateSolidBrush(0xF800F8);  // the players' colour key
        FillRect(dc, &rc, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

class OverlayOwner : public ServerSuite {
protected:
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = KeyProc;
        wc.lpszClassName = u"KeyFill";
        RegisterClassW(&wc);
        // The player's window: the key colour where the video shows.
        player_ = CreateWindowExW(0, u"KeyFill", u"Player", WS_POPUP, kDest.left, kDest.top, kDest.right - kDest.left,
                                  kDest.bottom - kDest.top, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(player_, nullptr);
        ShowWindow(player_, SW_SHOW);
        UpdateWindow(player_);
        ASSERT_TRUE(WaitUntil([&] { return Shown() == kKey; }));
    }
    void TearDown() override {
        if (camera_.pid > 0) {
            PostMessageW(FindWindowW(nullptr, u"Camera"), WM_CLOSE, 0, 0);
            int rc = -1;
            std::thread t([&] { rc = camera_.Wait(); });
            if (!WaitUntil([&] { return rc != -1; }, 5000)) camera_.Kill();
            t.join();
        }
        DestroyWindow(player_);
        wce::wm::SetOverlayPlane(false, kDest, kKey);
    }
    // What the screen shows in the middle of the overlay.
    static std::uint16_t Shown() {
        std::vector<std::uint16_t> px;
        EXPECT_TRUE(wce::wm::ReadScreen(true, &px));
        return px.empty() ? 0xDEAD : px[120 * 800 + 200];
    }
    HWND player_ = nullptr;
    hu::ChildProcess camera_;
};

TEST_F(OverlayOwner, OnlyTheOwnerLetsGoAndEnablingTakesOver) {
    // The player owns the plane and shows its video.
    ASSERT_TRUE(wce::wm::SetOverlayPlane(true, kDest, kKey));
    ASSERT_TRUE(Feed(kGreen));
    EXPECT_EQ(Shown(), kGreen);

    // The camera viewer takes it over, as enabling always did.
    camera_ = hu::StartChild("camera");
    HWND camera = WaitWindow(u"Camera");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(Shown(), kBlue);

    // The player lets go late: refused, the camera keeps the plane and its picture.
    SetLastError(0);
    EXPECT_FALSE(wce::wm::SetOverlayPlane(false, kDest, kKey));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Shown(), kBlue);
    SetLastError(0);
    EXPECT_FALSE(Feed(kGreen));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(wce::wm::SetOverlayPlane(false, RECT{0, 0, 800, 480}, 0));  // nor moves it while off
    EXPECT_EQ(Shown(), kBlue);

    // The owner lets go: the plane is off, the key colour shows again.
    EXPECT_EQ(SendMessageW(camera, kMsgLetGo, 0, 0), 1);
    EXPECT_EQ(Shown(), kKey);
    EXPECT_FALSE(Feed(kGreen));  // nobody owns it now
    EXPECT_TRUE(wce::wm::SetOverlayPlane(false, kDest, kKey));  // switching off a free plane is harmless

    // And the player takes it back.
    ASSERT_TRUE(wce::wm::SetOverlayPlane(true, kDest, kKey));
    EXPECT_EQ(Shown(), 0x0000);  // a new owner starts black
    ASSERT_TRUE(Feed(kGreen));
    EXPECT_EQ(Shown(), kGreen);
}

TEST_F(OverlayOwner, ThePlaneGoesWithItsOwnersProgram) {
    camera_ = hu::StartChild("camera");
    ASSERT_NE(WaitWindow(u"Camera"), nullptr);
    ASSERT_TRUE(WaitUntil([] { return Shown() == kBlue; }));
    // The camera viewer dies while it shows its picture: the key colour shows again, not black.
    camera_.Kill();
    camera_.Wait();
    camera_ = hu::ChildProcess{};
    EXPECT_TRUE(WaitUntil([] { return Shown() == kKey; }));
    EXPECT_FALSE(Feed(kGreen));  // nobody owns it now
}

}  // namespace

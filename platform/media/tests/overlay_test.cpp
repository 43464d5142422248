// The overlay video path as the screen shows it (the composed screen with the overlay plane): a
// solid-colour video shows its colour where the window holds the key, the aspect fit lands where the
// video player paints the key, the plane follows the window and its parent, and hiding, destroying
// and closing give the plane back.
#include <cstdlib>

#include "platform/media/aspect.h"
#include "platform/media/player.h"
#include "platform/media/tests/media_support.h"
#include "platform/windowing/control.h"
#include "platform/windowing/overlay.h"

using namespace mediatest;

namespace {

// A solid colour (0xRRGGBB) for the given size, 1.2 s.
std::u16string Solid(const char* name, const char* size, const char* colour) {
    return Make(std::string("Video/") + name, std::string("-f lavfi -i color=c=") + colour + ":size=" + size +
                                                  ":rate=25:duration=1.2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p");
}

std::uint16_t At(int x, int y) {
    std::vector<std::uint16_t> s;
    EXPECT_TRUE(wce::wm::ReadScreen(true, &s));
    return s.size() == 800u * 480u ? s[static_cast<std::size_t>(y) * 800 + x] : 0;
}

// True when an RGB565 pixel is within a few steps of 0xRRGGBB.
bool Near(std::uint16_t p, std::uint32_t rgb) {
    int r = (p >> 11) << 3, g = ((p >> 5) & 0x3F) << 2, b = (p & 0x1F) << 3;
    return std::abs(r - static_cast<int>(rgb >> 16 & 0xFF)) <= 24 && std::abs(g - static_cast<int>(rgb >> 8 & 0xFF)) <= 24 &&
           std::abs(b - static_cast<int>(rgb & 0xFF)) <= 24;
}

constexpr std::uint32_t kBlue = 0x2060E0;

wce::media::VideoRect Plane(ICSRPlayer* p) {
    wce::media::PlayerStats st;
    wce::media::GetPlayerStats(p, &st);
    return st.overlay;
}

std::uint32_t Frames(ICSRPlayer* p) {
    wce::media::PlayerStats st;
    wce::media::GetPlayerStats(p, &st);
    return st.frames;
}

class Overlay : public MediaSuite {
protected:
    Kit kit;
};

TEST(AspectFit, FollowsTheFourThreeScreenArithmetic) {
    using wce::media::FitAspect;
    using wce::media::VideoRect;
    struct Case {
        int cw, ch, aw, ah;
        VideoRect want;
    } cases[] = {
        {720, 480, 800, 480, {40, 0, 720, 480}},    // 1.5: fills the height, centred at x 40
        {640, 360, 800, 480, {0, 15, 800, 450}},    // 1.78: fills the width, centred at y 15
        {800, 480, 800, 480, {0, 0, 800, 480}},     // 1.667 in single precision: under 1.67
        {167, 100, 800, 480, {0, 0, 801, 480}},     // 1.67 in single precision is just under 1.67
        {1671, 1000, 800, 480, {0, 1, 800, 478}},   // 1.671: fills the width; 478.7 truncated
        {320, 240, 800, 480, {80, 0, 640, 480}},
        {1280, 720, 800, 480, {0, 15, 800, 450}},
        {100, 300, 800, 480, {320, 0, 160, 480}},
        {0, 480, 800, 480, {0, 0, 800, 480}},       // unknown content: the whole area, no division
        {720, 0, 800, 480, {0, 0, 800, 480}},
        {0, 0, 398, 285, {0, 0, 398, 285}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cw << "x" << c.ch);
        VideoRect v = FitAspect(c.cw, c.ch, c.aw, c.ah);
        EXPECT_EQ(v.x, c.want.x);
        EXPECT_EQ(v.y, c.want.y);
        EXPECT_EQ(v.width, c.want.width);
        EXPECT_EQ(v.height, c.want.height);
    }
}

TEST_F(Overlay, ASolidColourVideoShowsItsColourWhereTheKeyIs) {
    std::u16string f = Solid("blue.mp4", "320x240", "0x2060E0");
    EventSink screen(kit.factory, RECT{0, 0, 800, 480}, true);
    TestPlayer p(kit.factory, screen, screen.hwnd());
    ASSERT_EQ(p.player->Open(f.c_str()), S_OK);
    ASSERT_EQ(p.player->Play(), S_OK);
    ASSERT_TRUE(screen.Until([&] { return Frames(p.player) >= 3; }));
    EXPECT_EQ(Plane(p.player), (wce::media::VideoRect{0, 0, 800, 480}));
    for (auto [x, y] : {std::pair{0, 0}, {400, 240}, {799, 479}}) EXPECT_TRUE(Near(At(x, y), kBlue)) << std::hex << At(x, y);
    // The pictures were written where the server shows them from and handed over as they were.
    EXPECT_GT(wce::wm::SharedFramesReleased(), 0u);
}

TEST_F(Overlay, TheFitLandsWhereTheVideoPlayerPaintsTheKey) {
    struct Case {
        const char* name;
        const char* size;
        wce::media::VideoRect plane;
        std::pair<int, int> inside[2], outside[2];
    } cases[] = {
        {"blue720.mp4", "720x480", {40, 0, 720, 480}, {{40, 240}, {759, 240}}, {{39, 240}, {760, 240}}},
        {"blue640.mp4", "640x360", {0, 15, 800, 450}, {{400, 15}, {400, 464}}, {{400, 14}, {400, 465}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string f = Solid(c.name, c.size, "0x2060E0");
        EventSink screen(kit.factory, RECT{0, 0, 800, 480}, true);
        TestPlayer p(kit.factory, screen, screen.hwnd());
        ASSERT_EQ(p.video->SetForceAspectRatio(TRUE), S_OK);
        ASSERT_EQ(p.player->Open(f.c_str()), S_OK);
        ASSERT_EQ(p.player->Play(), S_OK);
        ASSERT_TRUE(screen.Until([&] { return Frames(p.player) >= 3; }));
        EXPECT_EQ(Plane(p.player), c.plane);
        // Where the window's key lies outside the picture the key itself shows.
        for (auto [x, y] : c.inside) EXPECT_TRUE(Near(At(x, y), kBlue)) << x << "," << y;
        for (auto [x, y] : c.outside) EXPECT_EQ(At(x, y), CSR_COLORKEY_565) << x << "," << y;
    }
}

// The video player opens a file in its small window beside the list and then turns to 4:3 over the
// whole screen: the content size stays the film's (not the small window's bound), so the fit and
// the key it paints from that size agree.
TEST_F(Overlay, TheContentSizeIsTheFilmsWhateverTheWindowWasAtTheStart) {
    std::u16string f = Solid("blue640.mp4", "640x360", "0x2060E0");
    EventSink screen(kit.factory, RECT{0, 0, 800, 480}, true);
    HWND child = CreateWindowExW(0, u"MediaTestSink", u"video", WS_CHILD | WS_VISIBLE, 24, 64, 396, 285, screen.hwnd(),
                                 nullptr, nullptr, nullptr);
    ASSERT_TRUE(child);
    TestPlayer p(kit.factory, screen, child);
    ASSERT_EQ(p.player->Open(f.c_str()), S_OK);
    ASSERT_EQ(p.player->Play(), S_OK);
    ASSERT_TRUE(screen.Until([&] { return Frames(p.player) >= 3; }, 15000));
    ASSERT_EQ(p.player->Pause(), S_OK);
    LONG w = 0, h = 0;
    ASSERT_EQ(p.video->GetVideoSize(&w, &h), S_OK);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    MoveWindow(child, 0, 0, 800, 480, TRUE);
    ASSERT_EQ(p.video->SetForceAspectRatio(TRUE), S_OK);
    ASSERT_EQ(p.video->Expose(), S_OK);
    EXPECT_TRUE(screen.Until([&] { return Plane(p.player) == wce::media::VideoRect{0, 15, 800, 450}; }, 5000));
    DestroyWindow(child);
}

TEST_F(Overlay, ThePlaneFollowsTheWindowAndItsParent) {
    std::u16string f = Solid("blue_long.mp4", "320x240", "0x2060E0");
    EventSink parent(kit.factory, RECT{100, 100, 500, 400}, true);
    HWND child = CreateWindowExW(0, u"MediaTestSink", u"video", WS_CHILD | WS_VISIBLE, 20, 30, 320, 240, parent.hwnd(),
                                 nullptr, nullptr, nullptr);
    ASSERT_TRUE(child);
    TestPlayer p(kit.factory, parent, child);
    ASSERT_EQ(p.player->Open(f.c_str()), S_OK);
    ASSERT_EQ(p.player->Pause(), S_OK);
    ASSERT_TRUE(parent.Until([&] { return Frames(p.player) >= 1; }));
    EXPECT_EQ(Plane(p.player), (wce::media::VideoRect{120, 130, 320, 240}));

    MoveWindow(child, 0, 0, 200, 100, TRUE);
    EXPECT_TRUE(parent.Until([&] { return Plane(p.player) == wce::media::VideoRect{100, 100, 200, 100}; }));
    MoveWindow(parent.hwnd(), 300, 200, 400, 250, TRUE);
    EXPECT_TRUE(parent.Until([&] { return Plane(p.player) == wce::media::VideoRect{300, 200, 200, 100}; }));
    // The picture shows at the new place even while paused: the last frame is shown again.
    EXPECT_TRUE(parent.Until([&] { return Near(At(350, 250), kBlue); })) << std::hex << At(350, 250);
    DestroyWindow(child);
}

TEST_F(Overlay, HidingDestroyingAndClosingGiveThePlaneBack) {
    std::u16string f = Solid("blue_long.mp4", "320x240", "0x2060E0");
    EventSink background(kit.factory, RECT{0, 0, 800, 480}, true);
    EventSink video(kit.factory, RECT{100, 100, 420, 340}, true);
    auto p = std::make_unique<TestPlayer>(kit.factory, video, video.hwnd());
    ASSERT_EQ(p->player->Open(f.c_str()), S_OK);
    ASSERT_EQ(p->player->Pause(), S_OK);
    ASSERT_TRUE(video.Until([&] { return Frames(p->player) >= 1; }));
    EXPECT_TRUE(Near(At(200, 200), kBlue));

    // Hidden: the plane goes; the key of the window beneath shows unchanged.
    ShowWindow(video.hwnd(), SW_HIDE);
    EXPECT_TRUE(video.Until([&] { return Plane(p->player).width == 0; }));
    EXPECT_TRUE(video.Until([&] { return At(200, 200) == CSR_COLORKEY_565; })) << std::hex << At(200, 200);
    // Shown again: back, with the last frame though nothing plays.
    ShowWindow(video.hwnd(), SW_SHOWNA);
    EXPECT_TRUE(video.Until([&] { return Near(At(200, 200), kBlue); })) << std::hex << At(200, 200);

    // Closed: the window's key shows.
    p.reset();
    EXPECT_EQ(At(200, 200), CSR_COLORKEY_565);

    // Destroyed while playing.
    EventSink other(kit.factory, RECT{100, 100, 420, 340}, true);
    HWND w = CreateWindowExW(WS_EX_TOPMOST, u"MediaTestSink", u"video 2", WS_POPUP | WS_VISIBLE, 100, 100, 320, 240,
                             nullptr, nullptr, nullptr, nullptr);
    TestPlayer q(kit.factory, other, w);
    ASSERT_EQ(q.player->Open(f.c_str()), S_OK);
    ASSERT_EQ(q.player->Play(), S_OK);
    ASSERT_TRUE(other.Until([&] { return Frames(q.player) >= 2; }));
    DestroyWindow(w);
    EXPECT_TRUE(other.Until([&] { return Plane(q.player).width == 0; }));
    EXPECT_TRUE(other.Until([&] { return At(200, 200) == CSR_COLORKEY_565; })) << std::hex << At(200, 200);
}

}  // namespace

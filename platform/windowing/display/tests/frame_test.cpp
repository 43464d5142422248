// Tests of the shown frame: the overlay plane behind the colour key, and the cursor.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/windowing/display/display.h"

namespace wce::display {
namespace {

constexpr RECT kFull{0, 0, kScreenWidth, kScreenHeight};
constexpr std::uint16_t kKey = 0xF81F;

// A full-screen window: grey, with the key colour in the band x 50..449, y 100..199.
struct Scene {
    std::vector<std::uint16_t> px = std::vector<std::uint16_t>(kScreenPixels, 0x8410);
    Compositor c;
    std::vector<std::uint16_t> out = std::vector<std::uint16_t>(kScreenPixels, 0);
    Scene() {
        for (int y = 100; y < 200; ++y)
            for (int x = 50; x < 450; ++x) px[y * kScreenWidth + x] = kKey;
        Layer l;
        l.screenRect = kFull;
        l.pixels = px.data();
        l.strideBytes = kScreenWidth * 2;
        c.Compose({l}, kFull);
    }
    std::uint16_t Shown(int x, int y) {
        c.FinalFrame(out.data());
        return out[y * kScreenWidth + x];
    }
};

// A 2 x 2 overlay frame: red, green / blue, white.
const std::uint16_t kQuad[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};

TEST(Overlay, ShowsOnlyWhereTheKeyIsInsideDest) {
    Scene s;
    s.c.SetOverlay(true, RECT{100, 50, 300, 250}, kKey);
    s.c.SetOverlayFrame(OverlayFrame{kQuad, 2, 2, 4});
    s.c.FinalFrame(s.out.data());
    struct { int x, y; std::uint16_t want; } cases[] = {
        {100, 100, 0xF800}, {199, 149, 0xF800},  // key, top-left quarter of dest
        {200, 100, 0x07E0}, {299, 149, 0x07E0},  // top-right quarter
        {100, 150, 0x001F}, {299, 199, 0xFFFF},  // lower quarters
        {99, 150, kKey},    {300, 150, kKey},    // key outside dest stays
        {150, 99, 0x8410},  {150, 200, 0x8410},  // inside dest, not key
        {10, 10, 0x8410},
    };
    for (const auto& k : cases) EXPECT_EQ(s.out[k.y * kScreenWidth + k.x], k.want) << k.x << "," << k.y;
    // GetDC(NULL) reads the windows only.
    EXPECT_EQ(s.c.Composed()[150 * kScreenWidth + 150], kKey);
}

TEST(Overlay, DisabledBlackOrOtherKey) {
    Scene s;
    EXPECT_EQ(s.Shown(150, 150), kKey);  // disabled by default
    s.c.SetOverlay(true, RECT{100, 50, 300, 250}, kKey);
    EXPECT_EQ(s.Shown(150, 150), 0);  // no frame yet: black
    s.c.SetOverlayFrame(OverlayFrame{kQuad, 2, 2, 4});
    s.c.SetOverlay(true, RECT{100, 50, 300, 250}, 0x0001);
    EXPECT_EQ(s.Shown(150, 150), kKey);
    s.c.SetOverlay(false, RECT{100, 50, 300, 250}, kKey);
    EXPECT_EQ(s.Shown(150, 150), kKey);
    s.c.SetOverlay(true, RECT{100, 50, 300, 250}, kKey);
    s.c.SetOverlayFrame(OverlayFrame{nullptr, 2, 2, 4});  // clears the frame
    EXPECT_EQ(s.Shown(150, 150), 0);
}

TEST(Overlay, NearestNeighbourScalingAndOffScreenDest) {
    Scene s;
    // Three columns into 200: source column = dx * 3 / 200, so 66 -> 0, 67 -> 1, 133 -> 1, 134 -> 2.
    const std::uint16_t row[3] = {1, 2, 3};
    s.c.SetOverlayFrame(OverlayFrame{row, 3, 1, 6});
    s.c.SetOverlay(true, RECT{100, 100, 300, 200}, kKey);
    s.c.FinalFrame(s.out.data());
    struct { int x; std::uint16_t want; } cols[] = {{100, 1}, {166, 1}, {167, 2}, {233, 2}, {234, 3}, {299, 3}};
    for (const auto& k : cols) EXPECT_EQ(s.out[150 * kScreenWidth + k.x], k.want) << k.x;
    // A dest hanging off the left: screen x 50 is dest x 250 of 400, i.e. source column 1 of 2.
    s.c.SetOverlayFrame(OverlayFrame{kQuad, 2, 2, 4});
    s.c.SetOverlay(true, RECT{-200, 0, 200, 480}, kKey);
    s.c.FinalFrame(s.out.data());
    EXPECT_EQ(s.out[120 * kScreenWidth + 50], 0x07E0);
    EXPECT_EQ(s.out[120 * kScreenWidth + 199], 0x07E0);
    EXPECT_EQ(s.out[120 * kScreenWidth + 200], kKey);
}

TEST(Overlay, KeyFromBothColourSpellings) {
    static_assert(Rgb565FromColorRef(0xFF00FF) == 0xF81F);
    static_assert(Rgb565FromColorRef(0xF800F8) == 0xF81F);
    static_assert(Rgb565FromColorRef(0xF700F8) != 0xF81F);
    EXPECT_EQ(Rgb565FromColorRef(0x00FFFFFF), 0xFFFF);
}

TEST(Cursor, DrawnAtHotSpotBlendedAndHidden) {
    Scene s;
    // 3 x 2: opaque white, transparent, half-transparent black / opaque red, opaque blue, clear.
    const std::vector<std::uint32_t> img{0xFFFFFFFF, 0x00FFFFFF, 0x80000000, 0xFFFF0000, 0xFF0000FF, 0};
    s.c.SetCursor(&img, 3, 2, POINT{1, 1}, POINT{20, 30}, true);
    s.c.FinalFrame(s.out.data());
    auto at = [&](int x, int y) { return s.out[y * kScreenWidth + x]; };
    EXPECT_EQ(at(19, 29), 0xFFFF);
    EXPECT_EQ(at(20, 29), 0x8410);
    // 0x8410 is (132,130,132); half of it, rounded, is (66,65,66) -> 0x4208.
    EXPECT_EQ(at(21, 29), 0x4208);
    EXPECT_EQ(at(19, 30), 0xF800);
    EXPECT_EQ(at(20, 30), 0x001F);
    EXPECT_EQ(at(21, 30), 0x8410);
    EXPECT_EQ(s.c.Composed()[30 * kScreenWidth + 20], 0x8410);  // not in what GetDC(NULL) reads

    s.c.MoveCursor(POINT{100, 100});
    s.c.FinalFrame(s.out.data());
    EXPECT_EQ(at(19, 29), 0x8410);
    EXPECT_EQ(at(99, 99), 0xFFFF);

    // Cut by the screen edges without harm.
    for (POINT p : {POINT{0, 0}, POINT{800, 480}, POINT{-5, 1000}, POINT{799, 479}}) {
        s.c.MoveCursor(p);
        s.c.FinalFrame(s.out.data());
    }
    EXPECT_EQ(at(798, 478), 0xFFFF);
    EXPECT_EQ(at(799, 478), 0x8410);

    s.c.SetCursor(&img, 3, 2, POINT{1, 1}, POINT{20, 30}, false);
    s.c.FinalFrame(s.out.data());
    EXPECT_EQ(0, std::memcmp(s.out.data(), s.c.Composed(), kScreenPixels * 2));
    // No image, or an image smaller than it claims, draws nothing.
    s.c.SetCursor(nullptr, 3, 2, POINT{}, POINT{20, 30}, true);
    s.c.FinalFrame(s.out.data());
    EXPECT_EQ(at(19, 29), 0x8410);
    s.c.SetCursor(&img, 4, 4, POINT{}, POINT{20, 30}, true);
    s.c.FinalFrame(s.out.data());
    EXPECT_EQ(at(20, 30), 0x8410);
}

TEST(Cursor, DrawnOverTheOverlay) {
    Scene s;
    s.c.SetOverlay(true, RECT{100, 50, 300, 250}, kKey);
    s.c.SetOverlayFrame(OverlayFrame{kQuad, 2, 2, 4});
    const std::vector<std::uint32_t> img{0xFF00FF00};
    s.c.SetCursor(&img, 1, 1, POINT{}, POINT{150, 150}, true);
    EXPECT_EQ(s.Shown(150, 150), 0x07E0);
    EXPECT_EQ(s.Shown(151, 150), 0x001F);
}

}  // namespace
}  // namespace wce::display

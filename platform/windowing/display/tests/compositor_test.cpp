// Tests of window composition: z-order, regions, damage, off-screen windows, bad layers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/windowing/display/display.h"

namespace wce::display {
namespace {

// A window surface whose every pixel says which window and which window pixel it is.
struct Surface {
    int w, h, strideBytes;
    std::vector<std::uint16_t> px;
    // The padding makes the stride wider than the window, and its 0xDEAD filling would show up if
    // rows were stepped by width alone.
    Surface(int id, int w_, int h_, int padPixels = 3) : w(w_), h(h_), strideBytes((w_ + padPixels) * 2) {
        px.assign(static_cast<std::size_t>(w + padPixels) * h, 0xDEAD);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[y * (w + padPixels) + x] = Pixel(id, x, y);
    }
    // Packs the id into the top 4 bits and y and x into 6 bits each, so coordinates repeat every
    // 64 pixels: Pixel(2, 70, 70) is 0x2186. With ids from 1 up, no window pixel equals the black
    // background.
    static std::uint16_t Pixel(int id, int x, int y) {
        return static_cast<std::uint16_t>((id << 12) | ((y & 0x3F) << 6) | (x & 0x3F));
    }
    // The layer points into `px`, so the surface must outlive it. Region boxes are relative to the
    // window, not the screen.
    Layer At(int left, int top, std::vector<RECT> region = {}) const {
        Layer l;
        l.hwnd = 1;
        l.screenRect = RECT{left, top, left + w, top + h};
        l.pixels = px.data();
        l.strideBytes = strideBytes;
        l.region = std::move(region);
        return l;
    }
};

constexpr RECT kFull{0, 0, kScreenWidth, kScreenHeight};

std::uint16_t At(const Compositor& c, int x, int y) { return c.Composed()[y * kScreenWidth + x]; }

struct Probe {
    int x, y;
    std::uint16_t want;
};

void ExpectProbes(const Compositor& c, const std::vector<Probe>& probes) {
    for (const Probe& p : probes)
        EXPECT_EQ(At(c, p.x, p.y), p.want) << "at (" << p.x << ", " << p.y << ")";
}

// Layers are listed from the bottom up. The probes sit on both sides of the corner at (50, 50)
// where the second window begins, and just past its end at 150.
TEST(Compose, OverlappingWindowsTopWins) {
    Surface a(1, 100, 100), b(2, 100, 100);
    Compositor c;
    c.Compose({a.At(0, 0), b.At(50, 50)}, kFull);
    ExpectProbes(c, {{10, 10, Surface::Pixel(1, 10, 10)},
                     {49, 49, Surface::Pixel(1, 49, 49)},
                     {50, 50, Surface::Pixel(2, 0, 0)},
                     {99, 99, Surface::Pixel(2, 49, 49)},
                     {60, 20, Surface::Pixel(1, 60, 20)},
                     {149, 149, Surface::Pixel(2, 99, 99)},
                     {120, 10, 0},
                     {10, 120, 0},
                     {150, 150, 0},
                     {799, 479, 0}});
    // The other order puts the first window on top.
    c.Compose({b.At(50, 50), a.At(0, 0)}, kFull);
    // (120, 120) lies outside the first window, which ends at 100, so the second still shows
    // there.
    ExpectProbes(c, {{60, 60, Surface::Pixel(1, 60, 60)}, {120, 120, Surface::Pixel(2, 70, 70)}});
}

TEST(Compose, RegionsShapeWindows) {
    Surface below(1, 200, 200), shaped(2, 100, 100);
    Compositor c;
    // Two boxes, one overlapping the other, one partly outside the window (clipped to it).
    const std::vector<RECT> region{{0, 0, 20, 20}, {10, 10, 30, 30}, {80, 80, 150, 150}};
    // With the window at (50, 50), the first box ends at screen column 70. The third reaches 150
    // in window terms but is cut at the window's 100, so it covers the screen from 130 to 150.
    c.Compose({below.At(0, 0), shaped.At(50, 50, region)}, kFull);
    ExpectProbes(c, {{50, 50, Surface::Pixel(2, 0, 0)},
                     {69, 69, Surface::Pixel(2, 19, 19)},
                     {75, 75, Surface::Pixel(2, 25, 25)},
                     {80, 55, Surface::Pixel(1, 80, 55)},   // right of the first box
                     {100, 100, Surface::Pixel(1, 100, 100)},
                     {130, 130, Surface::Pixel(2, 80, 80)},
                     {149, 149, Surface::Pixel(2, 99, 99)},
                     {150, 150, Surface::Pixel(1, 150, 150)},  // outside the window despite the region
                     {199, 199, Surface::Pixel(1, 199, 199)}});
    // A region with nothing inside the window hides it completely.
    c.Compose({below.At(0, 0), shaped.At(50, 50, {{200, 200, 300, 300}})}, kFull);
    // A region that misses the window is not the same as an empty list, which means the window is
    // not shaped at all.
    EXPECT_EQ(At(c, 60, 60), Surface::Pixel(1, 60, 60));
}

TEST(Compose, OnlyTheDamageChanges) {
    Surface a(1, 800, 480), b(2, 800, 480);
    Compositor c;
    c.Compose({a.At(0, 0)}, kFull);
    // The right and bottom edges of the damage are exclusive: (29, 39) changes, while column 30
    // and row 40 keep the first window.
    c.Compose({b.At(0, 0)}, RECT{10, 20, 30, 40});
    ExpectProbes(c, {{10, 20, Surface::Pixel(2, 10, 20)},
                     {29, 39, Surface::Pixel(2, 29, 39)},
                     {9, 20, Surface::Pixel(1, 9, 20)},
                     {30, 20, Surface::Pixel(1, 30, 20)},
                     {10, 19, Surface::Pixel(1, 10, 19)},
                     {10, 40, Surface::Pixel(1, 10, 40)}});
    // A window gone from the damage leaves black there only.
    c.Compose({}, RECT{700, 400, 900, 900});
    // The damage runs past the screen and is cut to it. The masks change nothing, since Pixel
    // applies them too: 699 becomes 59 and 479 becomes 31.
    ExpectProbes(c, {{700, 400, 0}, {799, 479, 0}, {699, 479, Surface::Pixel(1, 699 & 63, 479 & 63)}});
    // Damage wholly off the screen or empty changes nothing.
    c.Compose({}, RECT{-50, -50, 0, 0});
    c.Compose({}, RECT{100, 100, 100, 200});
    // The layer list was empty in both calls, so these pixels would have turned black had the
    // damage been used.
    EXPECT_EQ(At(c, 0, 0), Surface::Pixel(1, 0, 0));
    EXPECT_EQ(At(c, 100, 100), Surface::Pixel(1, 100, 100));
}

TEST(Compose, PartlyOffScreenWindows) {
    Surface tl(1, 100, 100), br(2, 100, 100), gone(3, 50, 50);
    Compositor c;
    // The first window starts at (-50, -20), so the screen's corner shows its pixel (50, 20). The
    // last two windows end at x = -10 and start at 800, just past the last column.
    c.Compose({tl.At(-50, -20), br.At(750, 430), gone.At(-60, 10), gone.At(800, 0)}, kFull);
    ExpectProbes(c, {{0, 0, Surface::Pixel(1, 50, 20)},
                     {49, 79, Surface::Pixel(1, 99, 99)},
                     {50, 0, 0},
                     {0, 80, 0},
                     {750, 430, Surface::Pixel(2, 0, 0)},
                     {799, 479, Surface::Pixel(2, 49, 49)}});
}

TEST(Compose, UnusableLayersAreSkipped) {
    Surface good(1, 100, 100), top(2, 100, 100);
    Layer noPixels = top.At(0, 0);
    noPixels.pixels = nullptr;
    Layer shortStride = top.At(0, 0);
    // A row of 100 pixels needs 200 bytes.
    shortStride.strideBytes = 100;  // less than a row
    Layer inverted = top.At(0, 0);
    inverted.screenRect = RECT{100, 100, 0, 0};
    Compositor c;
    // The bad layers lie above the good one in the same place, so drawing any of them would hide
    // it.
    c.Compose({good.At(0, 0), noPixels, shortStride, inverted}, kFull);
    EXPECT_EQ(At(c, 5, 5), Surface::Pixel(1, 5, 5));
}

// Per-pixel painter's algorithm: the meaning the compositor must have.
std::vector<std::uint16_t> Reference(const std::vector<Layer>& layers) {
    // Slow but plain: later layers overwrite earlier ones, and what no layer covers stays black.
    std::vector<std::uint16_t> out(kScreenPixels, 0);
    for (const Layer& l : layers) {
        const int w = l.screenRect.right - l.screenRect.left, h = l.screenRect.bottom - l.screenRect.top;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sx = l.screenRect.left + x, sy = l.screenRect.top + y;
                if (sx < 0 || sy < 0 || sx >= kScreenWidth || sy >= kScreenHeight) continue;
                // No boxes means the whole window; otherwise a pixel counts if at least one box
                // holds it, so overlapping boxes do no harm.
                bool in = l.region.empty();
                for (const RECT& r : l.region)
                    in = in || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
                if (in) out[sy * kScreenWidth + sx] = l.pixels[y * (l.strideBytes / 2) + x];
            }
    }
    return out;
}

TEST(Compose, MatchesPerPixelReferenceOnRandomScenes) {
    // The fixed seed gives the same scenes on each run with a given standard library, so a failing
    // scene number can be reproduced.
    std::mt19937 rng(7);
    auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int scene = 0; scene < 20; ++scene) {
        std::vector<Surface> surfaces;
        // All surfaces are made before the layers and kept until the comparison, because the
        // layers only point at their pixels.
        for (int i = 0; i < 5; ++i) surfaces.emplace_back(i + 1, rnd(1, 500), rnd(1, 400), rnd(0, 4));
        std::vector<Layer> layers;
        for (const Surface& s : surfaces) {
            std::vector<RECT> region;
            if (rnd(0, 1))
                for (int k = rnd(1, 30); k > 0; --k) {
                    // Boxes may start up to 20 pixels before the window, stick out past its far
                    // edges, overlap, or have no width or height.
                    const int x = rnd(-20, s.w), y = rnd(-20, s.h);
                    region.push_back(RECT{x, y, x + rnd(0, 80), y + rnd(0, 80)});
                }
            // These positions put some windows partly or wholly off the screen.
            layers.push_back(s.At(rnd(-200, 700), rnd(-200, 400), region));
        }
        Compositor c;
        c.Compose(layers, kFull);
        const auto want = Reference(layers);
        // Stops at the first scene that differs, since its number is enough to find the case.
        ASSERT_EQ(0, std::memcmp(want.data(), c.Composed(), kScreenPixels * 2)) << "scene " << scene;
    }
}

}  // namespace
}  // namespace wce::display

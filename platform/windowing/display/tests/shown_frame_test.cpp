// Tests of the shown frame redone only where something changed: after each change, the frame a
// long-lived compositor shows equals, pixel for pixel, a full composition of the same state by a
// new compositor and a per-pixel reference, and every pixel that changed lies in the area it
// reports changed (what a display copies).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "platform/windowing/display/display.h"
#include "platform/windowing/display/row_scaler.h"

namespace wce::display {
namespace {

constexpr RECT kFull{0, 0, kScreenWidth, kScreenHeight};
constexpr std::uint16_t kKey = 0xF81F;

struct Window {
    RECT rect;
    std::vector<std::uint16_t> px;  // width x height, tightly packed
    std::vector<RECT> region;
    bool shown = true;
    int Width() const { return rect.right - rect.left; }
    int Height() const { return rect.bottom - rect.top; }
    // A pattern that tells windows and positions apart, never the key.
    static Window Patterned(RECT r, int id) {
        Window w{r, {}, {}, true};
        w.px.resize(static_cast<std::size_t>(w.Width()) * w.Height());
        for (int y = 0; y < w.Height(); ++y)
            for (int x = 0; x < w.Width(); ++x)
                w.px[static_cast<std::size_t>(y) * w.Width() + x] =
                    static_cast<std::uint16_t>((id << 12) | ((y & 0x3F) << 6) | (x & 0x3F));
        return w;
    }
    void FillKey(RECT inWindow) {
        for (int y = inWindow.top; y < inWindow.bottom; ++y)
            for (int x = inWindow.left; x < inWindow.right; ++x) px[static_cast<std::size_t>(y) * Width() + x] = kKey;
    }
};

struct Frame {
    int w = 0, h = 0;
    std::vector<std::uint16_t> px;
    static Frame Gradient(int w, int h, int seed) {
        Frame f{w, h, std::vector<std::uint16_t>(static_cast<std::size_t>(w) * h)};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                f.px[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint16_t>(seed * 7919 + y * 131 + x * 3);
        return f;
    }
};

// Everything the screen shows, as the window server keeps it.
struct Scene {
    std::vector<Window> windows;  // bottom to top
    bool overlayOn = true;
    RECT dest{150, 100, 650, 380};
    Frame frame = Frame::Gradient(320, 180, 1);
    bool haveFrame = true;
    std::vector<std::uint32_t> cursor;
    POINT cursorPos{400, 240};

    Scene() {
        windows.push_back(Window::Patterned(kFull, 1));                // the desktop
        Window player = Window::Patterned(RECT{100, 60, 700, 420}, 2);  // a player, key in its middle
        player.FillKey(RECT{50, 40, 550, 320});
        windows.push_back(player);
        windows.push_back(Window::Patterned(RECT{560, 300, 760, 400}, 3));  // a dialog over a corner
        for (int i = 0; i < 8 * 8; ++i) cursor.push_back(i % 3 == 0 ? 0xFFFFFFFFu : i % 3 == 1 ? 0x80FF0000u : 0);
    }
    std::vector<Layer> Layers() const {
        std::vector<Layer> layers;
        for (const Window& w : windows) {
            if (!w.shown) continue;
            Layer l;
            l.screenRect = w.rect;
            l.pixels = w.px.data();
            l.strideBytes = w.Width() * 2;
            l.region = w.region;
            layers.push_back(l);
        }
        return layers;
    }
    void ApplyOverlay(Compositor& c) const { c.SetOverlay(overlayOn, dest, kKey); }
    void ApplyFrame(Compositor& c) const {
        c.SetOverlayFrame(haveFrame ? OverlayFrame{frame.px.data(), frame.w, frame.h, frame.w * 2} : OverlayFrame{});
    }
    void ApplyCursor(Compositor& c) const { c.SetCursor(&cursor, 8, 8, POINT{2, 3}, cursorPos, true); }
    // A new compositor given the whole state at once.
    std::vector<std::uint16_t> FullComposition() const {
        Compositor c;
        c.Compose(Layers(), kFull);
        ApplyOverlay(c);
        ApplyFrame(c);
        ApplyCursor(c);
        std::vector<std::uint16_t> out(kScreenPixels);
        c.FinalFrame(out.data());
        return out;
    }
};

std::uint16_t Blend(std::uint16_t dst, std::uint32_t argb) {
    const std::uint32_t a = argb >> 24;
    auto widen = [](std::uint32_t v, int bits) { return bits == 5 ? (v << 3) | (v >> 2) : (v << 2) | (v >> 4); };
    const std::uint32_t d[3] = {widen(dst >> 11, 5), widen((dst >> 5) & 0x3F, 6), widen(dst & 0x1F, 5)};
    const std::uint32_t s[3] = {(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF};
    std::uint32_t o[3];
    for (int i = 0; i < 3; ++i) o[i] = (s[i] * a + d[i] * (255 - a) + 127) / 255;
    return static_cast<std::uint16_t>(((o[0] >> 3) << 11) | ((o[1] >> 2) << 5) | (o[2] >> 3));
}

// The meaning of the shown frame, pixel by pixel: painter's algorithm over the windows, the
// overlay frame (nearest neighbour) where the result is the key inside dest, the cursor on top.
std::vector<std::uint16_t> Reference(const Scene& s) {
    std::vector<std::uint16_t> out(kScreenPixels, 0);
    for (const Window& w : s.windows) {
        if (!w.shown) continue;
        for (int y = 0; y < w.Height(); ++y)
            for (int x = 0; x < w.Width(); ++x) {
                const int sx = w.rect.left + x, sy = w.rect.top + y;
                if (sx < 0 || sy < 0 || sx >= kScreenWidth || sy >= kScreenHeight) continue;
                bool in = w.region.empty();
                for (const RECT& r : w.region) in = in || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
                if (in) out[sy * kScreenWidth + sx] = w.px[static_cast<std::size_t>(y) * w.Width() + x];
            }
    }
    if (s.overlayOn) {
        const long dw = s.dest.right - s.dest.left, dh = s.dest.bottom - s.dest.top;
        for (int y = std::max<int>(s.dest.top, 0); y < std::min<int>(s.dest.bottom, kScreenHeight); ++y)
            for (int x = std::max<int>(s.dest.left, 0); x < std::min<int>(s.dest.right, kScreenWidth); ++x) {
                std::uint16_t& p = out[y * kScreenWidth + x];
                if (p != kKey) continue;
                p = s.haveFrame ? s.frame.px[static_cast<std::size_t>((y - s.dest.top) * s.frame.h / dh) * s.frame.w +
                                             (x - s.dest.left) * s.frame.w / dw]
                                : 0;
            }
    }
    for (int cy = 0; cy < 8; ++cy)
        for (int cx = 0; cx < 8; ++cx) {
            const int x = s.cursorPos.x - 2 + cx, y = s.cursorPos.y - 3 + cy;
            const std::uint32_t p = s.cursor[cy * 8 + cx];
            if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight || !(p >> 24)) continue;
            out[y * kScreenWidth + x] = Blend(out[y * kScreenWidth + x], p);
        }
    return out;
}

bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

RECT Union(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The first pixel where two frames differ, as text ("" when they are equal).
std::string FirstDifference(const std::vector<std::uint16_t>& want, const std::uint16_t* got) {
    for (int i = 0; i < kScreenPixels; ++i)
        if (want[i] != got[i])
            return "(" + std::to_string(i % kScreenWidth) + ", " + std::to_string(i / kScreenWidth) + "): want " +
                   std::to_string(want[i]) + ", got " + std::to_string(got[i]);
    return "";
}

// A change to the scene, applied to the long-lived compositor as the window server would: windows
// recomposed over the damage it names, the overlay and cursor through their calls.
struct Change {
    const char* name;
    std::function<void(Scene&, Compositor&)> apply;
};

void Recompose(Scene& s, Compositor& c, const RECT& damage) { c.Compose(s.Layers(), damage); }

const Change kChanges[] = {
    {"window moved",
     [](Scene& s, Compositor& c) {
         Window& dialog = s.windows[2];
         const RECT before = dialog.rect;
         dialog.rect = RECT{250, 150, 450, 250};
         Recompose(s, c, Union(before, dialog.rect));
     }},
    {"window hidden",
     [](Scene& s, Compositor& c) {
         s.windows[2].shown = false;
         Recompose(s, c, s.windows[2].rect);
     }},
    {"overlapping windows",
     [](Scene& s, Compositor& c) {
         s.windows.push_back(Window::Patterned(RECT{50, 200, 350, 470}, 4));
         s.windows.push_back(Window::Patterned(RECT{300, 50, 420, 260}, 5));
         Recompose(s, c, Union(s.windows[3].rect, s.windows[4].rect));
     }},
    {"region-shaped window",
     [](Scene& s, Compositor& c) {
         Window shaped = Window::Patterned(RECT{200, 120, 500, 360}, 6);
         shaped.region = {RECT{0, 0, 60, 60}, RECT{40, 40, 200, 90}, RECT{250, 200, 400, 300}};
         s.windows.push_back(shaped);
         Recompose(s, c, shaped.rect);
     }},
    {"overlay rect partly covered",
     [](Scene& s, Compositor& c) {
         s.windows.push_back(Window::Patterned(RECT{0, 0, 300, 200}, 7));  // over the overlay's corner
         Recompose(s, c, s.windows.back().rect);
     }},
    {"key colour areas",
     [](Scene& s, Compositor& c) {
         Window& player = s.windows[1];
         player = Window::Patterned(player.rect, 2);
         player.FillKey(RECT{50, 40, 250, 320});   // two bands of key, one partly outside dest
         player.FillKey(RECT{300, 10, 600, 100});
         player.FillKey(RECT{0, 330, 3, 331});     // a sliver outside dest: no video there
         Recompose(s, c, player.rect);
     }},
    {"new overlay frame only",
     [](Scene& s, Compositor& c) {
         s.frame = Frame::Gradient(320, 180, 2);
         s.ApplyFrame(c);
     }},
    {"new frame at the destination's size",
     [](Scene& s, Compositor& c) {
         s.frame = Frame::Gradient(500, 280, 3);
         s.ApplyFrame(c);
     }},
    {"new frame larger than the destination",
     [](Scene& s, Compositor& c) {
         s.frame = Frame::Gradient(1001, 333, 4);
         s.ApplyFrame(c);
     }},
    {"full-screen video at the screen's size, a dialog over part of it",
     [](Scene& s, Compositor& c) {
         s.windows[0].FillKey(RECT{0, 0, kScreenWidth, kScreenHeight});  // rows of key end to end
         s.windows[1].shown = false;
         Recompose(s, c, kFull);
         s.dest = kFull;
         s.ApplyOverlay(c);
         s.frame = Frame::Gradient(kScreenWidth, kScreenHeight, 6);
         s.ApplyFrame(c);
     }},
    {"frame taken away",
     [](Scene& s, Compositor& c) {
         s.haveFrame = false;
         s.ApplyFrame(c);
     }},
    {"overlay moved partly off the screen",
     [](Scene& s, Compositor& c) {
         s.dest = RECT{-120, 200, 380, 520};
         s.ApplyOverlay(c);
     }},
    {"overlay off",
     [](Scene& s, Compositor& c) {
         s.overlayOn = false;
         s.ApplyOverlay(c);
     }},
    {"cursor moved over the video",
     [](Scene& s, Compositor& c) {
         s.cursorPos = POINT{160, 110};
         c.MoveCursor(s.cursorPos);
     }},
    {"window moved and a new frame together",
     [](Scene& s, Compositor& c) {
         Window& dialog = s.windows[2];
         const RECT before = dialog.rect;
         dialog.rect = RECT{380, 220, 580, 320};
         Recompose(s, c, Union(before, dialog.rect));
         s.frame = Frame::Gradient(320, 180, 5);
         s.ApplyFrame(c);
     }},
};

TEST(ShownFrame, RedoneOnlyWhereChangedEqualsAFullComposition) {
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        Scene s;
        Compositor live;
        live.Compose(s.Layers(), kFull);
        s.ApplyOverlay(live);
        s.ApplyFrame(live);
        s.ApplyCursor(live);
        RECT changed;
        const std::uint16_t* first = live.Final(&changed);
        const std::vector<std::uint16_t> before(first, first + kScreenPixels);
        ASSERT_EQ(FirstDifference(Reference(s), before.data()), "");

        change.apply(s, live);
        const std::uint16_t* shown = live.Final(&changed);
        const auto want = Reference(s);
        EXPECT_EQ(FirstDifference(want, shown), "");
        EXPECT_EQ(FirstDifference(s.FullComposition(), shown), "");
        for (int i = 0; i < kScreenPixels; ++i)
            if (before[i] != shown[i]) {
                ASSERT_TRUE(Inside(changed, i % kScreenWidth, i / kScreenWidth))
                    << "pixel (" << i % kScreenWidth << ", " << i / kScreenWidth << ") changed outside the reported area";
            }
        // Nothing more to do: the next call reports nothing and shows the same.
        EXPECT_EQ(FirstDifference(want, live.Final(&changed)), "");
        EXPECT_GE(changed.left, changed.right);
    }
}

TEST(ShownFrame, ChangesOneAfterAnother) {
    // The same changes applied in a row to one compositor: the cached key runs and column maps
    // follow each of them.
    Scene s;
    Compositor live;
    live.Compose(s.Layers(), kFull);
    s.ApplyOverlay(live);
    s.ApplyFrame(live);
    s.ApplyCursor(live);
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        change.apply(s, live);
        EXPECT_EQ(FirstDifference(Reference(s), live.Final()), "");
    }
}

TEST(ShownFrame, WindowsAloneShowTheComposition) {
    // Without overlay and cursor the shown frame is the composition itself, reported where it changed.
    Compositor c;
    RECT changed;
    c.Final(&changed);
    const std::vector<std::uint16_t> px(100 * 50, 0x1234);
    Layer l;
    l.screenRect = RECT{10, 20, 110, 70};
    l.pixels = px.data();
    l.strideBytes = 200;
    c.Compose({l}, l.screenRect);
    EXPECT_EQ(c.Final(&changed), c.Composed());
    EXPECT_EQ(changed.left, 10);
    EXPECT_EQ(changed.top, 20);
    EXPECT_EQ(changed.right, 110);
    EXPECT_EQ(changed.bottom, 70);
    // A black screen composed again without windows changes nothing.
    Compositor blank;
    blank.Compose({}, kFull);
    blank.Final(&changed);
    EXPECT_GE(changed.left, changed.right);
    EXPECT_EQ(blank.Final()[0], 0);
}

TEST(ShownFrame, ComposesIntoAGivenBuffer) {
    std::vector<std::uint16_t> px(kScreenPixels, 0x0420);
    Layer l;
    l.screenRect = kFull;
    l.pixels = px.data();
    l.strideBytes = kScreenWidth * 2;
    Compositor c;
    c.Compose({l}, kFull);
    std::vector<std::uint16_t> shared(kScreenPixels, 0xDEAD);
    c.ComposeInto(shared.data());
    EXPECT_EQ(shared[12345], 0x0420);  // the current composition, copied
    px.assign(kScreenPixels, 0x0777);
    c.Compose({l}, RECT{0, 0, 10, 10});
    EXPECT_EQ(c.Composed(), shared.data());
    EXPECT_EQ(shared[0], 0x0777);
    EXPECT_EQ(shared[10], 0x0420);
}

// The scaler against the plain loop, for up- and down-scaling, odd sizes and spans cut anywhere.
TEST(RowScaler, MatchesNearestNeighbour) {
    struct { int srcW, outW, a, b; } cases[] = {
        {640, 800, 0, 800}, {320, 500, 3, 497}, {800, 800, 0, 800}, {1001, 500, 0, 500},
        {9, 800, 1, 799},   {500, 499, 0, 499}, {904, 800, 0, 800}, {17, 17, 5, 12},
        {4096, 800, 7, 9},
    };
    for (const auto& k : cases) {
        std::vector<std::uint16_t> src(static_cast<std::size_t>(k.srcW));
        for (int i = 0; i < k.srcW; ++i) src[i] = static_cast<std::uint16_t>(i * 37 + 1);
        std::vector<int> col(static_cast<std::size_t>(k.outW));
        for (int i = 0; i < k.outW; ++i) col[i] = static_cast<int>(static_cast<long long>(i) * k.srcW / k.outW);
        RowScaler scaler;
        scaler.Prepare(col, k.srcW);
        std::vector<std::uint16_t> out(static_cast<std::size_t>(k.outW), 0xBEEF);
        scaler.Scale(src.data(), out.data(), k.a, k.b);
        for (int i = 0; i < k.outW; ++i)
            ASSERT_EQ(out[i], i >= k.a && i < k.b ? src[col[i]] : 0xBEEF)
                << k.srcW << " -> " << k.outW << " at " << i;
    }
}

}  // namespace
}  // namespace wce::display

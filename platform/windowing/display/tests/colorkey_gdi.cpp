// The overlay's colour key as programs draw it: a brush of 0xFF00FF or 0xF800F8 on a window surface.
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/windowing/display/display.h"

namespace wce::display {
namespace {

TEST(Overlay, KeyDrawnWithEitherColourSpelling) {
    // The two colours differ only in the low three bits of red and blue, which RGB565 drops, so
    // both end up as 0xF81F.
    for (COLORREF colour : {COLORREF(0xFF00FF), COLORREF(0xF800F8)}) {
        std::vector<std::uint16_t> px(200 * 100, 0);
        gdi::Surface surf{reinterpret_cast<std::uint8_t*>(px.data()), 200, 100, 400, gdi::Format::Rgb565};
        HDC dc = gdi::CreateSurfaceDC(surf, POINT{0, 0}, {});
        ASSERT_NE(dc, nullptr);
        HBRUSH key = CreateSolidBrush(colour);
        const RECT hole{50, 20, 150, 80};
        FillRect(dc, &hole, key);
        DeleteObject(key);
        DeleteDC(dc);

        Compositor c;
        Layer l;
        // The window sits at (100, 100), which puts the hole at 150 to 250 across and 120 to 180
        // down on the screen.
        l.screenRect = RECT{100, 100, 300, 200};
        l.pixels = px.data();
        l.strideBytes = 400;
        c.Compose({l}, RECT{0, 0, kScreenWidth, kScreenHeight});
        const std::uint16_t video = 0x07E0;
        // One green pixel stretched over the whole screen makes every key pixel green, whatever
        // its position.
        c.SetOverlayFrame(OverlayFrame{&video, 1, 1, 2});
        c.SetOverlay(true, RECT{0, 0, kScreenWidth, kScreenHeight}, Rgb565FromColorRef(0xF800F8));
        std::vector<std::uint16_t> out(kScreenPixels);
        c.FinalFrame(out.data());
        EXPECT_EQ(out[150 * kScreenWidth + 200], video) << std::hex << colour;
        // One pixel left of the hole, and below one row above it: the window's black must survive
        // there.
        EXPECT_EQ(out[150 * kScreenWidth + 149], 0) << std::hex << colour;
        EXPECT_EQ(out[119 * kScreenWidth + 200], 0) << std::hex << colour;
    }
}

}  // namespace
}  // namespace wce::display

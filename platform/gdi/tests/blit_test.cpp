// Pixel-exact tests of DIB sections, blits between depths, clipping, stretching, blending and keyed copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/core/handles.h"
#include "platform/gdi/surface.h"

using namespace wce::gdi;

namespace wce::gdi {
// Checks GDI drawing by the values it leaves in memory: a test prepares known pixels, makes a
// drawing call and compares the result with numbers worked out by hand or from the coordinates.
// Dib supplies the bitmaps; its set and raw reach the pixels through WritePixel and ReadPixel,
// past the DC, so a fault in a drawing call is not hidden by the same fault in reading back.
// Stored predicts what a colour loses in a format. Later tests cover pens, handle lifetimes and
// regions, and the last runs in child processes because it needs a screen that has not been drawn
// on.
Surface ScreenGeometry();  // the screen's size and format, without making its pixels
}  // namespace wce::gdi

namespace {

// A memory DC with a DIB section of the given depth selected.
struct Dib {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    std::uint8_t* bits = nullptr;
    // The constructor's initialiser list sets these before its body reads them to fill the header.
    int w, h, bpp;
    Dib(int w_, int h_, int bpp_, bool topDown = false) : w(w_), h(h_), bpp(bpp_) {
        // With BI_BITFIELDS the three colour masks must follow the 40-byte header directly, so
        // both sit in one struct that is passed as a BITMAPINFO.
        struct {
            BITMAPINFOHEADER hdr;
            DWORD masks[3];
        } bi{};
        bi.hdr.biSize = 40;
        bi.hdr.biWidth = w;
        // A negative height asks for top-down memory, a positive one for bottom-up.
        bi.hdr.biHeight = topDown ? -h : h;
        bi.hdr.biPlanes = 1;
        bi.hdr.biBitCount = static_cast<WORD>(bpp);
        // A 16-bit BI_RGB bitmap would mean 5-5-5, so the 5-6-5 layout has to be asked for through
        // masks. At 24 and 32 bpp the masks are filled in but BI_RGB does not use them.
        bi.hdr.biCompression = bpp == 16 ? BI_BITFIELDS : BI_RGB;
        bi.masks[0] = 0xF800;
        bi.masks[1] = 0x07E0;
        bi.masks[2] = 0x001F;
        void* p = nullptr;
        bmp = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<std::uint8_t*>(p);
        dc = CreateCompatibleDC(nullptr);
        // The bitmap that was selected before is kept, because the destructor has to put it back.
        old = SelectObject(dc, bmp);
    }
    ~Dib() {
        // The order matters: a bitmap still selected in a DC cannot be deleted, so the old one
        // goes back in before DeleteObject.
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    Format format() const { return bpp == 16 ? Format::Rgb565 : bpp == 24 ? Format::Bgr24 : Format::Bgra32; }
    // Looks the surface up by bitmap handle, so it works even while the bitmap is out of its DC.
    // If the lookup fails, the result is a default Surface with a null top.
    Surface surf() const {
        Surface s;
        GetBitmapSurface(bmp, &s);
        return s;
    }
    // Gives the stored value with its alpha byte, which a COLORREF from GetPixel cannot show.
    std::uint32_t raw(int x, int y) const { return ReadPixel(surf(), x, y); }
    void set(int x, int y, std::uint32_t v) const { WritePixel(surf(), x, y, v); }
    // FillRect takes the brush as an argument and nothing selects it, so it can be deleted
    // straight after.
    void fill(COLORREF c) const {
        HBRUSH b = CreateSolidBrush(c);
        RECT r{0, 0, w, h};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
};

// The colour a COLORREF has once stored at a depth.
COLORREF Stored(COLORREF c, Format f) { return PixelToColor(ColorToPixel(c, f), f); }

// Each case goes both ways: c must give px, and px must give back, which differs from c where low
// bits were cut. 0x00C7C7C7 has 24 in red and blue and 49 in green, and these widen to 0xC6 and
// 0xC7. The final sweep steps by 7; as 7 is odd, the low five bits still take each of their
// values.
TEST(Rgb565, ConversionsOfTheColoursUsed) {
    struct Case {
        COLORREF c;
        std::uint32_t px;
        COLORREF back;
    } cases[] = {
        {0x00FF00FF, 0xF81F, 0x00FF00FF},  // the skin key
        {0x00F800F8, 0xF81F, 0x00FF00FF},  // the video key: same pixel at 16 bpp
        {0x00000000, 0x0000, 0x00000000},
        {0x00FFFFFF, 0xFFFF, 0x00FFFFFF},
        {0x00212121, 0x2104, 0x00212021},  // picture background: green loses its low bits
        {0x000042FF, 0xFA00, 0x000041FF},  // notice pen 0x0042FF: green 0x42 -> 6 bits 0x10 -> 0x41
        {0x00C7C7C7, 0xC638, 0x00C6C7C6},
        {0x00080408, 0x0821, 0x00080408},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(ColorToPixel(k.c, Format::Rgb565), k.px) << std::hex << k.c;
        EXPECT_EQ(PixelToColor(k.px, Format::Rgb565), k.back) << std::hex << k.px;
    }
    // Widening replicates the high bits: every 5- and 6-bit value survives a round trip.
    for (std::uint32_t p = 0; p < 0x10000; p += 7) EXPECT_EQ(ColorToPixel(PixelToColor(p, Format::Rgb565), Format::Rgb565), p);
}

TEST(DibSection, BottomUpAndTopDownMemoryOrder) {
    for (bool topDown : {false, true}) {
        Dib d(5, 4, 16, topDown);
        ASSERT_NE(d.bmp, nullptr);
        for (int i = 0; i < 5 * 4 * 2 + 8; ++i) ASSERT_EQ(d.bits[i < 40 ? i : 0], 0) << "new DIB is black";
        // SetPixel returns the colour as stored. 0xFF00FF survives 5-6-5 unchanged, so the same
        // number comes back.
        EXPECT_EQ(SetPixel(d.dc, 1, 0, 0xFF00FF), 0xFF00FFu);  // top row, column 1
        std::uint16_t word;
        // Bottom-up memory begins with the lowest row, so the top row of four is the last one, at
        // byte 3 * 12 = 36, and column 1 lies at byte 38.
        int row = topDown ? 0 : 3;
        std::memcpy(&word, d.bits + row * 12 + 2, 2);  // 5 pixels at 16 bpp: 12 bytes per row
        EXPECT_EQ(word, 0xF81F) << "topDown=" << topDown;
        BITMAP bm{};
        // GetObject returns the number of bytes it wrote.
        ASSERT_EQ(GetObject(d.bmp, sizeof bm, &bm), static_cast<int>(sizeof bm));
        EXPECT_EQ(bm.bmWidth, 5);
        EXPECT_EQ(bm.bmHeight, 4);
        EXPECT_EQ(bm.bmWidthBytes, 12);
        EXPECT_EQ(bm.bmBitsPixel, 16);
        EXPECT_EQ(bm.bmPlanes, 1);
        // bmBits is the start of the memory in both orders, not the address of the top row.
        EXPECT_EQ(bm.bmBits, d.bits);
    }
}

TEST(DibSection, RejectsBadHeaders) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = 40;
    bi.bmiHeader.biWidth = 4;
    bi.bmiHeader.biHeight = 4;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 7;
    // A non-null start value shows that the failing call itself clears the pointer.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The depth becomes valid before the width becomes zero, so the second refusal can come only
    // from the width.
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biWidth = 0;
    EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

// Covers the nine pairs of source and destination depth. A colour loses bits when it is set in the
// source and perhaps again in the copy, hence Stored twice: 0x00123456 through a 16-bit source
// reads 0x00103452 even in a 24-bit destination. The width of 5 makes a 24-bit row 15 bytes, which
// is padded to 16.
TEST(BitBlt, EveryDepthPairCopiesExactly) {
    const COLORREF colours[] = {0x00FF00FF, 0x00123456, 0x00FFFFFF, 0x00000000, 0x0080C040};
    for (int sb : {16, 24, 32})
        for (int db : {16, 24, 32}) {
            Dib s(5, 1, sb), d(5, 1, db);
            for (int x = 0; x < 5; ++x) SetPixel(s.dc, x, 0, colours[x]);
            ASSERT_TRUE(BitBlt(d.dc, 0, 0, 5, 1, s.dc, 0, 0, SRCCOPY));
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(GetPixel(d.dc, x, 0), Stored(Stored(colours[x], s.format()), d.format()))
                    << sb << "->" << db << " x=" << x;
        }
}

TEST(BitBlt, ThirtyTwoBitCopyKeepsAlphaByte) {
    Dib s(2, 1, 32), d(2, 1, 32);
    // The two pixels have different alpha, and the second is white with alpha 0, which is not a
    // valid premultiplied colour. A copy that blended or filled in alpha would change it.
    s.set(0, 0, 0x80402010);
    s.set(1, 0, 0x00FFFFFF);
    ASSERT_TRUE(BitBlt(d.dc, 0, 0, 2, 1, s.dc, 0, 0, SRCCOPY));
    EXPECT_EQ(d.raw(0, 0), 0x80402010u);
    EXPECT_EQ(d.raw(1, 0), 0x00FFFFFFu);
}

TEST(BitBlt, ClipsAtEveryEdge) {
    // Source pixel (x, y) holds the value x + 16 y; the destination starts white.
    struct Case {
        int x, y, sx, sy;
    } cases[] = {{-3, 0, 0, 0}, {0, -3, 0, 0}, {7, 0, 0, 0}, {0, 7, 0, 0},
                 {-3, -3, 0, 0}, {7, 7, 0, 0}, {0, 0, -2, 0}, {0, 0, 0, -2}, {2, 2, 3, 3}};
    // The first four cases push the destination over the left, top, right and bottom edges, the
    // next two over opposite corners, and the last three start the source outside or run past its
    // end. BitBlt must still return true and copy just the part that exists on both sides.
    for (const auto& k : cases) {
        Dib s(5, 5, 32), d(10, 10, 32);
        // Source pixels have alpha 0xFF while the white fill leaves alpha 0, so copied and
        // untouched pixels differ in the top byte too.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) s.set(x, y, 0xFF000000u | (x + 16 * y));
        d.fill(0xFFFFFF);
        ASSERT_TRUE(BitBlt(d.dc, k.x, k.y, 5, 5, s.dc, k.sx, k.sy, SRCCOPY));
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                // Maps a destination pixel back to its source. With case {2, 2, 3, 3}, destination
                // (2, 2) takes source (3, 3), value 3 + 48 = 51, and destination (4, 4) would need
                // source (5, 5), which does not exist, so it stays white.
                int sx = x - k.x + k.sx, sy = y - k.y + k.sy;
                bool inside = x >= k.x && x < k.x + 5 && y >= k.y && y < k.y + 5 && sx >= 0 && sx < 5 && sy >= 0 && sy < 5;
                std::uint32_t want = inside ? 0xFF000000u | (sx + 16 * sy) : 0x00FFFFFFu;
                ASSERT_EQ(d.raw(x, y), want) << "case " << k.x << "," << k.y << "," << k.sx << "," << k.sy
                                             << " at " << x << "," << y;
            }
    }
}

TEST(BitBlt, WholeRowsAsOneBlock) {
    for (bool topDown : {false, true}) {
        // Four 16-bit pixels fill 8 bytes with no padding, and the blit spans the full width, so
        // consecutive rows are one unbroken run of memory in either row order.
        Dib s(4, 4, 16, topDown), d(4, 4, 16, topDown);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) s.set(x, y, 0x100 * (y + 1) + x);
        // Source rows 2 and 3 land in rows 1 and 2. Source row y holds 0x100 * (y + 1), so
        // destination row 1 must hold 0x300 and row 2 must hold 0x400. The rows around them stay
        // 0.
        ASSERT_TRUE(BitBlt(d.dc, 0, 1, 4, 2, s.dc, 0, 2, SRCCOPY));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(d.raw(x, y), y == 1 || y == 2 ? 0x100u * (y + 2) + x : 0u) << topDown << " " << x << "," << y;
        // Scrolling up by one row within the same surface.
        ASSERT_TRUE(BitBlt(s.dc, 0, 0, 4, 3, s.dc, 0, 1, SRCCOPY));
        // Row y now holds what row y + 1 held. Row 3 was only a source and is not checked.
        for (int y = 0; y < 3; ++y) EXPECT_EQ(s.raw(2, y), 0x100u * (y + 2) + 2) << topDown;
    }
}

TEST(BitBlt, OverlappingCopyWithinOneSurface) {
    Dib d(6, 1, 16);
    for (int x = 0; x < 6; ++x) d.set(x, 0, x + 1);
    // Source 0..4 and destination 1..5 overlap. A plain left-to-right copy would read pixels it
    // had just written and smear the first value into 1, 1, 1, 1, 1, 1.
    ASSERT_TRUE(BitBlt(d.dc, 1, 0, 5, 1, d.dc, 0, 0, SRCCOPY));
    const std::uint32_t want[] = {1, 1, 2, 3, 4, 5};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(d.raw(x, 0), want[x]);
}

TEST(BitBlt, ViewportOriginAndSurfaceDcClip) {
    Dib s(2, 2, 16), d(8, 8, 16);
    s.fill(0xFFFFFF);
    // The viewport origin moves logical (0, 0) to pixel (3, 4), so the 2 x 2 copy covers columns 3
    // and 4 of rows 4 and 5.
    SetViewportOrgEx(d.dc, 3, 4, nullptr);
    ASSERT_TRUE(BitBlt(d.dc, 0, 0, 2, 2, s.dc, 0, 0, SRCCOPY));
    // GetPixel takes logical coordinates as well, so the origin has to go back to zero before the
    // checks use plain pixel positions.
    SetViewportOrgEx(d.dc, 0, 0, nullptr);
    EXPECT_EQ(GetPixel(d.dc, 3, 4), 0xFFFFFFu);
    EXPECT_EQ(GetPixel(d.dc, 4, 5), 0xFFFFFFu);
    EXPECT_EQ(GetPixel(d.dc, 2, 4), 0u);
    EXPECT_EQ(GetPixel(d.dc, 5, 6), 0u);

    // A window-style DC: origin (2, 1) and two visible rectangles.
    Surface surf = d.surf();
    d.fill(0);
    // This DC draws straight into d's pixels, so it is deleted below while d still exists. The
    // clip rectangles are in surface coordinates and are not shifted by the origin.
    HDC w = CreateSurfaceDC(surf, POINT{2, 1}, {RECT{2, 1, 4, 3}, RECT{6, 5, 8, 8}});
    ASSERT_NE(w, nullptr);
    RECT all{-10, -10, 20, 20};
    HBRUSH b = CreateSolidBrush(0x0000FF);
    // In surface terms the fill spans -8 to 22 both ways, more than the whole bitmap, so the clip
    // alone decides which pixels turn red.
    FillRect(w, &all, b);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The right and bottom edges of a clip rectangle are exclusive: columns 2 and 3 belong
            // to the first one, column 4 does not.
            bool in = (x >= 2 && x < 4 && y >= 1 && y < 3) || (x >= 6 && y >= 5);
            ASSERT_EQ(d.raw(x, y), in ? 0xF800u : 0u) << x << "," << y;
        }
    EXPECT_EQ(GetPixel(w, 0, 0), 0x0000FFu);      // logical (0,0) is surface (2,1)
    EXPECT_EQ(GetPixel(w, 2, 0), CLR_INVALID);    // surface (4,1): outside the clip
    EXPECT_EQ(GetDeviceCaps(w, BITSPIXEL), 16);
    DeleteDC(w);
    DeleteObject(b);
}

TEST(StretchBlt, UpAndDownNearest) {
    Dib s(4, 2, 32), up(8, 4, 32), down(2, 1, 32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) s.set(x, y, 0xFF000000u | (x + 16 * y));
    // Doubling makes a 2 x 2 block of each source pixel, so destination (5, 3) must show source
    // (2, 1), value 2 + 16 = 18.
    ASSERT_TRUE(StretchBlt(up.dc, 0, 0, 8, 4, s.dc, 0, 0, 4, 2, SRCCOPY));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(up.raw(x, y), 0xFF000000u | (x / 2 + 16 * (y / 2))) << x << "," << y;
    // Halving takes the first pixel of each pair (the one under the destination pixel's centre,
    // rounding down on the exact boundary).
    ASSERT_TRUE(StretchBlt(down.dc, 0, 0, 2, 1, s.dc, 0, 0, 4, 2, SRCCOPY));
    // The centre of destination pixel 0 is 0.5, which scales to source 1.0, the border of pixels 0
    // and 1, and 0 is taken. Pixel 1 scales from 1.5 to 3.0 and takes 2. Vertically the centre
    // also falls on a border and takes row 0, so no 16 is added.
    EXPECT_EQ(down.raw(0, 0), 0xFF000000u | 0);
    EXPECT_EQ(down.raw(1, 0), 0xFF000000u | 2);
    // Different depths while stretching: 16 -> 32 widens exactly.
    Dib s16(1, 1, 16), d32(3, 3, 32);
    s16.set(0, 0, 0xF81F);
    ASSERT_TRUE(StretchBlt(d32.dc, 0, 0, 3, 3, s16.dc, 0, 0, 1, 1, SRCCOPY));
    // The mask leaves the alpha byte out of the comparison.
    EXPECT_EQ(d32.raw(2, 2) & 0xFFFFFF, 0xFF00FFu);
}

TEST(AlphaBlend, ConstantAlpha) {
    Dib s(2, 2, 16), d(2, 2, 16);
    s.fill(0xFFFFFF);
    d.fill(0);
    // The fields are operation, flags, constant alpha and alpha format. Format 0 means the
    // constant is the only alpha, as a 16-bit source has none of its own.
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 128, 0};
    ASSERT_TRUE(AlphaBlend(d.dc, 0, 0, 2, 2, s.dc, 0, 0, 2, 2, bf));
    // 255 * 128 / 255 = 128 -> 5 bits 16 -> widened 0x84; 6 bits 32 -> 0x82.
    EXPECT_EQ(GetPixel(d.dc, 1, 1), 0x00848284u);
    // Constant alpha 0 changes nothing; 255 copies.
    bf.SourceConstantAlpha = 0;
    // Black again, so that leftovers of the first blend cannot pass for the result of alpha 0. The
    // alpha 255 call needs no refill, since the call before it left the black in place.
    d.fill(0);
    ASSERT_TRUE(AlphaBlend(d.dc, 0, 0, 2, 2, s.dc, 0, 0, 2, 2, bf));
    EXPECT_EQ(GetPixel(d.dc, 0, 0), 0u);
    bf.SourceConstantAlpha = 255;
    ASSERT_TRUE(AlphaBlend(d.dc, 0, 0, 2, 2, s.dc, 0, 0, 2, 2, bf));
    EXPECT_EQ(GetPixel(d.dc, 0, 0), 0xFFFFFFu);
}

TEST(AlphaBlend, PerPixelPremultiplied) {
    Dib s(3, 1, 32), d(3, 1, 32);
    s.set(0, 0, 0x00000000);  // transparent: destination kept
    s.set(1, 0, 0xFF00FF00);  // opaque green
    s.set(2, 0, 0x80800000);  // half red, premultiplied
    for (int x = 0; x < 3; ++x) d.set(x, 0, 0xFF0000FF);
    // A constant alpha of 255 has no effect of its own and leaves the blend to the alpha of each
    // source pixel.
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(AlphaBlend(d.dc, 0, 0, 3, 1, s.dc, 0, 0, 3, 1, bf));
    EXPECT_EQ(d.raw(0, 0), 0xFF0000FFu);
    EXPECT_EQ(d.raw(1, 0), 0xFF00FF00u);
    // The result is source + destination * (255 - alpha) / 255. With alpha 0x80 that keeps 127 of
    // the blue, 0x7F, adds the red 0x80 as it stands, and gives alpha 128 + 127 = 255.
    EXPECT_EQ(d.raw(2, 0), 0xFF80007Fu);
    // Onto a 16-bpp screen surface.
    Dib d16(3, 1, 16);
    d16.fill(0xFF0000);  // blue
    ASSERT_TRUE(AlphaBlend(d16.dc, 0, 0, 3, 1, s.dc, 0, 0, 3, 1, bf));
    EXPECT_EQ(d16.raw(0, 0), 0x001Fu);
    EXPECT_EQ(d16.raw(1, 0), 0x07E0u);
    // The same blend cut to 5 bits a channel: 0x80 gives 16, 0x7F gives 15, together 0x800F.
    EXPECT_EQ(d16.raw(2, 0), (0x80u >> 3) << 11 | (0x7Fu >> 3));
}

TEST(AlphaBlend, RefusesBadArguments) {
    Dib s(2, 2, 32), d(2, 2, 32);
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // Columns 1 to 2 of a source only 2 wide reach one column too far. BitBlt clips such a source,
    // but AlphaBlend has to refuse it.
    EXPECT_FALSE(AlphaBlend(d.dc, 0, 0, 2, 2, s.dc, 1, 0, 2, 2, bf));  // source rect outside the source
    EXPECT_FALSE(AlphaBlend(d.dc, 0, 0, 2, 2, s.dc, 0, 0, 0, 2, bf));
    bf.BlendOp = 1;
    EXPECT_FALSE(AlphaBlend(d.dc, 0, 0, 2, 2, s.dc, 0, 0, 2, 2, bf));
    // The operation is put right again so that the missing source DC is the only thing left to
    // refuse.
    bf.BlendOp = AC_SRC_OVER;
    EXPECT_FALSE(AlphaBlend(d.dc, 0, 0, 2, 2, nullptr, 0, 0, 2, 2, bf));
}

TEST(TransparentImage, KeyComparedInSourceFormat) {
    // At 16 bpp both keys name the pixel 0xF81F.
    for (COLORREF key : {0x00FF00FFu, 0x00F800F8u}) {
        Dib s(3, 1, 16), d(3, 1, 16);
        // Blue is 31 in the key pixel and 30 in the third one, so the third shows that the
        // comparison is exact and has no tolerance.
        s.set(0, 0, 0xF81F);
        s.set(1, 0, 0x07E0);
        s.set(2, 0, 0xF81E);  // one step off the key: copied
        d.fill(0x0000FF);
        ASSERT_TRUE(TransparentImage(d.dc, 0, 0, 3, 1, s.dc, 0, 0, 3, 1, key));
        EXPECT_EQ(d.raw(0, 0), 0xF800u) << "key pixel leaves the destination";
        EXPECT_EQ(d.raw(1, 0), 0x07E0u);
        EXPECT_EQ(d.raw(2, 0), 0xF81Eu);
    }
    // At 32 bpp the two keys differ; the alpha byte is not compared.
    Dib s(2, 1, 32), d(2, 1, 16);
    s.set(0, 0, 0xFFFF00FF);
    s.set(1, 0, 0x00F800F8);
    d.fill(0);
    // The key has to be compared before the pixel is converted. 0x00F800F8 does not match at 32
    // bpp and is copied, though it becomes 0xF81F in the destination, just as the key would.
    ASSERT_TRUE(TransparentImage(d.dc, 0, 0, 2, 1, s.dc, 0, 0, 2, 1, 0xFF00FF));
    EXPECT_EQ(d.raw(0, 0), 0u);
    EXPECT_EQ(d.raw(1, 0), 0xF81Fu);
    // The source may be a bitmap handle, and the copy may stretch.
    Dib big(4, 2, 16);
    big.fill(0x00FF00);
    Dib src(2, 1, 16);
    src.set(0, 0, 0xF81F);
    src.set(1, 0, 0x001F);
    // SelectObject hands back the bitmap that leaves the DC. Selecting it again after the blit
    // puts src in the state its destructor expects.
    HGDIOBJ keep = SelectObject(src.dc, src.old);  // free the bitmap from its DC
    ASSERT_TRUE(TransparentImage(big.dc, 0, 0, 4, 2, reinterpret_cast<HANDLE>(src.bmp), 0, 0, 2, 1, 0xF800F8));
    SelectObject(src.dc, keep);
    // Each source pixel covers a 2 x 2 block: the left one is the key and leaves the green, the
    // right one is copied.
    EXPECT_EQ(big.raw(0, 0), 0x07E0u);
    EXPECT_EQ(big.raw(1, 1), 0x07E0u);
    EXPECT_EQ(big.raw(2, 0), 0x001Fu);
    EXPECT_EQ(big.raw(3, 1), 0x001Fu);
}

TEST(Fill, BrushesPatBltAndAlphaByte) {
    Dib d(4, 4, 32);
    d.fill(0xFFFFFF);
    EXPECT_EQ(d.raw(0, 0), 0x00FFFFFFu) << "GDI fills write alpha 0";
    RECT r{1, 1, 3, 3};
    // Filling with the null brush succeeds and changes nothing, so a true result does not prove
    // that pixels were written.
    EXPECT_TRUE(FillRect(d.dc, &r, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))));
    EXPECT_EQ(d.raw(1, 1), 0x00FFFFFFu);
    SelectObject(d.dc, GetStockObject(BLACK_BRUSH));
    // PatBlt paints with the brush selected in the DC, here columns and rows 1 and 2, so pixel (3,
    // 3) stays white.
    ASSERT_TRUE(PatBlt(d.dc, 1, 1, 2, 2, PATCOPY));
    EXPECT_EQ(d.raw(1, 1) & 0xFFFFFF, 0u);
    EXPECT_EQ(d.raw(3, 3) & 0xFFFFFF, 0xFFFFFFu);
    ASSERT_TRUE(PatBlt(d.dc, 0, 0, 1, 1, DSTINVERT));
    EXPECT_EQ(d.raw(0, 0) & 0xFFFFFF, 0u);
    EXPECT_FALSE(BitBlt(d.dc, 0, 0, 1, 1, d.dc, 0, 0, SRCAND)) << "raster operations other than the used ones are refused";
    // Column 4 is the first one outside a bitmap 4 wide.
    EXPECT_EQ(GetPixel(d.dc, 4, 0), CLR_INVALID);
}

TEST(Pens, LinesDashesAndRectangles) {
    Dib d(30, 12, 16);
    HPEN red = CreatePen(PS_SOLID, 1, 0x0000FF);
    HGDIOBJ old = SelectObject(d.dc, red);
    // LineTo starts at the DC's current position, which MoveToEx sets, so each line below is
    // preceded by its own move.
    MoveToEx(d.dc, 2, 5, nullptr);
    ASSERT_TRUE(LineTo(d.dc, 8, 5));
    for (int x = 0; x < 12; ++x) EXPECT_EQ(d.raw(x, 5), x >= 2 && x < 8 ? 0xF800u : 0u) << x;  // end point excluded
    // Polyline: two segments, the last point not drawn.
    POINT pts[] = {{0, 0}, {0, 3}, {3, 3}};
    ASSERT_TRUE(Polyline(d.dc, pts, 3));
    EXPECT_EQ(d.raw(0, 2), 0xF800u);
    EXPECT_EQ(d.raw(2, 3), 0xF800u);
    // The corner (0, 3) is drawn because the second segment starts there; only the end of the
    // whole polyline is left out.
    EXPECT_EQ(d.raw(3, 3), 0u);
    // Dashed: 18 on, 6 off.
    HPEN dash = CreatePen(PS_DASH, 1, 0xFFFFFF);
    SelectObject(d.dc, dash);
    MoveToEx(d.dc, 0, 8, nullptr);
    LineTo(d.dc, 30, 8);
    // The pattern repeats after 24 pixels, so the row is wide enough to show the second dash begin
    // at 24.
    for (int x = 0; x < 30; ++x) EXPECT_EQ(d.raw(x, 8), x < 18 || x >= 24 ? 0xFFFFu : 0u) << x;
    // Width 3 covers three rows.
    HPEN thick = CreatePen(PS_SOLID, 3, 0x00FF00);
    SelectObject(d.dc, thick);
    MoveToEx(d.dc, 20, 2, nullptr);
    LineTo(d.dc, 25, 2);
    // The width is centred on the line: y = 2 covers rows 1 to 3, and row 4 stays black.
    EXPECT_EQ(d.raw(21, 1), 0x07E0u);
    EXPECT_EQ(d.raw(21, 3), 0x07E0u);
    EXPECT_EQ(d.raw(21, 4), 0u);
    EXPECT_FALSE(DeleteObject(thick)) << "a selected pen stays alive";
    // Taking the last pen out of the DC makes it deletable. The other two were released when the
    // next pen replaced them.
    SelectObject(d.dc, old);
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_TRUE(DeleteObject(dash));
    EXPECT_TRUE(DeleteObject(thick));

    // Rectangle: pen outline on the inside edge, brush inside; NULL_BRUSH leaves the inside.
    Dib r(6, 6, 16);
    r.fill(0x00FF00);
    SelectObject(r.dc, GetStockObject(WHITE_PEN));
    SelectObject(r.dc, GetStockObject(BLACK_BRUSH));
    // The right and bottom edges are exclusive, so the outline runs through 0 and 4, and pixel (5,
    // 5) keeps the green.
    ASSERT_TRUE(Rectangle(r.dc, 0, 0, 5, 5));
    EXPECT_EQ(r.raw(0, 0), 0xFFFFu);
    EXPECT_EQ(r.raw(4, 4), 0xFFFFu);
    EXPECT_EQ(r.raw(2, 2), 0u);
    EXPECT_EQ(r.raw(5, 5), 0x07E0u);
    SelectObject(r.dc, GetStockObject(NULL_BRUSH));
    // The first rectangle left its inside black. Filling with green again shows whether the null
    // brush really leaves the inside alone.
    r.fill(0x00FF00);
    ASSERT_TRUE(Rectangle(r.dc, 0, 0, 5, 5));
    EXPECT_EQ(r.raw(2, 2), 0x07E0u);
}

TEST(Objects, HandlesSelectionAndLifetime) {
    HBITMAP b = CreateCompatibleBitmap(nullptr, 4, 4);
    ASSERT_NE(b, nullptr);
    // Handles have to fit in 32 bits even where pointers are wider.
    EXPECT_LE(reinterpret_cast<std::uintptr_t>(b), 0xFFFFFFFFu);
    BITMAP bm{};
    GetObject(b, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 16) << "compatible with the 16-bpp screen";
    HDC a = CreateCompatibleDC(nullptr), c = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(a, b);
    // A new memory DC already holds a bitmap, so the first selection returns a handle and not
    // null. That handle must go back in before b can be deleted.
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(GetCurrentObject(a, OBJ_BITMAP), static_cast<HGDIOBJ>(b));
    EXPECT_EQ(SelectObject(c, b), nullptr) << "a bitmap is selected in one DC at a time";
    EXPECT_FALSE(DeleteObject(b)) << "selected bitmaps are not deleted";
    EXPECT_EQ(SelectObject(a, old), static_cast<HGDIOBJ>(b));
    EXPECT_TRUE(DeleteObject(b));
    // The handle is stale now: a second delete fails with an error code, and GetObject reports 0
    // bytes.
    EXPECT_FALSE(DeleteObject(b));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetObject(b, sizeof bm, &bm), 0);
    EXPECT_EQ(GetDeviceCaps(a, BITSPIXEL), 16);
    EXPECT_EQ(GetDeviceCaps(a, LOGPIXELSY), 96);
    EXPECT_EQ(GetObjectType(a), static_cast<DWORD>(OBJ_MEMDC));
    EXPECT_EQ(ExtEscape(a, 0x1000B1, 0, nullptr, 768000, nullptr), 0) << "unknown escapes fail";
    EXPECT_TRUE(DeleteDC(a));
    EXPECT_TRUE(DeleteDC(c));
    // A deleted DC handle is refused just like a deleted bitmap.
    EXPECT_FALSE(DeleteDC(a));
    EXPECT_EQ(GetStockObject(NULL_BRUSH), GetStockObject(HOLLOW_BRUSH));
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH))) << "deleting a stock object is harmless";
    EXPECT_NE(GetObjectType(GetStockObject(WHITE_BRUSH)), 0u);
}

TEST(Regions, CombineModes) {
    // a and b overlap in the square from 5 to 10. d starts empty because CombineRgn writes into a
    // region that already exists and does not create one.
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), d = CreateRectRgn(0, 0, 0, 0);
    struct Case {
        int mode, result;
        POINT in, out;
        RECT box;
    } cases[] = {
        {RGN_AND, SIMPLEREGION, {6, 6}, {2, 2}, {5, 5, 10, 10}},
        {RGN_OR, COMPLEXREGION, {12, 12}, {12, 2}, {0, 0, 15, 15}},
        {RGN_DIFF, COMPLEXREGION, {2, 2}, {6, 6}, {0, 0, 10, 10}},
        {RGN_XOR, COMPLEXREGION, {12, 12}, {6, 6}, {0, 0, 15, 15}},
        {RGN_COPY, SIMPLEREGION, {1, 1}, {11, 11}, {0, 0, 10, 10}},
    };
    // Each case names one point inside and one outside, so a wrong shape with the right bounding
    // box still fails. RGN_DIFF is such a case: it cuts the corner from 5 to 10 out of a, yet the
    // box remains 0 to 10.
    for (const auto& k : cases) {
        EXPECT_EQ(CombineRgn(d, a, b, k.mode), k.result) << k.mode;
        EXPECT_TRUE(PtInRegion(d, k.in.x, k.in.y)) << k.mode;
        EXPECT_FALSE(PtInRegion(d, k.out.x, k.out.y)) << k.mode;
        RECT box;
        GetRgnBox(d, &box);
        // RECT is four LONGs without padding, so comparing the bytes compares the values.
        EXPECT_EQ(std::memcmp(&box, &k.box, sizeof box), 0) << k.mode;
    }
    HRGN far = CreateRectRgn(50, 50, 60, 60);
    EXPECT_EQ(CombineRgn(d, a, far, RGN_AND), NULLREGION);
    // Combining by OR needs two sources, so a null second one is an error.
    EXPECT_EQ(CombineRgn(d, a, nullptr, RGN_OR), ERROR);
    // Round trip through region data (as a region built from a bitmap's runs).
    CombineRgn(d, a, b, RGN_OR);
    // With a null buffer the call returns the size needed; the second call fills the buffer and
    // returns the same number.
    DWORD n = GetRegionData(d, 0, nullptr);
    std::vector<char> buf(n);
    ASSERT_EQ(GetRegionData(d, n, reinterpret_cast<RGNDATA*>(buf.data())), n);
    HRGN e = ExtCreateRegion(nullptr, n, reinterpret_cast<RGNDATA*>(buf.data()));
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(EqualRgn(d, e));
    // After the move by 100 the point (1, 1) of the original shape is at (101, 1).
    EXPECT_EQ(OffsetRgn(e, 100, 0), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(e, 101, 1));
    for (HRGN h : {a, b, d, e, far}) EXPECT_TRUE(DeleteObject(h));
}

}  // namespace

// A program that only makes and deletes memory DCs never makes the screen's own 750 KB of pixels
// (the window system gives it DCs of its own). In a child, so that no other test made them before.
TEST(ScreenPixels, NotMadeByMemoryDcs) {
    // In this style gtest starts the test program again for each child and runs this test alone
    // there, so nothing drawn earlier in the parent is carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code, 0 for success. It draws on its own bitmap and asks
    // for the depth, then checks that the screen's top pointer is still null. At 800 x 480 and 2
    // bytes a pixel, that is 768000 bytes not spent.
    EXPECT_EXIT(
        {
            HDC dc = CreateCompatibleDC(nullptr);
            HBITMAP b = CreateCompatibleBitmap(dc, 8, 8);
            HGDIOBJ old = SelectObject(dc, b);
            BitBlt(dc, 0, 0, 8, 8, nullptr, 0, 0, BLACKNESS);
            SelectObject(dc, old);
            DeleteObject(b);
            const bool deleted = DeleteDC(dc) && GetDeviceCaps(CreateCompatibleDC(nullptr), BITSPIXEL) == 16;
            std::_Exit(deleted && ScreenGeometry().top == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Drawing on the screen's DC makes them.
    EXPECT_EXIT(
        {
            HDC screen = ScreenDC();
            SetPixel(screen, 1, 1, RGB(255, 255, 255));
            std::_Exit(ScreenGeometry().top != nullptr && GetPixel(screen, 1, 1) == RGB(255, 255, 255) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

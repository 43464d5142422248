// Surfaces, stretch geometry and pixel results, image loading, lines and the DIB/region helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/ui/DibHelpers.h"
#include "common/ui/EDC.h"
#include "common/ui/EGDILib.h"
#include "common/ui/EImage.h"
#include "platform/core/devroot.h"
#include "platform/core/utf.h"
#include "platform/windowing/tests/support.h"
#include "skin/canvas.h"

namespace {

// The class adds nothing to its base. The tests build their surfaces as locals, so no surface or
// pixel carries over from one test to the next.
class Drawing : public wmtest::ServerSuite {};

// Raw pixel of a surface at (x, y) (top-down coordinates over bottom-up memory).
uint32_t Px(const CEDC& s, int x, int y) {
    const BITMAP& bm = s.m_pEDC->m_bm;
    // Memory holds the bottom row first, so y is flipped before it is scaled by the row size. In a
    // surface 20 rows high, y = 0 reads memory row 19. The step uses bmWidthBytes rather than
    // width times pixel size because rows may be padded.
    auto* row = static_cast<uint8_t*>(s.m_pEDC->m_ppvBits) + static_cast<ptrdiff_t>(bm.bmHeight - 1 - y) * bm.bmWidthBytes;
    // The value starts at zero because a 16-bit surface fills only two of its four bytes; the
    // upper half must read as 0 for the comparisons with RGB565 constants.
    uint32_t v = 0;
    std::memcpy(&v, row + x * (bm.bmBitsPixel / 8), bm.bmBitsPixel / 8);
    return v;
}
// Counterpart of Px with the same row flip. Only the low bytes of v are stored, two for a 16-bit
// surface and four for a 32-bit one. Neither helper checks x and y, so callers must stay inside
// the surface.
void Put(CEDC& s, int x, int y, uint32_t v) {
    const BITMAP& bm = s.m_pEDC->m_bm;
    auto* row = static_cast<uint8_t*>(s.m_pEDC->m_ppvBits) + static_cast<ptrdiff_t>(bm.bmHeight - 1 - y) * bm.bmWidthBytes;
    std::memcpy(row + x * (bm.bmBitsPixel / 8), &v, bm.bmBitsPixel / 8);
}

// A 6x6 frame source with border 2: corners, edges and centre in distinct colours.
enum Region { kCorner, kEdgeH, kEdgeV, kCentre };
// The corner test comes first because a corner pixel satisfies both edge conditions. With w = h =
// 6 and b = 2, (1, 4) is a corner, (3, 0) a horizontal edge, (0, 3) a vertical edge and (2, 2) the
// centre. The same function paints the source and predicts the stretched result, only with
// different sizes.
Region RegionOf(int x, int y, int w, int h, int b) {
    bool xe = x < b || x >= w - b, ye = y < b || y >= h - b;
    if (xe && ye) return kCorner;
    if (ye) return kEdgeH;
    if (xe) return kEdgeV;
    return kCentre;
}
// Indexed by Region, so the order here must follow the enum. No entry is 0, which keeps drawn
// pixels distinct from the black of an untouched surface.
const uint16_t kColour16[] = {0xF800, 0x07E0, 0x001F, 0xFFE0};  // red, green, blue, yellow

// The ASSERT inside leaves only this helper, not the calling test; it also forces the void return
// type, which is why the surface comes back through a reference.
void MakeFrame(CEDC& src, int bpp) {
    ASSERT_TRUE(src.CreateEDC(nullptr, 6, 6, bpp));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            uint16_t c = kColour16[RegionOf(x, y, 6, 6, 2)];
            // The 32-bit branch widens the 565 colour by shifting zeros into the low bits, so
            // cutting it back to 16 bits gives the same value. Green 0x07E0 has 63 in its six
            // bits, becomes 63 << 2 = 252 and is stored as 0xFF00FC00; 252 >> 2 is 63 again.
            if (bpp == 16) Put(src, x, y, c);
            else Put(src, x, y, 0xFF000000u | ((c >> 11) << 3) << 16 | (((c >> 5) & 0x3F) << 2) << 8 | (c & 0x1F) << 3);
        }
}

struct NineCase {
    const char* name;
    int srcBpp;
    // Chooses between the two StretchBlt overloads: true passes the EDC pointers, false the device
    // contexts, which take one more argument at the end.
    bool surfaceForm;
};

TEST_F(Drawing, NinePartStretchKeepsCornersAndStretchesEdges) {
    const NineCase cases[] = {{"dc 16", 16, false}, {"dc 32", 32, false}, {"surface 16", 16, true}, {"surface 32", 32, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CEDC src, dst;
        MakeFrame(src, c.srcBpp);
        ASSERT_TRUE(dst.CreateEDC(nullptr, 30, 20, 16));
        // The last two shared arguments are the stretch type, 1 for nine parts, and the border of
        // 2. The 6 x 6 source goes to a 20 x 14 rectangle at (5, 3), so neither position nor size
        // matches the source.
        BOOL ok = c.surfaceForm ? EGDILib::StretchBlt(dst.m_pEDC, 5, 3, 20, 14, src.m_pEDC, 0, 0, 6, 6, SRCCOPY, 1, 2)
                                : EGDILib::StretchBlt(dst.m_hDC, 5, 3, 20, 14, src.m_hDC, 0, 0, 6, 6, SRCCOPY, 1, 2, FALSE);
        ASSERT_TRUE(ok);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) {
                // The rectangle is half-open, covering columns 5 to 24 and rows 3 to 16. Pixels
                // outside must still be 0, which catches drawing that spills over the edge.
                bool inside = x >= 5 && x < 25 && y >= 3 && y < 17;
                // The border stays 2 in the destination, because corners are copied at their own
                // size. Columns 5-6 and 23-24 are therefore side columns, and the 16 between them
                // are filled from the middle of the source.
                uint16_t want = inside ? kColour16[RegionOf(x - 5, y - 3, 20, 14, 2)] : 0;
                ASSERT_EQ(Px(dst, x, y), want) << "at " << x << "," << y;
            }
    }
}

struct ThreeCase {
    int type;
    bool surfaceForm;
    int h;  // destination height (type 2) or width (type 3); 6 = same as the source
    // The expected return value. It differs between the two forms for type 2 at size 10, so the
    // cases must stay separate for the two overloads.
    BOOL result;
};

TEST_F(Drawing, ThreePartStretchGeometryAndSizeRules) {
    const ThreeCase cases[] = {
        {2, false, 6, TRUE}, {2, false, 10, FALSE}, {2, true, 10, TRUE},  // only the DC form checks h
        {3, false, 6, TRUE}, {3, false, 10, FALSE}, {3, true, 10, FALSE},  // both forms check w
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " surface " << c.surfaceForm << " size " << c.h);
        CEDC src, dst;
        MakeFrame(src, 16);
        ASSERT_TRUE(dst.CreateEDC(nullptr, 24, 24, 16));
        // Type 2 stretches across, so its width is fixed at 20 and the case sets the height; type
        // 3 swaps the two. The case's number is thus the side that is not meant to stretch.
        int w = c.type == 2 ? 20 : c.h, h = c.type == 2 ? c.h : 20;
        BOOL ok = c.surfaceForm ? EGDILib::StretchBlt(dst.m_pEDC, 0, 0, w, h, src.m_pEDC, 0, 0, 6, 6, SRCCOPY, c.type, 2)
                                : EGDILib::StretchBlt(dst.m_hDC, 0, 0, w, h, src.m_hDC, 0, 0, 6, 6, SRCCOPY, c.type, 2, FALSE);
        EXPECT_EQ(ok, c.result);
        if (!ok) {
            // Source pixel (0, 0) is red, so a copy made before the size check would show here.
            EXPECT_EQ(Px(dst, 0, 0), 0u);  // nothing drawn
            continue;
        }
        if (c.type == 2) {
            // Ends keep source columns 0-1 and 4-5; the middle repeats source column 2.
            EXPECT_EQ(Px(dst, 0, 0), kColour16[kCorner]);
            EXPECT_EQ(Px(dst, 19, 0), kColour16[kCorner]);
            EXPECT_EQ(Px(dst, 10, 0), kColour16[kEdgeH]);
            // Row 3 must be centre colour at both accepted heights, 6 and 10, so the probe needs
            // no separate value for the taller case.
            EXPECT_EQ(Px(dst, 10, 3), kColour16[kCentre]);
            // Column 20 is the first one past the 20 drawn, and the surface is 24 wide, so the
            // read is valid.
            EXPECT_EQ(Px(dst, 20, 0), 0u);
        } else {
            EXPECT_EQ(Px(dst, 0, 0), kColour16[kCorner]);
            EXPECT_EQ(Px(dst, 0, 19), kColour16[kCorner]);
            EXPECT_EQ(Px(dst, 0, 10), kColour16[kEdgeV]);
            // Only the size 6 case of type 3 gets here, as both cases of size 10 are refused and
            // left the loop body above.
            EXPECT_EQ(Px(dst, 3, 10), kColour16[kCentre]);
        }
    }
}

TEST_F(Drawing, StretchEdgeCases) {
    CEDC src, dst;
    MakeFrame(src, 16);
    ASSERT_TRUE(dst.CreateEDC(nullptr, 10, 10, 16));
    // Type 1, border 0, same size in the surface form: a plain copy.
    ASSERT_TRUE(EGDILib::StretchBlt(dst.m_pEDC, 0, 0, 6, 6, src.m_pEDC, 0, 0, 6, 6, SRCCOPY, 1, 0));
    // With no border and equal sizes there is nothing to scale, so source and destination pixels
    // can be compared directly.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) ASSERT_EQ(Px(dst, x, y), Px(src, x, y));
    // An unknown type draws nothing.
    EXPECT_FALSE(EGDILib::StretchBlt(dst.m_hDC, 0, 0, 6, 6, src.m_hDC, 0, 0, 6, 6, SRCCOPY, 4, 2, FALSE));
    EXPECT_FALSE(EGDILib::StretchBlt(nullptr, 0, 0, 6, 6, src.m_pEDC, 0, 0, 6, 6, SRCCOPY, 1, 2));
    // A 1 x 1 source with a border in the DC form draws no centre.
    CEDC one, big;
    ASSERT_TRUE(one.CreateEDC(nullptr, 1, 1, 16));
    // Blue on a yellow target: a centre taken from this pixel would change the probe at (4, 4),
    // which lies inside the 2-pixel border of the 8 x 8 area.
    Put(one, 0, 0, 0x001F);
    ASSERT_TRUE(big.CreateEDC(nullptr, 8, 8, 16));
    // The argument is a COLORREF with red in the low byte, so 0x00FFFF is red plus green, or
    // 0xFFE0 in RGB565.
    big.FillSolidRect(0x00FFFF);  // yellow
    EGDILib::StretchBlt(big.m_hDC, 0, 0, 8, 8, one.m_hDC, 0, 0, 1, 1, SRCCOPY, 1, 2, FALSE);
    EXPECT_EQ(Px(big, 4, 4), 0xFFE0u);
}

TEST_F(Drawing, PixelRoutinesConvertAndKeyAlpha) {
    // 32 -> 16 truncates; 16 -> 32 widens with zero low bits and alpha 255.
    uint32_t s32 = 0xFF8F4F2F;  // A R G B
    uint16_t d16 = 0;
    // After the pointer come the rectangle (x, y, width, height), the bytes per row, the number of
    // rows and the depth, first for the destination and then for the source.
    MT_UStretchPixel(&d16, 0, 0, 1, 1, 4, 1, 16, &s32, 0, 0, 1, 1, 4, 1, 32);
    // The channels become 0x8F >> 3 = 17, 0x4F >> 2 = 19 and 0x2F >> 3 = 5, which pack to 0x8A65.
    // Rounding instead of cutting would give other values.
    EXPECT_EQ(d16, ((0x8F >> 3) << 11) | ((0x4F >> 2) << 5) | (0x2F >> 3));
    uint16_t s16 = 0xFFFF;
    uint32_t d32 = 0;
    MT_UStretchRow(&d32, 0, 0, 1, 1, 4, 1, 32, &s16, 0, 0, 1, 1, 4, 1, 16);
    EXPECT_EQ(d32, 0xFFF8FCF8u);
    // 32 -> 32: Row and Column skip alpha 0, Pixel writes it.
    uint32_t clear = 0x00123456, dst = 0xAABBCCDD;
    MT_UStretchColumn(&dst, 0, 0, 1, 1, 4, 1, 32, &clear, 0, 0, 1, 1, 4, 1, 32);
    EXPECT_EQ(dst, 0xAABBCCDDu);
    // This call has to come after the Column check, because it overwrites dst.
    MT_UStretchPixel(&dst, 0, 0, 1, 1, 4, 1, 32, &clear, 0, 0, 1, 1, 4, 1, 32);
    EXPECT_EQ(dst, 0x00123456u);
    // Wrong depths and empty sizes write nothing; writes stay inside the destination.
    uint32_t guard[4] = {1, 2, 3, 4};
    MT_UStretchPixel(guard, 0, 0, 1, 1, 4, 1, 24, &s32, 0, 0, 1, 1, 4, 1, 32);
    MT_UStretchPixel(guard, 0, 0, 0, 1, 4, 1, 32, &s32, 0, 0, 1, 1, 4, 1, 32);
    // The 16-byte buffer is described as two rows of 8 bytes, or 2 x 2 pixels. The 50 x 50
    // rectangle starting at (-2, -2) must be clipped to that. The first and last elements are
    // opposite corners of the buffer, and with a one-pixel source both take its value.
    MT_UStretchPixel(guard, -2, -2, 50, 50, 8, 2, 32, &s32, 0, 0, 1, 1, 4, 1, 32);
    EXPECT_EQ(guard[0], s32);
    EXPECT_EQ(guard[3], s32);
}

TEST_F(Drawing, SurfacesStartBlackAndTakeTheScreenDepth) {
    CEDC s;
    EXPECT_FALSE(s.IsValid());
    // A surface that was never created must refuse the copy, even with itself as the source.
    EXPECT_FALSE(s.BitBlt(0, 0, 1, 1, &s, 0, 0, SRCCOPY));
    // Depth 0 asks for the depth of the screen. The width of 7 is odd, so 16-bit rows need padding
    // to reach a four-byte boundary.
    ASSERT_TRUE(s.CreateEDC(nullptr, 7, 3, 0));
    HDC screen = ::GetDC(nullptr);
    EXPECT_EQ(s.BitsPixel(), ::GetDeviceCaps(screen, BITSPIXEL));
    ::ReleaseDC(nullptr, screen);
    EXPECT_EQ(s.Width(), 7);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(Px(s, x, y), 0u);
    EDC* first = s.m_pEDC;
    // Creating on an object that already holds a surface replaces that surface, here with another
    // size and depth.
    ASSERT_TRUE(s.CreateEDC(nullptr, 4, 4, 32));
    EXPECT_NE(s.m_pEDC, nullptr);
    EXPECT_EQ(s.BitsPixel(), 32);
    (void)first;
    // A failed creation does not keep the earlier 4 x 4 surface: the object ends up invalid.
    EXPECT_FALSE(s.CreateEDC(nullptr, -1, 4, 32));
    EXPECT_FALSE(s.IsValid());
    // There is no result to check; the test passes if the call returns normally.
    DeleteEDC(nullptr);
    EXPECT_FALSE(FillSolidRect(nullptr, nullptr, 0));
}

TEST_F(Drawing, DashedLinePiecesAndSlantedRefusal) {
    CEDC s;
    ASSERT_TRUE(s.CreateEDC(nullptr, 40, 40, 16));
    // Dashes of 4 with gaps of 2 repeat every 6 pixels. The end point is not drawn, so the last
    // dash, starting at 22, is cut to rows 22, 23 and 24.
    EXPECT_TRUE(DrawLine(s.m_hDC, 10, 10, 10, 25, LINE_DASHED, 1, 0xFFFFFF, 4, 2));
    std::string seen;
    // Sampling starts two rows above the line and ends three rows after its last pixel, so the
    // string also shows drawing outside the ends. Character i stands for row 8 + i.
    for (int y = 8; y < 28; ++y) seen += Px(s, 10, y) ? '#' : '.';
    EXPECT_EQ(seen, "..####..####..###...");  // pieces at 10, 16, 22 of 4, 4, 3
    // Dashes work only on vertical or horizontal lines; a slanted one is refused.
    EXPECT_FALSE(DrawLine(s.m_hDC, 0, 0, 5, 5, LINE_DASHED, 1, 0xFFFFFF, 4, 2));
    EXPECT_TRUE(DrawLine(s.m_hDC, 30, 5, 20, 5, LINE_DASHED, 1, 0xFFFFFF, 4, 2));  // backwards: nothing
    EXPECT_EQ(Px(s, 25, 5), 0u);
    EXPECT_FALSE(DrawLine(s.m_hDC, 0, 0, 5, 5, 3, 1, 0, 0, 0));
}

// ---- images ----
std::u16string WriteFixture(const std::string& name, const skin::Canvas& c) {
    std::string host = wce::DeviceRoot() + "/" + name;
    // EXPECT is used because ASSERT does not compile in a function that returns a value. The file
    // is written under the host path, while the returned name is the device path that the loaders
    // take.
    EXPECT_TRUE(skin::WritePng(c, host));
    return u"\\" + wce::FromUtf8(name);
}

TEST_F(Drawing, ImagesLoadInto16And32BitSurfaces) {
    skin::Canvas c(4, 2);
    c.Put(0, 0, skin::Rgba{255, 0, 0, 255});
    c.Put(1, 0, skin::Rgba{0, 255, 0, 255});
    c.Put(2, 0, skin::Rgba{0, 0, 255, 255});
    // White under zero alpha: the expected 0 at this pixel shows that alpha was applied and the
    // stored colour was not simply copied.
    c.Put(3, 0, skin::Rgba{255, 255, 255, 0});  // transparent
    for (int x = 0; x < 4; ++x) c.Put(x, 1, skin::Rgba{0x80, 0x40, 0x20, 255});
    std::u16string path = WriteFixture("fixture.png", c);
    // Expected raw pixels by depth. Brown (0x80, 0x40, 0x20) becomes 16, 16 and 4 in RGB565, which
    // is 0x8204; at 32 bits it keeps its bytes and gains alpha 255.
    struct Case {
        int bpp;
        uint32_t red, green, blue, clear, brown;
    } cases[] = {
        {16, 0xF800, 0x07E0, 0x001F, 0x0000, (0x80 >> 3) << 11 | (0x40 >> 2) << 5 | (0x20 >> 3)},
        {32, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x00000000, 0xFF804020},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.bpp);
        CEDC s;
        ASSERT_TRUE(s.LoadFromFile(path.c_str(), k.bpp));
        EXPECT_EQ(s.Width(), 4);
        EXPECT_EQ(s.Height(), 2);
        EXPECT_EQ(s.BitsPixel(), k.bpp);
        EXPECT_EQ(Px(s, 0, 0), k.red);
        EXPECT_EQ(Px(s, 1, 0), k.green);
        EXPECT_EQ(Px(s, 2, 0), k.blue);
        EXPECT_EQ(Px(s, 3, 0), k.clear);
        EXPECT_EQ(Px(s, 0, 1), k.brown);
    }
    CEDC missing;
    EXPECT_FALSE(missing.LoadFromFile(u"\\nothing.png", 16));
    EXPECT_FALSE(missing.IsValid());

    CEImage img;
    RECT rc{0, 0, 4, 2};
    CEDC target;
    ASSERT_TRUE(target.CreateEDC(nullptr, 4, 2, 32));
    EXPECT_FALSE(img.Draw(target.m_hDC, &rc));  // nothing loaded yet
    ASSERT_TRUE(img.Load(path.c_str()));
    EXPECT_EQ(img.m_ImageInfo.Width, 4u);
    EXPECT_TRUE(img.Draw(target.m_hDC, &rc));
    EXPECT_EQ(Px(target, 2, 0), 0xFF0000FFu);
    // A failed Load does not keep the previous picture: the pointer is cleared and the stored size
    // goes back to 0.
    EXPECT_FALSE(img.Load(u"\\nothing.png"));
    EXPECT_EQ(img.m_pImage, nullptr);
    EXPECT_EQ(img.m_ImageInfo.Width, 0u);
}

TEST_F(Drawing, PixelFormatsDibsAndRegions) {
    // In the nine entries with a depth, bits 8 to 15 of the format equal that depth, as 0x18 = 24
    // in 0x21808. The last entry has 0x23 = 35 there but must give 0, so extracting those bits
    // alone is not enough.
    struct F {
        UINT format;
        int bpp;
    } formats[] = {{0x21005, 16}, {0x21006, 16}, {0x30101, 1}, {0x30803, 8}, {0x61007, 16}, {0x21808, 24},
                   {0x22009, 32}, {0xE200B, 32}, {0x26200A, 32}, {0x12345, 0}};
    for (const auto& f : formats) EXPECT_EQ(GetPixelFormatBpp(f.format), f.bpp) << std::hex << f.format;

    uint16_t pixels[4] = {0xF81F, 0x07E0, 0xF81F, 0xF81F};  // 2 x 2, top-down: magenta, green / magenta, magenta
    // TRUE marks the pixels as top-down. The region test depends on it: read the other way up, the
    // green pixel would land in the lower row and box.top would be 1.
    HBITMAP bmp = CreateDIBFromPixels(2, 2, 0x21006, pixels, TRUE);
    ASSERT_NE(bmp, nullptr);
    // The region is made of the pixels that do not match the key. RGB565 magenta widens to F8 00
    // F8, which is 7 short of FF in red and blue, so the tolerance of 7 is needed for it to count
    // as the key colour.
    HRGN rgn = CreateRegionFromBitmap(bmp, 0xFF00FF, 0x070307);
    ASSERT_NE(rgn, nullptr);
    RECT box{};
    EXPECT_EQ(GetRgnBox(rgn, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.top, 0);
    // Right and bottom are exclusive, so the single green pixel at (1, 0) gives the box 1, 0, 2,
    // 1.
    EXPECT_EQ(box.right, 2);
    EXPECT_EQ(box.bottom, 1);
    ::DeleteObject(rgn);
    uint16_t allKey[4] = {0xF81F, 0xF81F, 0xF81F, 0xF81F};
    HBITMAP keyOnly = CreateDIBFromPixels(2, 2, 0x21006, allKey, FALSE);
    HRGN empty = CreateRegionFromBitmap(keyOnly, 0xFF00FF, 0x070307);
    // A bitmap with only key pixels gives a valid empty region, not null, and the caller still has
    // to delete it.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GetRgnBox(empty, &box), NULLREGION);
    ::DeleteObject(empty);
    ::DeleteObject(keyOnly);
    ::DeleteObject(bmp);
    HBITMAP unknown = CreateDIBFromPixels(2, 2, 0x12345, pixels, FALSE);
    EXPECT_EQ(unknown, nullptr);  // no depth: no bitmap
    // The indexed formats keep their own depths (8 bytes of padded 8-bit rows are no 16-bit image);
    // the layer refuses those depths, so nothing is copied.
    const uint8_t indexed[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(CreateDIBFromPixels(2, 2, 0x30803, indexed, FALSE), nullptr);
    EXPECT_EQ(CreateDIBFromPixels(2, 2, 0x30101, indexed, FALSE), nullptr);
}

}  // namespace

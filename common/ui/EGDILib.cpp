// Blit and stretch primitives: nine- and three-part stretches on DCs and on surface memory, the
// draw-mode dispatcher and lines.
#include "common/ui/EGDILib.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/core/debug.h"

// Takes position and size from the rectangle, whose right and bottom edges are exclusive: left 10
// and right 30 copy 20 columns.
BOOL BitBltRect(HDC dst, const RECT* rcDst, HDC src, int sx, int sy, DWORD rop) {
    if (!rcDst) return FALSE;
    return ::BitBlt(dst, rcDst->left, rcDst->top, rcDst->right - rcDst->left, rcDst->bottom - rcDst->top, src, sx,
                    sy, rop);
}

namespace {

// Looks at the bitmap selected in the DC, as the DC version of StretchBlt has no surface record to
// ask. Without a bitmap the answer is false, and the pieces are then copied without alpha.
bool SourceIs32(HDC src) {
    HGDIOBJ bmp = ::GetCurrentObject(src, OBJ_BITMAP);
    BITMAP bm{};
    if (!bmp || ::GetObjectW(bmp, sizeof(bm), &bm) == 0) return false;
    return bm.bmBitsPixel == 32;
}

// One piece: alpha-blended when asked, else the GDI call given.
BOOL Piece(bool alpha, bool stretch, HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
           DWORD rop) {
    // An empty piece counts as done. Borders that fill the target leave such a middle: width 10
    // with border 5 gives 10 - 2 * 5 = 0.
    if (w <= 0 || h <= 0) return TRUE;
    // Blending takes precedence over stretch and does not use rop. AlphaBlend scales by itself,
    // whereas the BitBlt below ignores sw and sh.
    if (alpha) return ::AlphaBlend(dst, x, y, w, h, src, sx, sy, sw, sh, kLibBlend);
    if (stretch) return ::StretchBlt(dst, x, y, w, h, src, sx, sy, sw, sh, rop);
    return ::BitBlt(dst, x, y, w, h, src, sx, sy, rop);
}

// ---- pixel conversion ----
inline std::uint16_t To565(std::uint32_t bgra) {
    // Keeps the top 5, 6 and 5 bits and drops alpha: 0xFFFF8040 has red 255, green 128 and blue
    // 64, which become 31, 32 and 8, so 0xFC08.
    std::uint32_t b = bgra & 0xFF, g = (bgra >> 8) & 0xFF, r = (bgra >> 16) & 0xFF;
    return static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}
// Shifts the channels back up with zero low bits, so white 0xFFFF becomes 0xFFF8FCF8, not full
// white. Converting that back with To565 gives the same 16-bit value.
inline std::uint32_t To8888(std::uint16_t p) {
    std::uint32_t b = (p & 0x1Fu) << 3, g = ((p >> 5) & 0x3Fu) << 2, r = static_cast<std::uint32_t>(p >> 11) << 3;
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// A view onto surface memory that owns nothing. Coordinates count from the top, while rows are
// stored bottom-up, so At turns them over: with height 10, y = 0 is memory row 9. At does no
// checking; In has to be asked first.
struct Px {
    std::uint8_t* bits;
    int pitch, height, bpp, width;
    std::uint8_t* At(int x, int y) const {
        return bits + static_cast<std::ptrdiff_t>(height - y - 1) * pitch + x * (bpp / 8);
    }
    bool In(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

Px MakePx(const void* bits, int pitch, int height, int bpp) {
    // The width comes from the pitch and so includes row padding: 16 bpp at width 5 has a pitch of
    // 12 and counts as 6 pixels. The bound keeps accesses inside the row's memory, not inside the
    // visible image. Other depths get width 0, which makes In refuse everything.
    int width = (bpp == 16 || bpp == 32) ? pitch / (bpp / 8) : 0;
    return Px{static_cast<std::uint8_t*>(const_cast<void*>(bits)), pitch, height, bpp, width};
}

// The pixel routines handle 16 and 32 bpp, in every pairing of source and destination; anything
// else is logged and nothing is drawn.
bool CheckDepths(int dBitCnt, int sBitCnt) {
    if (dBitCnt != 16 && dBitCnt != 32) {
        NKDbgPrintfW(u"MT_UStretch( dBitCnt=%d ) : dBitCnt != 16 || dBitCnt != 32 ) Error!!!\r\n", dBitCnt);
        return false;
    }
    if (sBitCnt != 16 && sBitCnt != 32) {
        NKDbgPrintfW(u"MT_UStretch( sBitCnt=%d)  : sBitCnt != 16 || sBitCnt != 32 ) Error!!!\r\n", sBitCnt);
        return false;
    }
    return true;
}

// Reads a source pixel as 0xAARRGGBB (16 bpp: alpha 255); false outside the source.
bool ReadSrc(const Px& s, int x, int y, std::uint32_t* out) {
    if (!s.In(x, y)) return false;
    const std::uint8_t* p = s.At(x, y);
    if (s.bpp == 32) {
        // The bytes are stored blue first, so on a little-endian machine the word reads as alpha,
        // red, green, blue.
        std::memcpy(out, p, 4);
    } else {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        *out = To8888(v);
    }
    return true;
}

// Writes one pixel; a 32-to-32 keyed copy leaves the destination when the source alpha is 0.
void WriteDst(const Px& d, int x, int y, std::uint32_t argb, bool keyed) {
    if (!d.In(x, y)) return;
    std::uint8_t* p = d.At(x, y);
    if (d.bpp == 32) {
        // Only alpha 0 is skipped. A partly transparent pixel is stored as it is, alpha included,
        // without blending.
        if (keyed && (argb >> 24) == 0) return;
        std::memcpy(p, &argb, 4);
    } else {
        std::uint16_t v = To565(argb);
        std::memcpy(p, &v, 2);
    }
}

// The source pixel for destination (row i, column j) of a routine.
enum class Kind { Pixel, Column, Row };

// Fills a rectangle by repeating source pixels, without scaling. Pixel repeats one source pixel
// everywhere. Column walks down source column sx and spreads each pixel across its row. Row walks
// along source row sy and repeats it downwards. The source should therefore be uniform in the
// direction being stretched.
void Stretch(Kind kind, void* dBits, int dx, int dy, int dw, int dh, int dPitch, int dHeight, int dBitCnt,
             const void* sBits, int sx, int sy, int sPitch, int sHeight, int sBitCnt) {
    if (!CheckDepths(dBitCnt, sBitCnt)) return;
    if (dw < 1 || dh < 1 || !dBits || !sBits) return;
    Px d = MakePx(dBits, dPitch, dHeight, dBitCnt);
    Px s = MakePx(sBits, sPitch, sHeight, sBitCnt);
    // A Pixel fill is never keyed, so it overwrites the destination even when its source pixel has
    // alpha 0.
    bool keyed = kind != Kind::Pixel && dBitCnt == 32 && sBitCnt == 32;
    std::uint32_t one = 0;
    if (kind == Kind::Pixel && !ReadSrc(s, sx, sy, &one)) return;
    // Clips to the destination but keeps i and j relative to the unclipped rectangle, so source
    // offsets still line up. With dy = -3, dh = 10 and a height of 100, i runs from 3 to 9 and
    // writes rows 0 to 6.
    int y0 = std::max(0, -dy), y1 = std::min(dh, d.height - dy);
    int x0 = std::max(0, -dx), x1 = std::min(dw, d.width - dx);
    for (int i = y0; i < y1; ++i) {
        std::uint32_t rowPixel = one;
        // A row whose source pixel lies outside the source is left as it was.
        if (kind == Kind::Column && !ReadSrc(s, sx, sy + i, &rowPixel)) continue;
        for (int j = x0; j < x1; ++j) {
            std::uint32_t px = rowPixel;
            if (kind == Kind::Row && !ReadSrc(s, sx + j, sy, &px)) continue;
            WriteDst(d, dx + j, dy + i, px, keyed);
        }
    }
}

}  // namespace

// The three wrappers share one signature so that the EDC version of StretchBlt can pass them as a
// function pointer. The unnamed arguments are the source size and are not used.
void MT_UStretchPixel(void* dBits, int dx, int dy, int dw, int dh, int dPitch, int dHeight, int dBitCnt,
                      const void* sBits, int sx, int sy, int, int, int sPitch, int sHeight, int sBitCnt) {
    Stretch(Kind::Pixel, dBits, dx, dy, dw, dh, dPitch, dHeight, dBitCnt, sBits, sx, sy, sPitch, sHeight, sBitCnt);
}
void MT_UStretchColumn(void* dBits, int dx, int dy, int dw, int dh, int dPitch, int dHeight, int dBitCnt,
                       const void* sBits, int sx, int sy, int, int, int sPitch, int sHeight, int sBitCnt) {
    Stretch(Kind::Column, dBits, dx, dy, dw, dh, dPitch, dHeight, dBitCnt, sBits, sx, sy, sPitch, sHeight, sBitCnt);
}
void MT_UStretchRow(void* dBits, int dx, int dy, int dw, int dh, int dPitch, int dHeight, int dBitCnt,
                    const void* sBits, int sx, int sy, int, int, int sPitch, int sHeight, int sBitCnt) {
    Stretch(Kind::Row, dBits, dx, dy, dw, dh, dPitch, dHeight, dBitCnt, sBits, sx, sy, sPitch, sHeight, sBitCnt);
}

namespace EGDILib {

// Stretches between DCs. The bordered types keep the border pieces at their own size and stretch
// what lies between. A 32-bit source is alpha-blended piece by piece, but a plain stretch, or one
// without a border, uses GDI's StretchBlt with rop.
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop,
                int stretchType, int border, BOOL alphaMiddle) {
    const int b = border;
    const bool a32 = SourceIs32(src);
    switch (stretchType) {
    case STRETCH_PLAIN:
        return ::StretchBlt(dst, x, y, w, h, src, sx, sy, sw, sh, rop);
    case STRETCH_NINE:
        if (b == 0) return ::StretchBlt(dst, x, y, w, h, src, sx, sy, sw, sh, rop);
        if (!(sw == 1 && sh == 1))
            Piece(a32, true, dst, x + b, y + b, w - 2 * b, h - 2 * b, src, sx + b, sy + b, sw - 2 * b, sh - 2 * b, rop);
        // Four edges, then four corners. Drawing a 20 x 20 source with border 8 at 100 x 40
        // stretches the top edge from 4 x 8 to 84 x 8 and each side from 8 x 4 to 8 x 24; the
        // corners stay 8 x 8.
        Piece(a32, true, dst, x + b, y, w - 2 * b, b, src, sx + b, sy, sw - 2 * b, b, rop);
        Piece(a32, true, dst, x + b, y + h - b, w - 2 * b, b, src, sx + b, sy + sh - b, sw - 2 * b, b, rop);
        Piece(a32, true, dst, x, y + b, b, h - 2 * b, src, sx, sy + b, b, sh - 2 * b, rop);
        Piece(a32, true, dst, x + w - b, y + b, b, h - 2 * b, src, sx + sw - b, sy + b, b, sh - 2 * b, rop);
        Piece(a32, false, dst, x, y, b, b, src, sx, sy, b, b, rop);
        Piece(a32, false, dst, x + w - b, y, b, b, src, sx + sw - b, sy, b, b, rop);
        Piece(a32, false, dst, x, y + h - b, b, b, src, sx, sy + sh - b, b, b, rop);
        Piece(a32, false, dst, x + w - b, y + h - b, b, b, src, sx + sw - b, sy + sh - b, b, b, rop);
        return TRUE;
    case STRETCH_HORZ:
        // Only the width may change in this type, because the end caps are copied unscaled over
        // the full height.
        if (h != sh) return FALSE;
        if (b <= 0) return ::StretchBlt(dst, x, y, w, h, src, sx, sy, sw, sh, rop);
        // The middle is blended only when the caller asks for it, and otherwise uses rop. The caps
        // use SRCCOPY whatever rop is, or blend for a 32-bit source.
        Piece(a32 && alphaMiddle, true, dst, x + b, y, w - 2 * b, h, src, sx + b, sy, sw - 2 * b, sh, rop);
        Piece(a32, false, dst, x, y, b, h, src, sx, sy, b, sh, SRCCOPY);
        Piece(a32, false, dst, x + w - b, y, b, h, src, sx + sw - b, sy, b, sh, SRCCOPY);
        return TRUE;
    case STRETCH_VERT:
        // The vertical counterpart: top and bottom caps are copied at full width, so the widths
        // must agree.
        if (w != sw) return FALSE;
        if (b <= 0) return ::StretchBlt(dst, x, y, w, h, src, sx, sy, sw, sh, rop);
        Piece(a32 && alphaMiddle, true, dst, x, y + b, w, h - 2 * b, src, sx, sy + b, sw, sh - 2 * b, rop);
        Piece(a32, false, dst, x, y, w, b, src, sx, sy, sw, b, SRCCOPY);
        Piece(a32, false, dst, x, y + h - b, w, b, src, sx, sy + sh - b, sw, b, SRCCOPY);
        return TRUE;
    default:
        NKDbgPrintfW(u"EGDILib::StretchBlt(), StretchType Error!!!\r\n");
        return FALSE;
    }
}

// Works like the DC version, but writes the stretched parts straight into the pixel memory and
// leaves only the border pieces to GDI. Those parts repeat source pixels instead of scaling, so
// rop does not affect them, and they need surfaces of 16 or 32 bpp.
BOOL StretchBlt(EDC* pd, int x, int y, int w, int h, EDC* ps, int sx, int sy, int sw, int sh, DWORD rop,
                int stretchType, int border) {
    if (!pd) {
        NKDbgPrintfW(u"EGDILib::StretchBlt() pdEDC == NULL\r\n");
        return FALSE;
    }
    if (!ps) {
        NKDbgPrintfW(u"EGDILib::StretchBlt() psEDC == NULL\r\n");
        return FALSE;
    }
    if (!pd->m_hDC) {
        NKDbgPrintfW(u"EGDILib::StretchBlt() pdEDC->m_hDC == NULL\r\n");
        return FALSE;
    }
    if (!ps->m_hDC) {
        NKDbgPrintfW(u"EGDILib::StretchBlt() psEDC->m_hDC == NULL\r\n");
        return FALSE;
    }
    const int b = border;
    const bool a32 = ps->m_pbmi && ps->m_pbmi->bmiHeader.biBitCount == 32;
    HDC dst = pd->m_hDC, src = ps->m_hDC;
    const BITMAP& db = pd->m_bm;
    const BITMAP& sb = ps->m_bm;
    // Supplies pitch, height and depth from each surface's own BITMAP, so a caller gives just the
    // destination rectangle and the first source pixel.
    auto run = [&](void (*fn)(void*, int, int, int, int, int, int, int, const void*, int, int, int, int, int, int, int),
                   int dx, int dy, int dw, int dh, int px, int py) {
        fn(pd->m_ppvBits, dx, dy, dw, dh, db.bmWidthBytes, db.bmHeight, db.bmBitsPixel, ps->m_ppvBits, px, py, sw, sh,
           sb.bmWidthBytes, sb.bmHeight, sb.bmBitsPixel);
    };
    auto plain = [&] {
        // Equal sizes need no scaling, so a plain copy does.
        if (w == sw && h == sh) return ::BitBlt(dst, x, y, w, h, src, sx, sy, rop);
        return ::StretchBlt(dst, x, y, w, h, src, sx, sy, sw, sh, rop);
    };
    switch (stretchType) {
    case STRETCH_PLAIN:
        return plain();
    case STRETCH_NINE:
        if (b == 0) return plain();
        // The whole middle takes the colour of the single source pixel just inside the top-left
        // border, at (sx + b, sy + b).
        run(MT_UStretchPixel, x + b, y + b, w - 2 * b, h - 2 * b, sx + b, sy + b);
        // The top and bottom edges repeat one source column sideways; the left and right edges
        // below repeat one source row downwards.
        run(MT_UStretchColumn, x + b, y, w - 2 * b, b, sx + b, sy);
        run(MT_UStretchColumn, x + b, y + h - b, w - 2 * b, b, sx + b, sy + sh - b);
        run(MT_UStretchRow, x, y + b, b, h - 2 * b, sx, sy + b);
        run(MT_UStretchRow, x + w - b, y + b, b, h - 2 * b, sx + sw - b, sy + b);
        Piece(a32, false, dst, x, y, b, b, src, sx, sy, b, b, SRCCOPY);
        Piece(a32, false, dst, x + w - b, y, b, b, src, sx + sw - b, sy, b, b, SRCCOPY);
        Piece(a32, false, dst, x, y + h - b, b, b, src, sx, sy + sh - b, b, b, SRCCOPY);
        Piece(a32, false, dst, x + w - b, y + h - b, b, b, src, sx + sw - b, sy + sh - b, b, b, SRCCOPY);
        return TRUE;
    case STRETCH_HORZ:
        if (b <= 0) return ::StretchBlt(dst, x, y, w, h, src, sx, sy, sw, sh, rop);
        run(MT_UStretchColumn, x + b, y, w - 2 * b, h, sx + b, sy);
        // The heights need not match here. A blended cap is scaled from sh to h by AlphaBlend,
        // while the unblended copy takes h rows one to one.
        Piece(a32, false, dst, x, y, b, h, src, sx, sy, b, a32 ? sh : h, SRCCOPY);
        Piece(a32, false, dst, x + w - b, y, b, h, src, sx + sw - b, sy, b, a32 ? sh : h, SRCCOPY);
        return TRUE;
    case STRETCH_VERT:
        if (w != sw) return FALSE;
        if (b <= 0) return ::StretchBlt(dst, x, y, w, h, src, sx, sy, sw, sh, rop);
        run(MT_UStretchRow, x, y + b, w, h - 2 * b, sx, sy + b);
        Piece(a32, false, dst, x, y, w, b, src, sx, sy, sw, b, SRCCOPY);
        Piece(a32, false, dst, x, y + h - b, w, b, src, sx, sy + sh - b, sw, b, SRCCOPY);
        return TRUE;
    default:
        NKDbgPrintfW(u"EGDILib::StretchBlt(), StretchType Error!!!\r\n");
        return FALSE;
    }
}

}  // namespace EGDILib

// param points to a different type for each mode: a raster operation for bitblt and stretch, a
// COLORREF key for transparent, a BLENDFUNCTION for alpha. The mode and the pointer must agree,
// since the cast cannot check it.
BOOL DrawImage(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, int mode,
               const void* param) {
    if (!param) return FALSE;
    switch (mode) {
    case DRAWMODE_BITBLT:
        return ::BitBlt(dst, x, y, w, h, src, sx, sy, *static_cast<const DWORD*>(param));
    case DRAWMODE_STRETCH:
        return ::StretchBlt(dst, x, y, w, h, src, sx, sy, sw, sh, *static_cast<const DWORD*>(param));
    case DRAWMODE_TRANSPARENT:
        return ::TransparentImage(dst, x, y, w, h, src, sx, sy, sw, sh, *static_cast<const COLORREF*>(param));
    case DRAWMODE_ALPHA:
        return ::AlphaBlend(dst, x, y, w, h, src, sx, sy, sw, sh, *static_cast<const BLENDFUNCTION*>(param));
    default:
        return FALSE;
    }
}

namespace {
// Draws with a temporary pen, which is deselected before it is deleted. LineTo leaves out the end
// point, and the DC's current position stays at (x2, y2).
BOOL PenLine(HDC dc, int x1, int y1, int x2, int y2, int penStyle, int width, COLORREF colour) {
    HPEN pen = ::CreatePen(penStyle, width, colour);
    HGDIOBJ old = ::SelectObject(dc, pen);
    ::MoveToEx(dc, x1, y1, nullptr);
    BOOL r = ::LineTo(dc, x2, y2);
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
    return r;
}
}  // namespace

BOOL DrawLine(HDC dc, int x1, int y1, int x2, int y2, int style, int width, COLORREF colour, int dash, int gap) {
    switch (style) {
    case LINE_SOLID:
        return PenLine(dc, x1, y1, x2, y2, PS_SOLID, width, colour);
    case LINE_DASHED: {
        const bool horizontal = y1 == y2, vertical = x1 == x2;
        // Dashes are drawn as filled rectangles, so only horizontal and vertical lines are
        // possible; the refusal also covers the pen-drawn dashes below.
        if (!horizontal && !vertical) return FALSE;
        if (dash == 0 || gap == 0) return PenLine(dc, x1, y1, x2, y2, PS_DASH, width, colour);
        // Positive lengths guarantee that the loops below move forward and end.
        if (dash < 0 || gap < 0 || width <= 0) return FALSE;
        CEDC piece;
        // One dash is painted once and then copied along the line. The surface is released when
        // piece goes out of scope.
        if (!piece.CreateEDC(dc, horizontal ? dash : width, horizontal ? width : dash)) return FALSE;
        piece.FillSolidRect(colour);
        if (horizontal) {
            // The last dash is cut at x2: from 0 to 20 with dash 10 and gap 5 there is one of 10
            // at 0 and one of 5 at 15. The loop only moves towards larger coordinates, so x1 has
            // to be the smaller end. The thickness extends downwards from y1 and is not centred on
            // it.
            for (int pos = x1; pos < x2; pos += dash + gap)
                ::BitBlt(dc, pos, y1, std::min(dash, x2 - pos), width, piece.m_hDC, 0, 0, SRCCOPY);
        } else {
            // The same walk downwards from y1, with the thickness extending to the right of x1.
            for (int pos = y1; pos < y2; pos += dash + gap)
                ::BitBlt(dc, x1, pos, width, std::min(dash, y2 - pos), piece.m_hDC, 0, 0, SRCCOPY);
        }
        return TRUE;
    }
    // Uses whatever pen is selected in the DC, so width, colour, dash and gap have no effect.
    case LINE_CURRENT_PEN:
        ::MoveToEx(dc, x1, y1, nullptr);
        return ::LineTo(dc, x2, y2);
    default:
        return FALSE;
    }
}

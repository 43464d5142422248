// BitBlt, StretchBlt, AlphaBlend, TransparentImage, PatBlt, FillRect and pixel access.
#include <algorithm>
#include <cstring>

#include "platform/core/handles.h"
#include "platform/gdi/objects.h"

namespace wce::gdi {

// Fills a device rectangle (already clipped) with a raw pixel.
void FillRaw(const Surface& s, const RECT& r, std::uint32_t px) {
    // Row gives the address afresh for each y, so a surface stored bottom-up (negative stride)
    // fills like the others. Nothing here checks bounds: r must already lie inside the surface.
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint8_t* row = s.Row(y);
        switch (s.format) {
            case Format::Rgb565:
            case Format::Rgb555: {
                auto* p = reinterpret_cast<std::uint16_t*>(row) + r.left;
                for (int x = r.left; x < r.right; ++x) *p++ = static_cast<std::uint16_t>(px);
                break;
            }
            case Format::Bgr24:
                for (int x = r.left; x < r.right; ++x) {
                    row[x * 3] = px & 0xFF;
                    row[x * 3 + 1] = (px >> 8) & 0xFF;
                    row[x * 3 + 2] = (px >> 16) & 0xFF;
                }
                break;
            case Format::Bgra32: {
                auto* p = reinterpret_cast<std::uint32_t*>(row) + r.left;
                for (int x = r.left; x < r.right; ++x) *p++ = px;
                break;
            }
        }
    }
}

// Fills a logical rectangle of a DC with a COLORREF, within its clip.
void FillLogical(const Target& t, RECT lr, COLORREF c) {
    if (lr.left > lr.right) std::swap(lr.left, lr.right);
    if (lr.top > lr.bottom) std::swap(lr.top, lr.bottom);
    RECT d{lr.left + t.dx, lr.top + t.dy, lr.right + t.dx, lr.bottom + t.dy};
    std::uint32_t px = ColorToPixel(c, t.surf.format);
    for (const RECT& c2 : t.clip) {
        RECT r;
        if (Intersect(d, c2, &r)) FillRaw(t.surf, r, px);
    }
}

namespace {

// Holds its own copy of the surface description, so that Detached::Take can point it at other
// memory while the bitmap or DC it came from stays as it was.
struct Source {
    Surface surf;
    int dx = 0, dy = 0;  // device offset of the source DC's logical origin
};

// Accepts a DC or a bare bitmap handle. Callers add dx and dy to their source coordinates; for a
// bitmap both keep their default of 0.
bool SourceOf(const void* h, Source* out) {
    auto o = Get(h);
    if (!o) return false;
    if (o->kind == Kind::DC) {
        Target t;
        if (!TargetOf(*std::static_pointer_cast<DC>(o), &t)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        out->surf = t.surf;
        out->dx = t.dx;
        out->dy = t.dy;
        return true;
    }
    if (o->kind == Kind::Bitmap) {
        out->surf = std::static_pointer_cast<Bitmap>(o)->surf;
        return out->surf.Valid();
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
}

bool DestOf(HDC hdc, Target* t) {
    auto dc = GetDC(hdc);
    if (!dc) return false;
    if (!TargetOf(*dc, t)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

// A private copy of a source that shares memory with the destination (scrolling within one surface).
struct Detached {
    // After Take the source points into this buffer, so the Detached must live until the last read
    // of the source.
    std::vector<std::uint8_t> buf;
    void Take(Source* s, const Surface& dst) {
        if (s->surf.top != dst.top) return;
        int rowBytes = std::abs(s->surf.stride);
        buf.resize(static_cast<std::size_t>(rowBytes) * s->surf.height);
        // The whole surface is copied, so source coordinates worked out earlier stay valid. The
        // copy is stored top-down: a source with stride -640 becomes one with stride 640.
        for (int y = 0; y < s->surf.height; ++y) std::memcpy(buf.data() + rowBytes * y, s->surf.Row(y), rowBytes);
        s->surf.top = buf.data();
        s->surf.stride = rowBytes;
    }
};

// The caller owns the region and must release it with pixman_region32_fini. An empty clip list
// gives an empty region, so nothing is drawn.
pixman_region32_t ClipRegion(const Target& t) {
    pixman_region32_t rgn;
    std::vector<pixman_box32_t> boxes;
    for (const RECT& r : t.clip) boxes.push_back({r.left, r.top, r.right, r.bottom});
    pixman_region32_init_rects(&rgn, boxes.data(), static_cast<int>(boxes.size()));
    return rgn;
}

// One pixman composite of src rectangle (sx, sy, sw, sh) onto the device rectangle (x, y, w, h),
// within the destination's clip.
void Composite(pixman_op_t op, const Target& dst, const Source& src, bool srcAlpha, int x, int y, int w,
               int h, int sx, int sy, int sw, int sh, BYTE constAlpha, bool pad,
               pixman_filter_t filter = PIXMAN_FILTER_NEAREST) {
    pixman_image_t* di = PixmanImage(dst.surf, true);
    pixman_image_t* si = PixmanImage(src.surf, srcAlpha);
    pixman_image_t* mi = nullptr;
    // A constant alpha becomes a solid mask that scales the source, its alpha included. The factor
    // 257 widens 8 bits to pixman's 16: 255 gives 65535 and 128 gives 32896. At 255 the mask would
    // change nothing and is left out.
    if (constAlpha != 255) {
        pixman_color_t c{0, 0, 0, static_cast<std::uint16_t>(constAlpha * 257)};
        mi = pixman_image_create_solid_fill(&c);
    }
    pixman_region32_t clip = ClipRegion(dst);
    pixman_image_set_clip_region32(di, &clip);
    int dx = x, dy = y;
    int srcX = sx, srcY = sy;
    // The transform maps destination pixels back to source pixels, so the factor is source size
    // over destination size: 100 source pixels on 200 give 0x8000, one half. The source origin
    // goes into the matrix, so srcX and srcY must become 0 or it would be applied twice. w and h
    // must not be 0 here; the callers return early for that.
    if (sw != w || sh != h) {
        pixman_transform_t tr;
        pixman_transform_init_identity(&tr);
        tr.matrix[0][0] = static_cast<pixman_fixed_t>((static_cast<std::int64_t>(sw) << 16) / w);
        tr.matrix[1][1] = static_cast<pixman_fixed_t>((static_cast<std::int64_t>(sh) << 16) / h);
        tr.matrix[0][2] = pixman_int_to_fixed(sx);
        tr.matrix[1][2] = pixman_int_to_fixed(sy);
        pixman_image_set_transform(si, &tr);
        pixman_image_set_filter(si, filter, nullptr, 0);
        // Samples beyond the surface edge repeat the edge pixel; without this they would read as
        // transparent.
        if (pad) pixman_image_set_repeat(si, PIXMAN_REPEAT_PAD);
        srcX = 0;
        srcY = 0;
    }
    pixman_image_composite32(op, si, mi, di, srcX, srcY, 0, 0, dx, dy, w, h);
    pixman_region32_fini(&clip);
    if (mi) pixman_image_unref(mi);
    pixman_image_unref(si);
    pixman_image_unref(di);
}

// Clips an unscaled copy to the source's extent; false when nothing is left.
bool ClipToSource(const Surface& s, int* x, int* y, int* w, int* h, int* sx, int* sy) {
    // A part cut off at the left or top moves the destination along with it: sx -5, x 10, w 20
    // become sx 0, x 15, w 15.
    if (*sx < 0) { *x -= *sx; *w += *sx; *sx = 0; }
    if (*sy < 0) { *y -= *sy; *h += *sy; *sy = 0; }
    if (*sx + *w > s.width) *w = s.width - *sx;
    if (*sy + *h > s.height) *h = s.height - *sy;
    return *w > 0 && *h > 0;
}

// Source index sampled for destination index i of a scale from n to m pixels: the pixel under the
// centre of the destination pixel, computed in 16.16 fixed point the way the pixman blits do.
int NearestIndex(int i, int n, int m) {
    if (n == m) return i;
    // From 4 pixels to 2 the scale is 2.0, and the centre of destination pixel 0 falls at 1.0,
    // exactly between source pixels 0 and 1. Subtracting 1 settles such ties on the lower pixel,
    // so the indices are 0 and 2. A tiny scale can make fx 0 and the index -1, which the clamp
    // lifts to 0.
    std::int64_t scale = (static_cast<std::int64_t>(n) << 16) / m;
    std::int64_t fx = ((static_cast<std::int64_t>(i) << 16) + 0x8000) * scale >> 16;
    std::int64_t idx = (fx - 1) >> 16;
    return static_cast<int>(std::clamp<std::int64_t>(idx, 0, n - 1));
}

// Comparing sx with s.width - sw avoids the overflow that sx + sw could have. An empty rectangle
// counts as outside.
bool SourceRectInside(const Surface& s, int sx, int sy, int sw, int sh) {
    return sx >= 0 && sy >= 0 && sw > 0 && sh > 0 && sx <= s.width - sw && sy <= s.height - sh;
}

// The result is a COLORREF, which FillLogical still converts to the surface's format, not a raw
// pixel. *none is set alike for a missing DC, a missing brush and a null brush.
std::uint32_t BrushPixel(HDC hdc, bool* none) {
    auto dc = GetDC(hdc);
    auto b = dc ? GetAs<Brush>(dc->brush, Kind::Brush) : nullptr;
    *none = !b || b->null;
    return b ? b->colour : 0;
}

}  // namespace
}  // namespace wce::gdi

using namespace wce::gdi;

// Negative widths and heights are allowed: each operation puts the edges in order before drawing.
// PATCOPY with a null brush succeeds and draws nothing.
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    Target t;
    if (!DestOf(hdc, &t)) return FALSE;
    RECT lr{x, y, x + w, y + h};
    switch (rop) {
        case PATCOPY: {
            bool none;
            COLORREF c = BrushPixel(hdc, &none);
            if (!none) FillLogical(t, lr, c);
            return TRUE;
        }
        case BLACKNESS: FillLogical(t, lr, 0); return TRUE;
        case WHITENESS: FillLogical(t, lr, 0xFFFFFF); return TRUE;
        case DSTINVERT: {
            if (lr.left > lr.right) std::swap(lr.left, lr.right);
            if (lr.top > lr.bottom) std::swap(lr.top, lr.bottom);
            RECT d{lr.left + t.dx, lr.top + t.dy, lr.right + t.dx, lr.bottom + t.dy};
            // In the 16-bit formats the whole pixel flips: 0xF81F becomes 0x07E0. Otherwise the
            // mask stops at 24 bits, so the top byte of a 32-bit pixel keeps its value.
            std::uint32_t mask = BitsOf(t.surf.format) == 16 ? 0xFFFF : 0xFFFFFF;
            // The clip rectangles must not overlap here: a pixel lying in two of them would be
            // inverted twice and so end up unchanged.
            for (const RECT& c : t.clip) {
                RECT r;
                if (!Intersect(d, c, &r)) continue;
                for (int yy = r.top; yy < r.bottom; ++yy)
                    for (int xx = r.left; xx < r.right; ++xx)
                        WritePixel(t.surf, xx, yy, ReadPixel(t.surf, xx, yy) ^ mask);
            }
            return TRUE;
        }
        default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
}

int FillRect(HDC hdc, const RECT* rc, HBRUSH brush) {
    if (!rc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Target t;
    if (!DestOf(hdc, &t)) return FALSE;
    auto b = GetAs<Brush>(brush, Kind::Brush);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Unlike in PatBlt, a reversed rectangle counts as empty and is not put in order. The brush is
    // looked up first, so a bad handle fails even for an empty rectangle.
    if (b->null || rc->right <= rc->left || rc->bottom <= rc->top) return TRUE;
    FillLogical(t, *rc, b->colour);
    return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
    if (rop == PATCOPY || rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT) return PatBlt(dst, x, y, w, h, rop);
    if (rop != SRCCOPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Target t;
    Source s;
    if (!DestOf(dst, &t) || !SourceOf(src, &s)) return FALSE;
    if (w <= 0 || h <= 0) return TRUE;
    x += t.dx;
    y += t.dy;
    sx += s.dx;
    sy += s.dy;
    // This must come before the copying: the row copies below read source memory directly, with no
    // further check against the source's bounds.
    if (!ClipToSource(s.surf, &x, &y, &w, &h, &sx, &sy)) return TRUE;
    Detached keep;
    // A bottom-up surface copied onto itself gets a top-down copy here, so the strides differ and
    // the row copies are used instead of the block move.
    keep.Take(&s, t.surf);
    if (s.surf.format == t.surf.format) {
        // Same format: plain row copies.
        int bpp = BitsOf(t.surf.format) / 8;
        RECT d{x, y, x + w, y + h};
        // Whole rows of equally laid out surfaces inside one clip rectangle: one block move.
        if (t.clip.size() == 1 && x == 0 && sx == 0 && w == t.surf.width && w == s.surf.width &&
            s.surf.stride == t.surf.stride && std::abs(t.surf.stride) == w * bpp && d.top >= t.clip[0].top &&
            d.bottom <= t.clip[0].bottom && t.clip[0].left == 0 && t.clip[0].right == t.surf.width) {
            // The block has to start at its lowest address. With a negative stride that is the
            // last row: for h 10, row y + 9. Equal strides without padding are what make the rows
            // one continuous block.
            int first = t.surf.stride > 0 ? 0 : h - 1;  // the row lowest in memory
            std::memmove(t.surf.Row(y + first), s.surf.Row(sy + first), static_cast<std::size_t>(w) * bpp * h);
            return TRUE;
        }
        // The source position follows from the offset within the destination: with x 10, sx 3 and
        // a clipped left edge of 15, copying starts at source column 8.
        for (const RECT& c : t.clip) {
            RECT r;
            if (!Intersect(d, c, &r)) continue;
            std::size_t n = static_cast<std::size_t>(r.right - r.left) * bpp;
            for (int yy = r.top; yy < r.bottom; ++yy)
                std::memcpy(t.surf.Row(yy) + r.left * bpp, s.surf.Row(sy + yy - y) + (sx + r.left - x) * bpp, n);
        }
        return TRUE;
    }
    Composite(PIXMAN_OP_SRC, t, s, t.surf.format == Format::Bgra32, x, y, w, h, sx, sy, w, h, 255, false);
    return TRUE;
}

BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
    if (w == sw && h == sh) return BitBlt(dst, x, y, w, h, src, sx, sy, rop);
    if (rop != SRCCOPY || w < 0 || h < 0 || sw < 0 || sh < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Target t;
    Source s;
    if (!DestOf(dst, &t) || !SourceOf(src, &s)) return FALSE;
    if (w == 0 || h == 0 || sw == 0 || sh == 0) return TRUE;
    Detached keep;
    keep.Take(&s, t.surf);
    // The source rectangle is not cut to its surface, since that would change the scale; padding
    // fills whatever lies outside from the edge pixels.
    Composite(PIXMAN_OP_SRC, t, s, t.surf.format == Format::Bgra32, x + t.dx, y + t.dy, w, h, sx + s.dx,
              sy + s.dy, sw, sh, 255, true);
    return TRUE;
}

BOOL AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, BLENDFUNCTION bf) {
    if (bf.BlendOp != AC_SRC_OVER || bf.BlendFlags != 0 || (bf.AlphaFormat & ~AC_SRC_ALPHA) || w < 0 || h < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Target t;
    Source s;
    if (!DestOf(dst, &t) || !SourceOf(src, &s)) return FALSE;
    sx += s.dx;
    sy += s.dy;
    // The source rectangle must lie inside the source surface.
    if (!SourceRectInside(s.surf, sx, sy, sw, sh)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (w == 0 || h == 0 || bf.SourceConstantAlpha == 0) return TRUE;
    Detached keep;
    keep.Take(&s, t.surf);
    // Per-pixel alpha is read as premultiplied (the form decoded images are stored in).
    bool perPixel = (bf.AlphaFormat & AC_SRC_ALPHA) && s.surf.format == Format::Bgra32;
    // An opaque source value of 200 over 100 with constant alpha 128 gives about 150: 200 *
    // 128/255 plus 100 * 127/255.
    Composite(PIXMAN_OP_OVER, t, s, perPixel, x + t.dx, y + t.dy, w, h, sx, sy, sw, sh, bf.SourceConstantAlpha,
              false);
    return TRUE;
}

BOOL TransparentImage(HDC dst, int x, int y, int w, int h, HANDLE src, int sx, int sy, int sw, int sh,
                      COLORREF key) {
    Target t;
    Source s;
    if (!DestOf(dst, &t) || !SourceOf(src, &s)) return FALSE;
    if (w < 0 || h < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    sx += s.dx;
    sy += s.dy;
    if (!SourceRectInside(s.surf, sx, sy, sw, sh)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Detached keep;
    keep.Take(&s, t.surf);
    // The key is compared in the source's own pixel format (at 16 bpp 0xFF00FF and 0xF800F8 are both 0xF81F).
    const Format sf = s.surf.format, df = t.surf.format;
    const std::uint32_t keyPx = ColorToPixel(key, sf);
    const std::uint32_t cmpMask = BitsOf(sf) == 16 ? 0xFFFF : 0xFFFFFF;
    x += t.dx;
    y += t.dy;
    RECT d{x, y, x + w, y + h};
    for (const RECT& c : t.clip) {
        RECT r;
        if (!Intersect(d, c, &r)) continue;
        // Offsets are counted from x and y of the full rectangle, not from the clipped r, so a
        // partial repaint picks the same source pixels as a full one.
        for (int yy = r.top; yy < r.bottom; ++yy) {
            // Nearest sample of the source row and column for this destination pixel.
            int syy = sy + NearestIndex(yy - y, sh, h);
            for (int xx = r.left; xx < r.right; ++xx) {
                int sxx = sx + NearestIndex(xx - x, sw, w);
                std::uint32_t p = ReadPixel(s.surf, sxx, syy);
                if ((p & cmpMask) == keyPx) continue;
                WritePixel(t.surf, xx, yy, sf == df ? p : ArgbToPixel(PixelToArgb(p, sf), df));
            }
        }
    }
    return TRUE;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    Target t;
    if (!DestOf(hdc, &t)) return CLR_INVALID;
    x += t.dx;
    y += t.dy;
    // A point outside the clip gives CLR_INVALID even when it lies on the surface.
    for (const RECT& c : t.clip)
        if (x >= c.left && x < c.right && y >= c.top && y < c.bottom)
            return PixelToColor(ReadPixel(t.surf, x, y), t.surf.format);
    return CLR_INVALID;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour) {
    Target t;
    if (!DestOf(hdc, &t)) return CLR_INVALID;
    x += t.dx;
    y += t.dy;
    for (const RECT& c : t.clip)
        if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) {
            std::uint32_t p = ColorToPixel(colour, t.surf.format);
            WritePixel(t.surf, x, y, p);
            // The colour is returned as stored, which can differ from the one asked for where the
            // format has fewer bits.
            return PixelToColor(p, t.surf.format);
        }
    return CLR_INVALID;
}

namespace wce::gdi {

// No private copy is taken, so src must not share memory with the destination. smooth matters only
// when the sizes differ, as Composite sets the filter just for scaling.
BOOL DrawSurface(HDC dst, int x, int y, int w, int h, const Surface& src, int sx, int sy, int sw, int sh, bool smooth) {
    Target t;
    if (!DestOf(dst, &t)) return FALSE;
    if (!src.Valid() || !SourceRectInside(src, sx, sy, sw, sh) || w < 0 || h < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (w == 0 || h == 0) return TRUE;
    Source s;
    s.surf = src;
    Composite(PIXMAN_OP_OVER, t, s, src.format == Format::Bgra32, x + t.dx, y + t.dy, w, h, sx, sy, sw, sh, 255,
              true, smooth ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST);
    return TRUE;
}

}  // namespace wce::gdi

// Pixel formats, exact colour conversions and pixman images over surfaces.
#include <cstring>

#include "platform/gdi/objects.h"

namespace wce::gdi {

// Converts pixels between three forms: a COLORREF, a raw value in the surface's own format, and
// 0xAARRGGBB. ReadPixel and WritePixel carry raw values to and from memory without checking
// coordinates, while the converters work on values alone, so changing format means ReadPixel,
// PixelToArgb, ArgbToPixel, WritePixel. PixmanImage instead hands the surface's own memory to
// pixman, and Intersect cuts two rectangles down to their common part.
int BitsOf(Format f) {
    switch (f) {
        case Format::Rgb565:
        case Format::Rgb555: return 16;
        case Format::Bgr24: return 24;
        case Format::Bgra32: return 32;
    }
    return 0;
}

// v must be below 32: 0x10 gives 0x80 | 0x04 = 0x84, while a larger value would spill past 8 bits
// into the next channel.
static inline std::uint32_t Widen5(std::uint32_t v) { return (v << 3) | (v >> 2); }
static inline std::uint32_t Widen6(std::uint32_t v) { return (v << 2) | (v >> 4); }

std::uint32_t ColorToPixel(COLORREF c, Format f) {
    std::uint32_t r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    switch (f) {
        case Format::Rgb565: return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        case Format::Rgb555: return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        // Red and blue trade ends: COLORREF 0x000042FF becomes 0x00FF4200.
        case Format::Bgr24: return (r << 16) | (g << 8) | b;
        case Format::Bgra32: return (r << 16) | (g << 8) | b;
    }
    return 0;
}

std::uint32_t PixelToArgb(std::uint32_t p, Format f) {
    switch (f) {
        case Format::Rgb565:
            // Red is not masked, so p must have nothing above bit 15. 0xFA00 gives 0xFFFF4100.
            return 0xFF000000u | Widen5(p >> 11) << 16 | Widen6((p >> 5) & 0x3F) << 8 | Widen5(p & 0x1F);
        case Format::Rgb555:
            return 0xFF000000u | Widen5((p >> 10) & 0x1F) << 16 | Widen5((p >> 5) & 0x1F) << 8 |
                   Widen5(p & 0x1F);
        case Format::Bgr24: return 0xFF000000u | (p & 0xFFFFFF);
        case Format::Bgra32: return p;
    }
    return 0;
}

std::uint32_t ArgbToPixel(std::uint32_t argb, Format f) {
    // The 16-bit formats drop alpha without undoing the premultiplication: half-covered red
    // 0x80800000 becomes the dark red 0x8000 in Rgb565.
    std::uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    switch (f) {
        case Format::Rgb565: return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        case Format::Rgb555: return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        case Format::Bgr24: return argb & 0xFFFFFF;
        case Format::Bgra32: return argb;
    }
    return 0;
}

COLORREF PixelToColor(std::uint32_t p, Format f) {
    std::uint32_t argb = PixelToArgb(p, f);
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

std::uint32_t ReadPixel(const Surface& s, int x, int y) {
    const std::uint8_t* p = s.Row(y);
    switch (s.format) {
        case Format::Rgb565:
        case Format::Rgb555: {
            std::uint16_t v;
            std::memcpy(&v, p + x * 2, 2);
            return v;
        }
        case Format::Bgr24: p += x * 3; return p[0] | p[1] << 8 | p[2] << 16;
        case Format::Bgra32: {
            std::uint32_t v;
            std::memcpy(&v, p + x * 4, 4);
            return v;
        }
    }
    return 0;
}

void WritePixel(const Surface& s, int x, int y, std::uint32_t v) {
    std::uint8_t* p = s.Row(y);
    switch (s.format) {
        case Format::Rgb565:
        case Format::Rgb555: {
            std::uint16_t w = static_cast<std::uint16_t>(v);
            std::memcpy(p + x * 2, &w, 2);
            return;
        }
        case Format::Bgr24:
            p += x * 3;
            // Three single bytes, since a 4-byte store would overwrite the blue of the next pixel.
            p[0] = v & 0xFF;
            p[1] = (v >> 8) & 0xFF;
            p[2] = (v >> 16) & 0xFF;
            return;
        case Format::Bgra32: std::memcpy(p + x * 4, &v, 4); return;
    }
}

pixman_format_code_t PixmanFormat(Format f, bool useAlpha) {
    switch (f) {
        case Format::Rgb565: return PIXMAN_r5g6b5;
        case Format::Rgb555: return PIXMAN_x1r5g5b5;
        case Format::Bgr24: return PIXMAN_r8g8b8;
        // The x8 format makes pixman take the pixel as opaque. Fills leave alpha 0, so reading
        // that byte as alpha would make filled areas transparent.
        case Format::Bgra32: return useAlpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8;
    }
    return PIXMAN_r5g6b5;
}

// The image borrows the surface's pixels, so they must outlive it, and the caller releases it with
// pixman_image_unref.
pixman_image_t* PixmanImage(const Surface& s, bool useAlpha) {
    // Pixman addresses rows in 32-bit units; DIB strides are always multiples of 4.
    return pixman_image_create_bits(PixmanFormat(s.format, useAlpha), s.width, s.height,
                                    reinterpret_cast<std::uint32_t*>(s.top), s.stride);
}

bool Intersect(const RECT& a, const RECT& b, RECT* out) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that only touch count as empty: 0..10 and 10..20 give false, and *out keeps its
    // old value. Building r first lets out point at a or b.
    if (r.left >= r.right || r.top >= r.bottom) return false;
    *out = r;
    return true;
}

}  // namespace wce::gdi

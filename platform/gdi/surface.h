// The pixel surface every DC draws on, its formats and exact colour conversions, and the hooks the
// window system uses to make DCs over its own surfaces.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"

namespace wce::gdi {

// Pixel formats of surfaces (memory layout, little-endian):
//   Rgb565: 16-bit word RRRRRGGGGGGBBBBB; Rgb555: 0RRRRRGGGGGBBBBB;
//   Bgr24: bytes B, G, R; Bgra32: bytes B, G, R, A (A is kept by copies; the blend calls read it as
//   premultiplied alpha, as decoded images store it).
enum class Format : std::uint8_t { Rgb565, Rgb555, Bgr24, Bgra32 };

int BitsOf(Format f);

// A block of pixels: `top` points at the top row; `stride` (bytes, may be negative for bottom-up
// memory) leads from one row to the one below it.
struct Surface {
    std::uint8_t* top = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    Format format = Format::Rgb565;

    std::uint8_t* Row(int y) const { return top + static_cast<std::ptrdiff_t>(y) * stride; }
    bool Valid() const { return top && width > 0 && height > 0; }
};

// ---- exact colour conversions ----
// COLORREF (0x00BBGGRR) to a raw pixel of the format. 8-bit channels are truncated to 5 or 6 bits
// (0xFF00FF and 0xF800F8 both give 0xF81F at 16 bpp); 32 bpp gets alpha 0, as every GDI fill writes.
std::uint32_t ColorToPixel(COLORREF c, Format f);
// Raw pixel to COLORREF. 5- and 6-bit channels widen by bit replication (v << 3 | v >> 2 and
// v << 2 | v >> 4), so 0x1F gives 0xFF and 0 gives 0.
COLORREF PixelToColor(std::uint32_t p, Format f);
// Raw pixel to premultiplied 0xAARRGGBB (formats without alpha give A = 0xFF) and back.
std::uint32_t PixelToArgb(std::uint32_t p, Format f);
std::uint32_t ArgbToPixel(std::uint32_t argb, Format f);
std::uint32_t ReadPixel(const Surface& s, int x, int y);
void WritePixel(const Surface& s, int x, int y, std::uint32_t p);

// ---- DCs over outside surfaces (the window system's window and screen DCs) ----
// Makes a DC that draws on `surface` (which must outlive the DC). Logical (0,0) maps to `origin` in
// the surface; drawing is limited to the union of `clip` (surface coordinates; empty = the whole
// surface). Delete it with DeleteDC.
HDC CreateSurfaceDC(const Surface& surface, POINT origin, const std::vector<RECT>& clip);
// Changes the origin and clip of such a DC (a window moved or was uncovered).
BOOL SetSurfaceDCGeometry(HDC hdc, POINT origin, const std::vector<RECT>& clip);
// The surface a DC draws on (of its selected bitmap for a memory DC); false when it has none.
bool GetDCSurface(HDC hdc, Surface* out);
// The surface of a bitmap handle.
bool GetBitmapSurface(HBITMAP bmp, Surface* out);

// Blends a source rectangle of a surface (premultiplied alpha when it is 32 bpp) scaled into a
// logical rectangle of a DC, bilinear when `smooth`, else nearest. The imaging layer draws with it.
BOOL DrawSurface(HDC dst, int x, int y, int w, int h, const Surface& src, int sx, int sy, int sw, int sh,
                 bool smooth);

// The screen: 800 x 480 RGB565 by default, owned by this layer until the window system installs its
// own (shared-memory) screen surface. CreateCompatibleDC(NULL) and bpp queries refer to it.
void SetScreenSurface(const Surface& surface);
Surface ScreenSurface();
// The DC over the whole screen (created on first use, never deleted).
HDC ScreenDC();

}  // namespace wce::gdi

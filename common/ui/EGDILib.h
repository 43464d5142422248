// Blit and stretch primitives every skinned control draws with: border-keeping stretches on DCs and
// straight into surface memory, the draw-mode dispatcher and the dashed line drawer.
#pragma once

#include "common/ui/EDC.h"

// Stretch types.
enum : int {
    STRETCH_PLAIN = 0,
    STRETCH_NINE = 1,   // corners kept, edges along their length, centre both ways
    STRETCH_HORZ = 2,   // left and right ends kept, middle stretched horizontally
    STRETCH_VERT = 3,   // top and bottom ends kept, middle stretched vertically
};

// Draw modes of DrawImage and of the image items of buttons and lists.
enum : int {
    DRAWMODE_BITBLT = 1,       // param: DWORD raster operation
    DRAWMODE_STRETCH = 2,      // param: DWORD raster operation
    DRAWMODE_TRANSPARENT = 3,  // param: COLORREF key
    DRAWMODE_ALPHA = 4,        // param: BLENDFUNCTION
};

inline constexpr COLORREF kKeyColour = 0xFF00FF;
// Per-pixel alpha of a 32-bpp source, no constant fading.
inline constexpr BLENDFUNCTION kLibBlend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};

BOOL BitBltRect(HDC dst, const RECT* rcDst, HDC src, int sx, int sy, DWORD rop);

namespace EGDILib {
// DC form: GDI calls; a 32-bpp source is alpha-blended (the middle of types 2 and 3 only with
// alphaMiddle).
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop,
                int stretchType, int border, BOOL alphaMiddle);
// Surface form: edges, middles and centre are filled by repeating one source row, column or pixel.
BOOL StretchBlt(EDC* pdEDC, int x, int y, int w, int h, EDC* psEDC, int sx, int sy, int sw, int sh, DWORD rop,
                int stretchType, int border);
}  // namespace EGDILib

// Pixel routines over bottom-up 16- or 32-bpp DIB memory. Writes are clipped to the destination
// surface and reads to the source surface.
void MT_UStretchPixel(void* dBits, int dx, int dy, int dw, int dh, int dPitch, int dHeight, int dBitCnt,
                      const void* sBits, int sx, int sy, int sw, int sh, int sPitch, int sHeight, int sBitCnt);
void MT_UStretchColumn(void* dBits, int dx, int dy, int dw, int dh, int dPitch, int dHeight, int dBitCnt,
                       const void* sBits, int sx, int sy, int sw, int sh, int sPitch, int sHeight, int sBitCnt);
void MT_UStretchRow(void* dBits, int dx, int dy, int dw, int dh, int dPitch, int dHeight, int dBitCnt,
                    const void* sBits, int sx, int sy, int sw, int sh, int sPitch, int sHeight, int sBitCnt);

BOOL DrawImage(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, int mode,
               const void* param);

// Styles of DrawLine.
enum : int { LINE_SOLID = 0, LINE_DASHED = 1, LINE_CURRENT_PEN = 5 };
BOOL DrawLine(HDC dc, int x1, int y1, int x2, int y2, int style, int width, COLORREF colour, int dash, int gap);

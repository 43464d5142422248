// The drawing API programs call: device contexts, bitmaps and DIB sections, blits, pens, brushes,
// regions, fonts and text.
#pragma once

#include "platform/core/types.h"

// ---- GDI object handles ----
// Every GDI object handle is a pointer-sized value from the drawing layer's own table (it never
// names a kernel object); its numeric value fits in 32 bits. The typed handles convert to HGDIOBJ
// implicitly, as programs pass them to SelectObject and DeleteObject.
struct HGDIOBJ__ {};
// Typed handles derive from the common base but not from each other, so an HPEN passed where an
// HBRUSH is expected fails to compile. Going from HGDIOBJ back to a typed handle needs a
// static_cast, as CreateFontIndirectW does on the value Add returns.
struct HBITMAP__ : HGDIOBJ__ {};
struct HFONT__ : HGDIOBJ__ {};
struct HPEN__ : HGDIOBJ__ {};
struct HBRUSH__ : HGDIOBJ__ {};
struct HRGN__ : HGDIOBJ__ {};
using HBITMAP = HBITMAP__*;
using HFONT = HFONT__*;
using HPEN = HPEN__*;
using HBRUSH = HBRUSH__*;
using HRGN = HRGN__*;

// ---- records ----
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};
using LPBITMAP = BITMAP*;

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // Sign carries the row order: positive means the bottom row comes first in memory, negative
    // means the top row does.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    // Blue comes first in memory, whereas a COLORREF keeps red in its low byte, so converting
    // between the two means swapping red and blue.
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
static_assert(sizeof(RGBQUAD) == 4);

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // Declared with one entry but used as a variable-length tail; a header with a longer colour
    // table needs a larger allocation than sizeof(BITMAPINFO).
    RGBQUAD bmiColors[1];
};

#pragma pack(push, 2)
// Two-byte packing keeps bfSize at offset 2, as in a BMP file. Natural alignment would move it to
// offset 4 and grow the record from 14 to 16 bytes.
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
};
struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    LONG_PTR lbHatch;
};

// Counts the terminator: CreateFontW copies at most 31 characters, and CreateFontIndirectW forces
// the last element to 0.
#define LF_FACESIZE 32
struct LOGFONTW {
    // FaceFor takes a negative height as the em size, a positive one as the whole cell, and 0 as
    // an em of 12; the em is clamped to 1..1000. With 1000 units per em, ascent 900 and descent
    // 250, height 23 gives em 23 * 1000 / 1150 = 20, ascent 18 and descent 23 - 18 = 5, so the
    // cell is exactly 23.
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    // Any nonzero value slants the upright outline by a shear of 0x3800/0x10000, about 0.22: a
    // point 16 pixels above the baseline moves right by 3.5.
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    // Only NONANTIALIASED_QUALITY selects one-bit glyphs in FaceFor; every other value gives grey
    // coverage.
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    // Matched against the families of added font resources with only A-Z folded to lower case; a
    // name not found there gets the built-in gothic file.
    WCHAR lfFaceName[LF_FACESIZE];
};
// 5 LONGs, 8 BYTEs and 32 two-byte characters: 20 + 8 + 64. A four-byte WCHAR would fail here.
static_assert(sizeof(LOGFONTW) == 92);
using LOGFONT = LOGFONTW;

// GetTextMetricsW zeroes the record before filling it, so members it does not set, such as
// tmExternalLeading and tmOverhang, read as 0.
struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    // Cell height minus em: a 23-pixel cell with a 20-pixel em reports 3.
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    // The advance of 'x', not a mean over the face.
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
// The members take 57 bytes; three bytes of tail padding round the size up to the LONG alignment.
static_assert(sizeof(TEXTMETRICW) == 60);
using TEXTMETRIC = TEXTMETRICW;

struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};
static_assert(sizeof(BLENDFUNCTION) == 4);

struct RGNDATAHEADER {
    DWORD dwSize;
    DWORD iType;
    DWORD nCount;
    DWORD nRgnSize;
    RECT rcBound;
};
static_assert(sizeof(RGNDATAHEADER) == 32);
struct RGNDATA {
    RGNDATAHEADER rdh;
    // Start of the rectangle array that follows the header; at 16 bytes per RECT, two rectangles
    // make a 64-byte block.
    char Buffer[1];
};

// ---- constants ----
#define BI_RGB 0
#define BI_RLE8 1
#define BI_RLE4 2
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_MEMDC 10

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

#define PS_SOLID 0
#define PS_DASH 1
#define PS_NULL 5
#define BS_SOLID 0
#define BS_NULL 1

// Bits 16 to 23 are the truth table of the operation, with pattern = F0, source = CC and
// destination = AA. SRCPAINT is CC | AA = EE, and SRCAND is CC & AA = 88.
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define NOTSRCCOPY 0x00330008u
#define PATCOPY 0x00F00021u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

#define AC_SRC_OVER 0x00
// Source pixels carry their own alpha, with colour channels already multiplied by it.
#define AC_SRC_ALPHA 0x01

#define TRANSPARENT 1
#define OPAQUE 2

#define CLR_INVALID 0xFFFFFFFFu

#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define LOGPIXELSX 88
#define LOGPIXELSY 90

#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
// As a macro this replaces the bare word ERROR in all code after the include. NULLREGION is
// nonzero, so an empty region is distinct from failure.
#define ERROR 0
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RDH_RECTANGLES 1

#define FW_DONTCARE 0
#define FW_NORMAL 400
#define FW_MEDIUM 500
// Threshold for bold in the font code: 500 still uses the regular file, 600 the bold one. A face
// not itself marked bold is thickened from this weight up.
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define DEFAULT_CHARSET 1
#define HANGUL_CHARSET 129
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4

// DT_TOP and DT_LEFT are zero, so they cannot be tested with &; they hold when the competing
// alignment bits are absent.
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_EDITCONTROL 0x00002000
#define DT_END_ELLIPSIS 0x00008000

#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

#define QUERYESCSUPPORT 8

#ifndef ERROR_BUSY
#define ERROR_BUSY 170
#endif

// ---- device contexts ----
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);
BOOL DeleteObject(HGDIOBJ obj);
int GetObjectW(HGDIOBJ obj, int cb, LPVOID out);
#define GetObject GetObjectW
DWORD GetObjectType(HGDIOBJ obj);
inline DWORD GetObjectType(HDC hdc) { return GetObjectType(reinterpret_cast<HGDIOBJ>(hdc)); }
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
HGDIOBJ GetStockObject(int which);
int GetDeviceCaps(HDC hdc, int index);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old);
BOOL GetViewportOrgEx(HDC hdc, LPPOINT out);
int ExtEscape(HDC hdc, int escape, int cbIn, LPCSTR in, int cbOut, LPSTR out);

// ---- bitmaps ----
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);

// ---- blits and fills ----
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop);
BOOL AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend);
BOOL TransparentImage(HDC dst, int x, int y, int w, int h, HANDLE src, int sx, int sy, int sw, int sh,
                      COLORREF key);
inline BOOL TransparentImage(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                             COLORREF key) {
    return TransparentImage(dst, x, y, w, h, reinterpret_cast<HANDLE>(src), sx, sy, sw, sh, key);
}
#define TransparentBlt TransparentImage
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
int FillRect(HDC hdc, const RECT* rc, HBRUSH brush);
COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF colour);

// ---- pens, brushes and shapes ----
HPEN CreatePen(int style, int width, COLORREF colour);
HPEN CreatePenIndirect(const LOGPEN* lp);
HBRUSH CreateSolidBrush(COLORREF colour);
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old);
BOOL LineTo(HDC hdc, int x, int y);
BOOL Polyline(HDC hdc, const POINT* pts, int count);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);

// ---- regions ----
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rc);
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
int GetRgnBox(HRGN rgn, LPRECT rc);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* rc);
int OffsetRgn(HRGN rgn, int dx, int dy);
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
BOOL EqualRgn(HRGN a, HRGN b);
DWORD GetRegionData(HRGN rgn, DWORD cb, RGNDATA* out);
HRGN ExtCreateRegion(const void* xform, DWORD cb, const RGNDATA* data);

// ---- text ----
HFONT CreateFontIndirectW(const LOGFONTW* lf);
#define CreateFontIndirect CreateFontIndirectW
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR face);
#define CreateFont CreateFontW
COLORREF SetTextColor(HDC hdc, COLORREF colour);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF colour);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
int DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rc, UINT format);
#define DrawText DrawTextW
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCWSTR text, UINT count,
                 const int* dx);
#define ExtTextOut ExtTextOutW
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, LPSIZE size);
#define GetTextExtentPoint32 GetTextExtentPoint32W
#define GetTextExtentPointW GetTextExtentPoint32W
#define GetTextExtentPoint GetTextExtentPoint32W
BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, int* fit, int* dx,
                           LPSIZE size);
#define GetTextExtentExPoint GetTextExtentExPointW
// The font file is opened on first use of the font, not by CreateFont, so a font with no usable
// file first fails here or in another call needing its face, in this one with
// ERROR_FILE_NOT_FOUND.
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm);
#define GetTextMetrics GetTextMetricsW
// Adding the same file again only raises its count. A first add empties the face table so later
// fonts see the new names; a font that already has its face keeps it.
int AddFontResourceW(LPCWSTR path);
#define AddFontResource AddFontResourceW
// Must be called once per successful add; the last call drops the family names, except those
// another file has since taken over.
BOOL RemoveFontResourceW(LPCWSTR path);
#define RemoveFontResource RemoveFontResourceW

// DIB-section and region helpers: bits per pixel of an imaging pixel format, a DIB section made from
// raw pixels, a window region from a bitmap without its key colour.
#pragma once

#include "platform/gdi/gdi.h"

// 1, 8, 16, 24 or 32 for the imaging pixel formats the programs use; 0 for any other.
int GetPixelFormatBpp(UINT format);
// A DIB section of the format's depth (bottom-up unless topDown); pixels, when given, are copied.
HBITMAP CreateDIBFromPixels(int width, int height, UINT format, const void* pixels, BOOL topDown);
// The region of every pixel whose colour lies outside [key, key + tolerance] (per channel); NULL
// when no DC could be made. An all-key bitmap gives an empty region.
HRGN CreateRegionFromBitmap(HBITMAP bitmap, COLORREF key, COLORREF tolerance);

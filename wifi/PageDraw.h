// Drawing pieces the Wi-Fi manager's pages share: their skin folder, the full-screen page surface
// with its background, blended images, text, and the placement every page starts with.
#pragma once

#include <string>

#include "common/ui/EDC.h"
#include "platform/afx/afxwin.h"

namespace page {

// "\ResidentFlash\NETWISP\Res\" + file.
std::u16string Res(const WCHAR* file);
// The 800 x 480, 16-bpp page surface filled with RGB(161,161,161) and "Popup_bg_full.png" stretched
// over it (horizontal stretch, no border).
void MakeBackground(HWND wnd, CEDC& surface);
// A file's image blended at (x, y) at its own size (nothing when it cannot be decoded).
void BlendFile(CEDC& surface, const WCHAR* file, int x, int y);
// A decoded image (frame `frame` of `frames`) blended at (x, y).
void Blend(CEDC& surface, CEDC& image, int x, int y, int frame = 0, int frames = 1);
// A stretched file: the image over (x, y, w, h) with the stretch type and border.
void StretchFile(CEDC& surface, const WCHAR* file, int x, int y, int w, int h, int stretchType, int border);
void Text(CEDC& surface, HFONT font, LPCWSTR text, RECT rc, COLORREF colour, UINT format);
// Placed at (0, 0), 800 x 480, at the top of the window order, hidden (the modal loop shows it).
void PlaceFullScreen(CWnd* page);
// A font of the pages' face with the Hangul character set and antialiasing.
HFONT Font(LONG height);
// Copies the page surface to the window (WM_PAINT).
void Paint(HWND wnd, CEDC& surface);

}  // namespace page

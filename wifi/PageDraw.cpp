// The pages' shared drawing pieces.
#include "wifi/PageDraw.h"

#include "common/ui/EGDILib.h"
#include "common/ui/EImage.h"
#include "common/ui/UiConfig.h"
#include "wifi/NetwispDefs.h"

namespace page {

// Drawing helpers that build a page in an off-screen surface and copy it to the window when it is
// painted. File images are looked up in the skin folder and decoded anew at each call. An image
// that fails to load or an invalid surface makes the drawing helpers do nothing, so callers need
// not check.
std::u16string Res(const WCHAR* file) { return std::u16string(kNetwispRes) + file; }

void MakeBackground(HWND wnd, CEDC& surface) {
    HDC dc = ::GetDC(wnd);
    surface.CreateEDC(dc, 800, 480, 16);
    ::ReleaseDC(wnd, dc);
    // This grey stays visible if the background picture cannot be loaded.
    surface.FillSolidRect(RGB(161, 161, 161));
    StretchFile(surface, u"Popup_bg_full.png", 0, 0, 800, 480, STRETCH_HORZ, 0);
}

// Frames are stacked from top to bottom: in an image 200 high with 4 frames each is 50 high, and
// frame 2 starts at row 100.
void Blend(CEDC& surface, CEDC& image, int x, int y, int frame, int frames) {
    if (!surface.IsValid() || !image.IsValid()) return;
    const int fh = image.Height() / (frames > 0 ? frames : 1);
    BLENDFUNCTION bf = kLibBlend;
    ::AlphaBlend(surface.m_hDC, x, y, image.Width(), fh, image.m_hDC, 0, frame * fh, image.Width(), fh, bf);
}

void BlendFile(CEDC& surface, const WCHAR* file, int x, int y) {
    CEDC image;
    if (image.LoadFromFile(Res(file).c_str(), 32)) Blend(surface, image, x, y);
}

void StretchFile(CEDC& surface, const WCHAR* file, int x, int y, int w, int h, int stretchType, int border) {
    CEDC image;
    if (!surface.IsValid() || !image.LoadFromFile(Res(file).c_str(), 32)) return;
    EGDILib::StretchBlt(surface.m_hDC, x, y, w, h, image.m_hDC, 0, 0, image.Width(), image.Height(), SRCCOPY, stretchType,
                        border, TRUE);
}

void Text(CEDC& surface, HFONT font, LPCWSTR text, RECT rc, COLORREF colour, UINT format) {
    if (!surface.IsValid() || !text) return;
    HDC dc = surface.m_hDC;
    HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, colour);
    ::DrawTextW(dc, text, -1, &rc, format);
    // A font still selected into a device context cannot be deleted properly, so the old one goes
    // back.
    if (old) ::SelectObject(dc, old);
}

void PlaceFullScreen(CWnd* page) {
    ::SetWindowPos(page->m_hWnd, HWND_TOP, 0, 0, 800, 480, SWP_HIDEWINDOW);
}

HFONT Font(LONG height) { return hu::ui::MakeFont(height, FW_NORMAL); }

void Paint(HWND wnd, CEDC& surface) {
    PAINTSTRUCT ps;
    // BeginPaint runs even without a valid surface; otherwise the window would stay marked for
    // painting and WM_PAINT would keep coming.
    HDC dc = ::BeginPaint(wnd, &ps);
    if (surface.IsValid()) ::BitBlt(dc, 0, 0, 800, 480, surface.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(wnd, &ps);
}

}  // namespace page

// SlideUp, SlideDown and SlideArea.
#include "vehiclelog/app/Slide.h"

#include "platform/core/clock.h"
#include "platform/core/sync.h"
#include "vehiclelog/app/PageBase.h"

// Animates the change to a page by sliding a window of one area's height over a bitmap twice as
// high. SlideArea puts the old screen and the newly drawn page into that bitmap, and SlideOffsets
// supplies the source row of each frame. Height 45 in 20 steps moves 2 pixels at a time, 0 to 44,
// and the extra last call lands exactly on 45. The caller is blocked until the slide ends.
void SlideOffsets(int height, int steps, bool up, const std::function<void(int)>& each) {
    if (steps <= 0 || height < 0) return;
    // The step is at least one pixel, so that an area lower than the number of steps still ends.
    int step = static_cast<int>(static_cast<double>(height) / steps);
    if (step < 1) step = 1;
    if (up) {
        for (int off = 0; off <= height; off += step) each(off);
        each(height);
    } else {
        for (int off = height; off >= 0; off -= step) each(off);
        each(0);
    }
}

namespace {
int Slide(HDC dst, int left, int top, int right, int bottom, HDC src, int steps, bool up) {
    if (steps == 0) return 0;
    const int w = right - left, h = bottom - top;
    SlideOffsets(h, steps, up, [&](int off) {
        BitBlt(dst, left, top, w, h, src, 0, off, SRCCOPY);
        Sleep(10);
    });
    return 1;
}
}  // namespace

int SlideUp(HDC dst, int left, int top, int right, int bottom, HDC src, int steps) {
    return Slide(dst, left, top, right, bottom, src, steps, true);
}

int SlideDown(HDC dst, int left, int top, int right, int bottom, HDC src, int steps) {
    return Slide(dst, left, top, right, bottom, src, steps, false);
}

void SlideArea(CPageBase* page, const RECT& area, bool up) {
    HWND wnd = page->Owner();
    const int w = area.right - area.left, h = area.bottom - area.top;
    HDC screen = GetDC(wnd);
    if (!screen) return;
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, 2 * h);
    HGDIOBJ old = SelectObject(mem, bmp);
    // Upwards the offset runs from 0 to h, so the old picture lies on top and the new one below;
    // downwards both are reversed.
    const int newTop = up ? h : 0, oldTop = up ? 0 : h;
    POINT prev;
    // Lets the page draw in its usual coordinates: area.left, area.top lands on column 0, row
    // newTop of the bitmap.
    SetViewportOrgEx(mem, -area.left, newTop - area.top, &prev);
    HBRUSH fill = CreateSolidBrush(0xA5A2A5);
    FillRect(mem, &area, fill);
    DeleteObject(fill);
    SetBkMode(mem, TRANSPARENT);
    page->Draw(mem);
    // The origin has to be back before the copy below, which counts in bitmap pixels.
    SetViewportOrgEx(mem, prev.x, prev.y, nullptr);
    BitBlt(mem, 0, oldTop, w, h, screen, area.left, area.top, SRCCOPY);
    if (up) SlideUp(screen, area.left, area.top, area.right, area.bottom, mem, 20);
    else SlideDown(screen, area.left, area.top, area.right, area.bottom, mem, 20);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(wnd, screen);
    InvalidateRect(wnd, &page->Rect(), FALSE);
}

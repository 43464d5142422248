// What every pop-up's paint shares: a double-buffered paint of the whole window over a frame of
// the edge colour with an inset fill.
#pragma once

#include "vehiclelog/app/OdolineDefs.h"
#include "vehiclelog/app/Resources.h"

// BeginPaint, a memory picture of the window, the frame (inset pixels of kPopupEdge around
// kPopupFill), body(memory DC), the update rectangle copied to the window, EndPaint.
template <typename F>
void PaintPopup(HWND hwnd, int width, int height, int inset, F body) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT rc{0, 0, width, height};
    HBRUSH edge = CreateSolidBrush(kPopupEdge);
    FillRect(mem, &rc, edge);
    DeleteObject(edge);
    InflateRect(&rc, -inset, -inset);
    HBRUSH fill = CreateSolidBrush(kPopupFill);
    FillRect(mem, &rc, fill);
    DeleteObject(fill);
    SetBkMode(mem, TRANSPARENT);
    body(mem);
    const RECT& u = ps.rcPaint;
    BitBlt(dc, u.left, u.top, u.right - u.left, u.bottom - u.top, mem, u.left, u.top, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    EndPaint(hwnd, &ps);
}

// Text n in a colour and font size, in (x, y, w, h), centred or left-aligned.
inline void PopupText(HDC dc, int n, int x, int y, int w, int h, COLORREF colour, int size, bool centred) {
    DrawTextAt(dc, n, RcWH(x, y, w, h), (centred ? DT_CENTER : DT_LEFT) | DT_VCENTER | DT_SINGLELINE, size, colour);
}

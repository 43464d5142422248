// The "STATIC" class: a text or bitmap label; with SS_NOTIFY a tap reports STN_CLICKED.
#include "platform/afx/afxctl.h"
#include "platform/afx/ctlcommon.h"

namespace {
// Both handles are borrowed: nothing here deletes them, so whoever sets a font or bitmap keeps it
// alive while the window uses it.
struct Static {
    HFONT font = nullptr;
    HBITMAP bitmap = nullptr;
};
afx_ctl::StateMap<Static> gStatics;

void Paint(HWND h, Static* s) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(h, &ps);
    if (!dc) return;
    RECT rc;
    ::GetClientRect(h, &rc);
    DWORD style = static_cast<DWORD>(::GetWindowLongW(h, GWL_STYLE));
    HBRUSH bg = afx_ctl::ParentBrush(h, dc, WM_CTLCOLORSTATIC, ::GetSysColorBrush(COLOR_BTNFACE));
    ::FillRect(dc, &rc, bg);
    // The low five bits hold one type number, not separate flags, so they are compared as a whole.
    if ((style & 0x1F) == SS_BITMAP) {
        BITMAP bm{};
        if (s->bitmap && ::GetObjectW(s->bitmap, sizeof bm, &bm)) {
            HDC mem = ::CreateCompatibleDC(dc);
            HGDIOBJ old = ::SelectObject(mem, s->bitmap);
            ::BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
            ::SelectObject(mem, old);
            ::DeleteDC(mem);
        }
    } else {
        if (s->font) ::SelectObject(dc, s->font);
        ::SetBkMode(dc, TRANSPARENT);
        WCHAR text[1024];
        int n = ::GetWindowTextW(h, text, 1024);
        UINT align = (style & 0x1F) == SS_CENTER ? DT_CENTER : (style & 0x1F) == SS_RIGHT ? DT_RIGHT : DT_LEFT;
        // DT_VCENTER has effect only together with DT_SINGLELINE, so a vertically centred label
        // does not wrap.
        UINT fmt = align | ((style & SS_CENTERIMAGE) ? DT_VCENTER | DT_SINGLELINE : DT_WORDBREAK);
        if (style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
        ::DrawTextW(dc, text, n, &rc, fmt);
    }
    ::EndPaint(h, &ps);
}
}  // namespace

LRESULT CALLBACK AfxStaticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // State exists from WM_CREATE to WM_DESTROY; messages outside that span, such as WM_NCCREATE,
    // find none and take the default handling.
    Static* s = msg == WM_CREATE ? gStatics.Make(h) : gStatics.Get(h);
    if (!s) return ::DefWindowProcW(h, msg, wp, lp);
    switch (msg) {
        case WM_CREATE: return 0;
        case WM_DESTROY: gStatics.Drop(h); return 0;
        case WM_PAINT: Paint(h, s); return 0;
        // Claims the background is erased, since Paint fills the whole client area itself; erasing
        // first would only flicker.
        case WM_ERASEBKGND: return 1;
        case WM_SETFONT:
            s->font = reinterpret_cast<HFONT>(wp);
            if (lp) ::InvalidateRect(h, nullptr, TRUE);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
        case WM_SETTEXT: {
            // The default procedure stores the text first; Paint later reads it back with
            // GetWindowTextW.
            LRESULT r = ::DefWindowProcW(h, msg, wp, lp);
            ::InvalidateRect(h, nullptr, TRUE);
            return r;
        }
        case STM_SETIMAGE: {
            // The previous bitmap goes back to the caller, who may then free it.
            HBITMAP old = s->bitmap;
            s->bitmap = reinterpret_cast<HBITMAP>(lp);
            ::InvalidateRect(h, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(old);
        }
        case STM_GETIMAGE: return reinterpret_cast<LRESULT>(s->bitmap);
        case WM_LBUTTONUP:
            if (::GetWindowLongW(h, GWL_STYLE) & SS_NOTIFY) afx_ctl::Notify(h, STN_CLICKED);
            return 0;
        default: break;
    }
    return ::DefWindowProcW(h, msg, wp, lp);
}

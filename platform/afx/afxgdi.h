// The drawing wrappers: CGdiObject, CFont, CPen, CBrush, CBitmap, CRgn, and the device contexts
// CDC, CPaintDC, CClientDC and CWindowDC.
#pragma once

#include "platform/afx/afxgeom.h"
#include "platform/afx/afxobj.h"
#include "platform/core/cstring.h"
#include "platform/windowing/winuser.h"

// Wraps GDI handles in C++ objects. A CGdiObject holds one handle and gives it up in its
// destructor; the derived classes add typed creation calls, which pass the new handle to Attach,
// and typed conversions back to the handle. CDC forwards drawing calls to its m_hDC, and the
// classes derived from it tie a window's DC to a C++ scope. The usual order is to create an
// object, select it, draw, select the old object back, and only then let the new one go.
class CWnd;
class CDC;

class CGdiObject : public CObject {
public:
    CGdiObject() = default;
    // Two objects holding the same handle would both delete it, so copying is ruled out.
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    // GDI does not free a pen, brush, font or bitmap that is still selected into a DC, so select
    // the old one back before this runs or the handle leaks.
    ~CGdiObject() override { DeleteObject(); }
    HGDIOBJ m_hObject = nullptr;
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    operator HGDIOBJ() const { return m_hObject; }
    BOOL Attach(HGDIOBJ h);
    HGDIOBJ Detach();
    BOOL DeleteObject();
    int GetObject(int cb, LPVOID out) const { return ::GetObjectW(m_hObject, cb, out); }
};

class CFont : public CGdiObject {
public:
    BOOL CreateFontIndirect(const LOGFONTW* lf);
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                    BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                    BYTE pitchAndFamily, LPCTSTR face);
    // A font of pointSize tenths of a point (120 = 12 pt) at the screen's resolution.
    BOOL CreatePointFont(int pointSize, LPCTSTR face, CDC* dc = nullptr);
    BOOL CreatePointFontIndirect(const LOGFONTW* lf, CDC* dc = nullptr);
    int GetLogFont(LOGFONTW* lf) const { return GetObject(sizeof(LOGFONTW), lf); }
    operator HFONT() const { return reinterpret_cast<HFONT>(m_hObject); }
    static CFont* FromHandle(HFONT h);
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    // A constructor cannot return failure; where it matters, test GetSafeHandle afterwards.
    CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
    // The :: prefix, here and below, reaches the window API function; the member of the same name
    // would otherwise hide it.
    BOOL CreatePen(int style, int width, COLORREF colour) { return Attach(::CreatePen(style, width, colour)); }
    operator HPEN() const { return reinterpret_cast<HPEN>(m_hObject); }
    static CPen* FromHandle(HPEN h);
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    BOOL CreateSolidBrush(COLORREF colour) { return Attach(::CreateSolidBrush(colour)); }
    operator HBRUSH() const { return reinterpret_cast<HBRUSH>(m_hObject); }
    static CBrush* FromHandle(HBRUSH h);
};

class CBitmap : public CGdiObject {
public:
    // The program's bitmap resource `id`: the file \<program folder>\res\<id>.bmp.
    BOOL LoadBitmap(UINT id);
    BOOL LoadBitmap(LPCTSTR name);
    // Pass a window's DC: a fresh memory DC holds a one-pixel monochrome bitmap, and a bitmap made
    // compatible with it is monochrome too.
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    // Each row in `bits` must be padded to a whole WORD: 10 monochrome pixels take 2 bytes, 17
    // take 4.
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
        return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
    }
    int GetBitmap(BITMAP* bm) const { return GetObject(sizeof(BITMAP), bm); }
    operator HBITMAP() const { return reinterpret_cast<HBITMAP>(m_hObject); }
    static CBitmap* FromHandle(HBITMAP h);
};

class CRgn : public CGdiObject {
public:
    BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
    BOOL CreateRectRgnIndirect(LPCRECT rc) { return Attach(::CreateRectRgnIndirect(rc)); }
    // The result replaces the region in this object, which must already hold one, so call
    // CreateRectRgn first, even with an empty rectangle. `b` may be null for RGN_COPY, which reads
    // only `a`.
    int CombineRgn(CRgn* a, CRgn* b, int mode) {
        return ::CombineRgn(*this, a ? static_cast<HRGN>(*a) : nullptr, b ? static_cast<HRGN>(*b) : nullptr, mode);
    }
    BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
    int GetRgnBox(LPRECT rc) const { return ::GetRgnBox(*this, rc); }
    operator HRGN() const { return reinterpret_cast<HRGN>(m_hObject); }
    static CRgn* FromHandle(HRGN h);
};

class CDC : public CObject {
public:
    CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    ~CDC() override;
    HDC m_hDC = nullptr;
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    BOOL Attach(HDC h);
    HDC Detach();
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    // A wrapper for a DC made elsewhere; it lives until the thread's next idle time.
    static CDC* FromHandle(HDC h);

    CGdiObject* SelectStockObject(int index);
    // Returns the handle that was selected before; keep it, since it has to be put back before the
    // new object is deleted.
    HGDIOBJ SelectObject(HGDIOBJ h) { return ::SelectObject(m_hDC, h); }
    CFont* SelectObject(CFont* f);
    CPen* SelectObject(CPen* p);
    CBrush* SelectObject(CBrush* b);
    // A bitmap can be selected only into a memory DC, and into one at a time.
    CBitmap* SelectObject(CBitmap* b);
    CFont* GetCurrentFont() const;

    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    int GetBkMode() const { return ::GetBkMode(m_hDC); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
    CPoint SetViewportOrg(int x, int y) {
        // Zeroed first, so that a failed call returns (0, 0) and not stray values.
        POINT old{};
        ::SetViewportOrgEx(m_hDC, x, y, &old);
        return old;
    }

    // A `count` of -1 makes DrawTextW find the terminating null itself. With DT_CALCRECT it draws
    // nothing and writes the needed size into `rc`.
    int DrawText(LPCTSTR text, int count, LPRECT rc, UINT format) { return ::DrawTextW(m_hDC, text, count, rc, format); }
    int DrawText(const CString& s, LPRECT rc, UINT format) { return DrawText(s, s.GetLength(), rc, format); }
    // Goes through ExtTextOutW with no rectangle and a null spacing array, so the font's own
    // character widths apply.
    BOOL TextOut(int x, int y, LPCTSTR text, int count) { return ::ExtTextOutW(m_hDC, x, y, 0, nullptr, text, count, nullptr); }
    BOOL TextOut(int x, int y, const CString& s) { return TextOut(x, y, s, s.GetLength()); }
    BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rc, LPCTSTR text, UINT count, const int* dx) {
        return ::ExtTextOutW(m_hDC, x, y, options, rc, text, count, dx);
    }
    CSize GetTextExtent(LPCTSTR text, int count) const;
    CSize GetTextExtent(const CString& s) const { return GetTextExtent(s, s.GetLength()); }
    BOOL GetTextMetrics(TEXTMETRICW* tm) const { return ::GetTextMetricsW(m_hDC, tm); }

    void FillRect(LPCRECT rc, CBrush* brush) { ::FillRect(m_hDC, rc, brush ? static_cast<HBRUSH>(*brush) : nullptr); }
    void FillSolidRect(LPCRECT rc, COLORREF colour);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
        // Turns a size into corners: (10, 20) with 30 by 40 gives {10, 20, 40, 60}.
        CRect rc(x, y, x + cx, y + cy);
        FillSolidRect(rc, colour);
    }
    void FrameRect(LPCRECT rc, COLORREF colour);
    BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop) {
        // A null `src` is passed on as a null DC, which suits raster operations that read no
        // source, such as BLACKNESS.
        return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, rop);
    }
    BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, DWORD rop) {
        return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, rop);
    }
    BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
    CPoint MoveTo(int x, int y) {
        POINT old{};
        ::MoveToEx(m_hDC, x, y, &old);
        return old;
    }
    // The line stops one pixel short of (x, y), but the current position moves to it, so chained
    // calls join up.
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    // Outlines with the current pen and fills with the current brush; select a null brush to keep
    // what is inside.
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    BOOL Rectangle(LPCRECT rc) { return Rectangle(rc->left, rc->top, rc->right, rc->bottom); }
    COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }

private:
    bool m_owned = false;  // made by CreateCompatibleDC: deleted with the object
};

// Make one only while handling WM_PAINT. BeginPaint clears the window's update region; while that
// region is not empty, the window API keeps sending WM_PAINT.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    // Its rcPaint is the area that needs redrawing, and EndPaint needs the same record back, so
    // leave it unchanged.
    PAINTSTRUCT m_ps{};

protected:
    HWND m_hWnd = nullptr;
};

class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

protected:
    // ReleaseDC takes the window as well as the DC, so the handle is kept for the object's
    // lifetime.
    HWND m_hWnd = nullptr;
};

class CWindowDC : public CDC {
public:
    explicit CWindowDC(CWnd* wnd);
    ~CWindowDC() override;

protected:
    HWND m_hWnd = nullptr;
};

// Drops the per-thread wrappers FromHandle made (done at idle time by the message loop).
void AfxDeleteTempGdiObjects();
// The program's resource folder (\<program folder>\res), where bitmaps by id are installed.
CString AfxGetResourceFolder();
// A bitmap resource by id or name, as LoadBitmap of the device's user interface library does.
HBITMAP AfxLoadBitmap(HINSTANCE instance, LPCTSTR name);

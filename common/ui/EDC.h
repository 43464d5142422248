// The off-screen drawing surface: the EDC record (a memory DC over a DIB section) with its free
// functions, and CEDC, the object every widget keeps as its back buffer.
#pragma once

#include "common/ui/ERect.h"
#include "platform/gdi/gdi.h"

// A memory DC with a DIB section selected into it. Allocated by CreateEDC, freed only by DeleteEDC.
struct EDC {
    RECT rc;                  // (0, 0, width, height)
    DWORD reserved0;
    HDC m_hDC;
    BITMAPINFO* m_pbmi;       // header plus 256 colour words, owned
    void* m_ppvBits;          // the pixels, bottom-up rows
    BITMAP m_bm;              // the DIB section as GetObject reports it
    HBITMAP m_hBmp;
    HGDIOBJ m_hOldBmp;        // what m_hBmp replaced in m_hDC
    struct Slot {
        HGDIOBJ obj;
        HGDIOBJ old;
    } m_slots[4];             // further objects selected into m_hDC, restored and deleted on release
    int m_nOwner;             // -1 new; 1 decoded from a file by a widget; 0 handed in by a caller
    DWORD reserved1;
};

EDC* InitEDC(EDC* p);
// A black surface of width x height at bpp (0: the DC's depth) compatible with hdc (NULL: screen).
EDC* CreateEDC(HDC hdc, int width, int height, int bpp);
void DeleteEDC(EDC* p);
BOOL FillSolidRect(EDC* p, const RECT* rc, COLORREF colour);
// Fills the whole surface.
BOOL FillSolidRect(EDC* p, COLORREF colour);

class CEDC : public CERect {
public:
    CEDC() = default;
    CEDC(const CEDC&) = delete;
    CEDC& operator=(const CEDC&) = delete;
    ~CEDC() override;

    EDC* m_pEDC = nullptr;
    HDC m_hDC = nullptr;
    CERect m_rcDraw;  // the drawing area

    BOOL CreateEDC(HDC hdc, int width, int height, int bpp);
    BOOL CreateEDC(HDC hdc, int width, int height);
    void DeleteEDC();
    BOOL IsValid() const { return m_pEDC && m_pEDC->m_hDC; }
    int BitsPixel() const { return m_pEDC ? m_pEDC->m_bm.bmBitsPixel : 0; }
    void* GetBits() const { return m_pEDC ? m_pEDC->m_ppvBits : nullptr; }

    BOOL FillSolidRect(COLORREF colour);
    BOOL FillSolidRect(const RECT* rc, COLORREF colour);
    BOOL BitBlt(int x, int y, int w, int h, CEDC* src, int sx, int sy, DWORD rop);
    BOOL BitBlt(int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
    BOOL StretchBlt(int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop, int stretchType,
                    int border);
    BOOL TransparentImage(int x, int y, int w, int h, CEDC* src, int sx, int sy, int sw, int sh, COLORREF key);

    // Decodes an image file into a new surface of its size at bpp (0: the screen's depth).
    BOOL LoadFromFile(LPCWSTR path, int bpp);
    BOOL LoadFromFile(LPCWSTR path) { return LoadFromFile(path, 0); }
    // Decodes an image held in memory the same way.
    BOOL CreateEDCFromBuffer(const void* data, UINT size, int bpp);
    // Selects a font made from lf into the surface (replacing one made by an earlier call).
    BOOL SetFont(const LOGFONT* lf);

private:
    HFONT m_hFont = nullptr;
    HGDIOBJ m_hOldFont = nullptr;
    void ReleaseFont();
};

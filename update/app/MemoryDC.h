// CMemoryDC: a memory device context owning one bitmap (a resource or a DIB section) and at most one
// font of its own.
#pragma once

#include "platform/afx/afxwin.h"

// Pixel formats of Create: the DC's own depth, 16 bits 5-6-5, 24 and 32 bits.
inline constexpr int MDC_FORMAT_SCREEN = 0;
inline constexpr int MDC_FORMAT_RGB565 = 0x21006;
inline constexpr int MDC_FORMAT_RGB888 = 0x21808;
inline constexpr int MDC_FORMAT_ARGB8888 = 0x22009;

class CMemoryDC {
public:
    CMemoryDC() = default;
    virtual ~CMemoryDC() { Release(); }
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;

    BOOL Create(HDC& dc, int width, int height, int format);
    BOOL LoadBitmap(HDC& dc, HINSTANCE module, UINT id);
    BOOL SetFont(int points, int weight, LPCWSTR face, COLORREF colour);
    void FillSolid(COLORREF colour);
    void Release();

    // Bits per pixel of a format for the given DC; 0 for a format that is not accepted.
    static int BitsOfFormat(HDC dc, int format);
    // The LOGFONT height of a point size at the DC's vertical pixels per inch.
    static int FontHeight(int points, int logPixelsY) { return -(points * logPixelsY / 72); }

    HDC m_hDC = nullptr;
    HBITMAP m_hBitmap = nullptr;
    HBITMAP m_hOldBitmap = nullptr;
    void* m_pBits = nullptr;
    int m_nFormat = 0;
    RECT m_rc{};
    HFONT m_hFont = nullptr;
    HFONT m_hOldFont = nullptr;

    int Width() const { return m_rc.right - m_rc.left; }
    int Height() const { return m_rc.bottom - m_rc.top; }
};

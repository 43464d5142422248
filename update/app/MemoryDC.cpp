// CMemoryDC: memory device contexts of the update screens.
#include "update/app/MemoryDC.h"

#include <cstring>

// Builds off-screen device contexts around a selected bitmap, either a new DIB section with
// reachable pixels or a loaded resource. Create and LoadBitmap replace what the object held, and
// one of them must have succeeded before SetFont or FillSolid is used. Release, which the
// destructor also calls, leaves the object empty and may be repeated.
int CMemoryDC::BitsOfFormat(HDC dc, int format) {
    switch (format) {
        case MDC_FORMAT_SCREEN: return GetDeviceCaps(dc, BITSPIXEL);
        case MDC_FORMAT_RGB565: return 16;
        case MDC_FORMAT_RGB888: return 24;
        case MDC_FORMAT_ARGB8888: return 32;
        default: return 0;
    }
}

BOOL CMemoryDC::Create(HDC& dc, int width, int height, int format) {
    const int bits = BitsOfFormat(dc, format);
    if (bits == 0) return FALSE;
    HDC mem = CreateCompatibleDC(dc);
    if (!mem) return FALSE;
    // The three masks must directly follow the header, where BI_BITFIELDS expects them.
    struct {
        BITMAPINFOHEADER h;
        DWORD masks[3];
    } info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biWidth = width;
    // A positive height gives a bottom-up bitmap, so m_pBits points at the lowest row.
    info.h.biHeight = height;
    info.h.biPlanes = 1;
    info.h.biBitCount = static_cast<WORD>(bits);
    if (bits == 16) {
        info.h.biCompression = BI_BITFIELDS;
        // Rows are padded to 4 bytes: a width of 5 gives (80 + 31) / 32 = 3 words, or 12 bytes a
        // row.
        info.h.biSizeImage = static_cast<DWORD>(((width * 16 + 31) / 32) * 4 * height);
        info.masks[0] = 0xF800;
        info.masks[1] = 0x07E0;
        info.masks[2] = 0x001F;
    } else {
        info.h.biCompression = BI_RGB;
    }
    void* pixels = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (!bmp || !pixels) {
        if (bmp) DeleteObject(bmp);
        DeleteDC(mem);
        return FALSE;
    }
    // Released only once the new bitmap exists, so a failed Create leaves the previous contents
    // usable.
    Release();
    m_hDC = mem;
    m_hBitmap = bmp;
    m_pBits = pixels;
    m_hOldBitmap = static_cast<HBITMAP>(SelectObject(mem, bmp));
    m_nFormat = format;
    m_rc = {0, 0, width, height};
    return TRUE;
}

BOOL CMemoryDC::LoadBitmap(HDC& dc, HINSTANCE module, UINT id) {
    // Unlike Create, this releases first: a failed load leaves the object empty.
    Release();
    HDC mem = CreateCompatibleDC(dc);
    if (!mem) return FALSE;
    HBITMAP bmp = AfxLoadBitmap(module, MAKEINTRESOURCEW(id));
    if (!bmp) {
        DeleteDC(mem);
        return FALSE;
    }
    m_hDC = mem;
    m_hBitmap = bmp;
    m_hOldBitmap = static_cast<HBITMAP>(SelectObject(mem, bmp));
    m_nFormat = 0;
    BITMAP bm{};
    GetObjectW(bmp, sizeof bm, &bm);
    m_rc = {0, 0, bm.bmWidth, bm.bmHeight};
    return TRUE;
}

BOOL CMemoryDC::SetFont(int points, int weight, LPCWSTR face, COLORREF colour) {
    if (m_hFont) {
        // The old font must be deselected before it is deleted, and m_hOldFont must stay the DC's
        // original font for Release.
        SelectObject(m_hDC, m_hOldFont);
        DeleteObject(m_hFont);
        m_hFont = nullptr;
    }
    LOGFONTW lf{};
    // 12 points at 96 pixels per inch give -16; the negative sign asks for character height rather
    // than cell height.
    lf.lfHeight = FontHeight(points, GetDeviceCaps(m_hDC, LOGPIXELSY));
    lf.lfWeight = weight;
    std::u16string_view f(face);
    // A longer name is cut, which keeps the terminating zero from the cleared structure.
    std::memcpy(lf.lfFaceName, f.data(), std::min<std::size_t>(f.size(), LF_FACESIZE - 1) * sizeof(WCHAR));
    m_hFont = CreateFontIndirectW(&lf);
    m_hOldFont = static_cast<HFONT>(SelectObject(m_hDC, m_hFont));
    SetTextColor(m_hDC, colour);
    return TRUE;
}

void CMemoryDC::FillSolid(COLORREF colour) {
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(m_hDC, &m_rc, b);
    DeleteObject(b);
}

void CMemoryDC::Release() {
    if (m_hFont) {
        SelectObject(m_hDC, m_hOldFont);
        DeleteObject(m_hFont);
    }
    if (m_hDC) {
        // The original bitmap goes back first, because GDI does not delete a bitmap that is still
        // selected into a DC.
        SelectObject(m_hDC, m_hOldBitmap);
        DeleteDC(m_hDC);
        DeleteObject(m_hBitmap);
    }
    m_hDC = nullptr;
    m_hBitmap = m_hOldBitmap = nullptr;
    m_pBits = nullptr;
    m_nFormat = 0;
    m_rc = {};
    m_hFont = m_hOldFont = nullptr;
}

// The off-screen drawing surface: creating, filling and releasing EDC records, and CEDC.
#include "common/ui/EDC.h"

#include <cstdlib>
#include <cstring>

#include "common/ui/EGDILib.h"
#include "common/ui/UiConfig.h"
#include "platform/core/debug.h"
#include "platform/imaging/imaging.h"
#include "platform/windowing/winuser.h"

namespace {
// The header is followed by space for 256 colour entries, which also holds the three mask words
// CreateEDC writes for 16 bpp.
constexpr size_t kInfoBytes = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
}

// Clears the record but keeps rc. Handles and memory it held are forgotten, not released, so it is
// meant for a record that owns nothing yet. The zeroed fields let DeleteEDC tell which parts were
// made.
EDC* InitEDC(EDC* p) {
    if (!p) return nullptr;
    RECT rc = p->rc;
    std::memset(static_cast<void*>(p), 0, sizeof(EDC));
    p->rc = rc;
    p->m_nOwner = -1;
    return p;
}

// Makes the record, its DC and its DIB section in turn. Each failure after the record exists goes
// through DeleteEDC, which copes with a half-built one, and gives NULL. Rows are bottom-up because
// biHeight is passed on as given; the direct pixel routines in EGDILib rely on that order.
EDC* CreateEDC(HDC hdc, int width, int height, int bpp) {
    // Without a DC the surface is compatible with the screen: a memory DC made from no DC is, and
    // the screen's depth is known once per process, so no screen DC is taken for it.
    EDC* p = new (std::nothrow) EDC{};
    if (!p) {
        NKDbgPrintfW(u"::CreateEDC() - pEDC == NULL\r\n");
        return nullptr;
    }
    InitEDC(p);
    p->m_hDC = ::CreateCompatibleDC(hdc);
    p->m_pbmi = static_cast<BITMAPINFO*>(std::calloc(1, kInfoBytes));
    if (!p->m_hDC || !p->m_pbmi) {
        DeleteEDC(p);
        NKDbgPrintfW(u"::CreateEDC() - pEDC->m_hDC == NULL\r\n");
        return nullptr;
    }
    // Depth 0 must be resolved before the header is filled, since both the compression and the
    // image size depend on it.
    if (bpp == 0) bpp = hdc ? ::GetDeviceCaps(hdc, BITSPIXEL) : hu::ui::ScreenBpp();
    BITMAPINFOHEADER& h = p->m_pbmi->bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bpp);
    h.biCompression = BI_RGB;
    auto imageSize = [&](int bits) {
        // Rows are rounded up to 32-bit words: 16 bpp at width 5 is 80 bits, (80 + 31) / 32 = 3
        // words, so 12 bytes a row.
        return static_cast<DWORD>(((bits * width + 31) / 32) * 4 * height);
    };
    if (bpp == 16) {
        h.biCompression = BI_BITFIELDS;
        auto* masks = reinterpret_cast<DWORD*>(p->m_pbmi->bmiColors);
        // The 5-6-5 masks match the packing that To565 and To8888 in EGDILib use on these pixels;
        // a plain BI_RGB surface of 16 bpp would be 5-5-5.
        masks[0] = 0xF800;
        masks[1] = 0x07E0;
        masks[2] = 0x001F;
        h.biSizeImage = imageSize(16);
    } else if (bpp == 24 || bpp == 32) {
        h.biSizeImage = imageSize(bpp);
    }
    p->m_hBmp = ::CreateDIBSection(p->m_hDC, p->m_pbmi, DIB_RGB_COLORS, &p->m_ppvBits, nullptr, 0);
    if (!p->m_hBmp || !p->m_ppvBits) {
        DeleteEDC(p);
        NKDbgPrintfW(u"::CreateEDC() - pEDC->m_hBmp == NULL || pEDC->m_ppvBits == NULL\r\n");
        return nullptr;
    }
    ::GetObjectW(p->m_hBmp, sizeof(BITMAP), &p->m_bm);
    // The bitmap replaced here is kept because DeleteEDC must put it back before it can delete
    // ours.
    p->m_hOldBmp = ::SelectObject(p->m_hDC, p->m_hBmp);
    p->rc = RECT{0, 0, width, height};
    FillSolidRect(p, &p->rc, 0);
    return p;
}

// Releases everything the record owns and the record itself, so the pointer is dead afterwards.
// NULL is accepted. Objects are deselected before they are deleted, as GDI does not properly
// delete one still selected in a DC, and the DC goes last because the deselecting needs it.
void DeleteEDC(EDC* p) {
    if (!p) return;
    if (p->m_hDC) {
        if (p->m_hOldBmp) ::SelectObject(p->m_hDC, p->m_hOldBmp);
        if (p->m_hBmp) ::DeleteObject(p->m_hBmp);
        for (auto& s : p->m_slots) {
            if (!s.obj) continue;
            // old is empty for an object that is not to be deselected; it is then just deleted.
            if (s.old) ::SelectObject(p->m_hDC, s.old);
            ::DeleteObject(s.obj);
        }
        ::DeleteDC(p->m_hDC);
    } else if (p->m_hBmp) {
        ::DeleteObject(p->m_hBmp);
    }
    std::free(p->m_pbmi);
    delete p;
}

// Fills through a temporary brush. The right and bottom edges of rc are exclusive, as FillRect
// defines them.
BOOL FillSolidRect(EDC* p, const RECT* rc, COLORREF colour) {
    if (!p) {
        NKDbgPrintfW(u"::FillSolidRect() pEDC == NULL\r\n");
        return FALSE;
    }
    if (!p->m_hDC) {
        NKDbgPrintfW(u"::FillSolidRect() pEDC->m_hDC == NULL\r\n");
        return FALSE;
    }
    if (!rc) return FALSE;
    HBRUSH br = ::CreateSolidBrush(colour);
    int r = ::FillRect(p->m_hDC, rc, br);
    ::DeleteObject(br);
    return r != 0;
}

BOOL FillSolidRect(EDC* p, COLORREF colour) {
    // With a NULL surface the rectangle is NULL too, and the called overload reports the missing
    // surface first.
    return FillSolidRect(p, p ? &p->rc : nullptr, colour);
}

// ---- CEDC ----
CEDC::~CEDC() { DeleteEDC(); }

// Drops the present surface before making the new one, so a failure leaves the object empty. hdc
// must therefore not be this object's own m_hDC, which is gone by the time it would be used. On
// success both the object's rectangle and the drawing area cover the surface.
BOOL CEDC::CreateEDC(HDC hdc, int width, int height, int bpp) {
    DeleteEDC();
    m_pEDC = ::CreateEDC(hdc, width, height, bpp);
    if (!m_pEDC) return FALSE;
    m_hDC = m_pEDC->m_hDC;
    SetRect(0, 0, width, height);
    m_rcDraw.SetRect(0, 0, width, height);
    return TRUE;
}

BOOL CEDC::CreateEDC(HDC hdc, int width, int height) { return CreateEDC(hdc, width, height, 0); }

void CEDC::DeleteEDC() {
    // The font must go first: ReleaseFont needs the DC, which ::DeleteEDC destroys. The pointers
    // are cleared afterwards, so a second call, such as the one from the destructor, does nothing.
    ReleaseFont();
    if (m_pEDC) ::DeleteEDC(m_pEDC);
    m_pEDC = nullptr;
    m_hDC = nullptr;
}

BOOL CEDC::FillSolidRect(COLORREF colour) {
    if (!m_pEDC) {
        NKDbgPrintfW(u"CEDC::FillSolidRect() m_pEDC == NULL\r\n");
        return FALSE;
    }
    if (!m_pEDC->m_hDC) {
        NKDbgPrintfW(u"CEDC::FillSolidRect() m_pEDC->m_hDC == NULL\r\n");
        return FALSE;
    }
    // Fills m_rcDraw, not the whole surface as the free overload does; the two differ once the
    // drawing area has been narrowed.
    return ::FillSolidRect(m_pEDC, m_rcDraw.GetRect(), colour);
}

BOOL CEDC::FillSolidRect(const RECT* rc, COLORREF colour) {
    if (!m_pEDC) {
        NKDbgPrintfW(u"CEDC::FillSolidRect() m_pEDC == NULL\r\n");
        return FALSE;
    }
    if (!m_pEDC->m_hDC) {
        NKDbgPrintfW(u"CEDC::FillSolidRect() m_pEDC->m_hDC == NULL\r\n");
        return FALSE;
    }
    return ::FillSolidRect(m_pEDC, rc, colour);
}

BOOL CEDC::BitBlt(int x, int y, int w, int h, CEDC* src, int sx, int sy, DWORD rop) {
    if (!IsValid() || !src || !src->IsValid()) return FALSE;
    return ::BitBlt(m_hDC, x, y, w, h, src->m_hDC, sx, sy, rop);
}

BOOL CEDC::BitBlt(int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
    if (!IsValid() || !src) return FALSE;
    return ::BitBlt(m_hDC, x, y, w, h, src, sx, sy, rop);
}

BOOL CEDC::StretchBlt(int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop,
                      int stretchType, int border) {
    if (!IsValid() || !src) return FALSE;
    // The final FALSE means that a 32-bit source has its middle part stretched with rop instead of
    // alpha-blended in the horizontal and vertical types; the nine-part type ignores the flag.
    return EGDILib::StretchBlt(m_hDC, x, y, w, h, src, sx, sy, sw, sh, rop, stretchType, border, FALSE);
}

BOOL CEDC::TransparentImage(int x, int y, int w, int h, CEDC* src, int sx, int sy, int sw, int sh, COLORREF key) {
    if (!IsValid() || !src || !src->IsValid()) return FALSE;
    return ::TransparentImage(m_hDC, x, y, w, h, src->m_hDC, sx, sy, sw, sh, key);
}

namespace {
// Draws a decoded image into a new surface of its size; shared by the file and buffer loaders.
BOOL DrawDecoded(CEDC* self, IImage* image, int bpp) {
    ImageInfo info{};
    if (FAILED(image->GetImageInfo(&info))) {
        NKDbgPrintfW(u"CEDC()LoadFromeFile() - IImage->GetImageInfo() -> Error!!!\r\n");
        return FALSE;
    }
    // The old surface is replaced only at this point, so an image whose size cannot be read leaves
    // it untouched.
    if (!self->CreateEDC(nullptr, static_cast<int>(info.Width), static_cast<int>(info.Height), bpp)) return FALSE;
    RECT rc{0, 0, static_cast<LONG>(info.Width), static_cast<LONG>(info.Height)};
    if (FAILED(image->Draw(self->m_hDC, &rc, nullptr))) {
        // A failed draw discards the new surface, so the object ends up empty.
        self->DeleteEDC();
        NKDbgPrintfW(u"CEDC()LoadFromeFile() - IImage->Draw() -> Error!!!\r\n");
        return FALSE;
    }
    return TRUE;
}
}  // namespace

// Goes through the COM imaging factory, so COM must be initialised on the calling thread. A
// failure before DrawDecoded keeps the surface the object already had.
BOOL CEDC::LoadFromFile(LPCWSTR path, int bpp) {
    if (!path) return FALSE;
    IImagingFactory* factory = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                                reinterpret_cast<void**>(&factory))) ||
        !factory)
        return FALSE;
    IImage* image = nullptr;
    if (FAILED(factory->CreateImageFromFile(path, &image)) || !image) {
        factory->Release();
        NKDbgPrintfW(u"CEDC::LoadFromFile(%s) -> Error!!!\r\n", path);
        return FALSE;
    }
    BOOL ok = DrawDecoded(this, image, bpp);
    image->Release();
    factory->Release();
    return ok;
}

BOOL CEDC::CreateEDCFromBuffer(const void* data, UINT size, int bpp) {
    if (!data || size == 0) {
        NKDbgPrintfW(u"CEDC::CreateEDCFromBuffer -> Error!!!\r\n");
        return FALSE;
    }
    IImagingFactory* factory = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                                reinterpret_cast<void**>(&factory))) ||
        !factory)
        return FALSE;
    IImage* image = nullptr;
    // BufferDisposalFlagNone leaves the buffer with the caller. It has to stay valid during the
    // call only, since the image is released before returning.
    if (FAILED(factory->CreateImageFromBuffer(data, size, BufferDisposalFlagNone, &image)) || !image) {
        factory->Release();
        NKDbgPrintfW(u"CEDC::CreateEDCFromBuffer -> Error!!!\r\n");
        return FALSE;
    }
    BOOL ok = DrawDecoded(this, image, bpp);
    image->Release();
    factory->Release();
    return ok;
}

void CEDC::ReleaseFont() {
    if (!m_hFont) return;
    // The earlier font goes back into the DC first, so that ours is no longer selected when it is
    // deleted.
    if (m_hDC && m_hOldFont) ::SelectObject(m_hDC, m_hOldFont);
    ::DeleteObject(m_hFont);
    m_hFont = nullptr;
    m_hOldFont = nullptr;
}

BOOL CEDC::SetFont(const LOGFONT* lf) {
    if (!lf || !IsValid()) return FALSE;
    // Releasing first restores the DC's original font, so m_hOldFont below is that font again and
    // not one of ours. If the new font cannot be made, the surface is left with the original.
    ReleaseFont();
    HFONT f = ::CreateFontIndirectW(lf);
    if (!f) return FALSE;
    m_hFont = f;
    m_hOldFont = ::SelectObject(m_hDC, f);
    return TRUE;
}

// CEImage: decoding with the imaging factory (and the 16-bpp .bmp reader), drawing, resizing,
// turning and thumbnails; the widgets' decode step.
#include "common/ui/EImage.h"

#include <cstring>

#include "common/ui/EDC.h"
#include "common/ui/UiConfig.h"
#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/windowing/winuser.h"

// Turns an image file into something that can be drawn into a DC, through the COM imaging factory.
// Load either lets the factory decode the path or, with the reader option on and a path ending in
// ".bmp", wraps the pixels of a 16-bpp DIB section as an image. The result sits in m_pImage, which
// Rotate, Resize and GetThumbnail start from; Rotate leaves its result in m_pBitmap, which Draw
// prefers. A Load must succeed before these calls can, and each Load first drops what the object
// held. LoadImageEDC runs the whole path once and keeps just the drawn surface.
PixelFormatID Bmp16PixelFormat(const BYTE* head, std::size_t size, bool* topDown) {
    auto u32 = [head](std::size_t at) {
        return static_cast<DWORD>(head[at]) | static_cast<DWORD>(head[at + 1]) << 8 |
               static_cast<DWORD>(head[at + 2]) << 16 | static_cast<DWORD>(head[at + 3]) << 24;
    };
    // The default goes out before any test, so the early return for a null or short header still
    // leaves the caller a defined value.
    if (topDown) *topDown = false;
    // File header (14 bytes), then the information header: width at 18, height at 22, compression
    // at 30; the masks follow a 40-byte information header at 54, or lie inside a longer one.
    if (!head || size < 14 + 40) return PixelFormat16bppRGB555;
    // The height is a signed field: a stored 0xFFFFFF10 reads as -240, which marks rows running
    // from the top.
    if (topDown) *topDown = static_cast<LONG>(u32(22)) < 0;
    if (u32(30) == 0) return PixelFormat16bppRGB555;
    // The masks sit at 54 whether they follow a 40-byte header or lie inside a longer one.
    if (size >= 66 && u32(54) == 0x7C00 && u32(58) == 0x03E0 && u32(62) == 0x001F) return PixelFormat16bppRGB555;
    // Bit fields with any other masks land here, and so does a header of 54 to 65 bytes, which is
    // too short to hold all three masks.
    return PixelFormat16bppRGB565;
}

CEImage::CEImage() : m_nScreenBpp(hu::ui::ScreenBpp()) {}

CEImage::~CEImage() { Release(); }

// Every handle and pointer is cleared after it is let go, so a second call finds nothing to do.
// The early return relies on the factory being created before any image or bitmap.
void CEImage::Release() {
    if (m_hDib) ::DeleteObject(m_hDib);
    m_hDib = nullptr;
    if (!m_pFactory) return;
    if (m_pImage) m_pImage->Release();
    if (m_pBitmap) m_pBitmap->Release();
    m_pFactory->Release();
    m_pImage = nullptr;
    m_pBitmap = nullptr;
    m_pFactory = nullptr;
    if (m_hBitmap) ::DeleteObject(m_hBitmap);
    m_hBitmap = nullptr;
    m_ImageInfo = ImageInfo{};
}

// Each failure path ends with no factory and no image, so IsLoaded gives FALSE after a failed Load
// even if an earlier one had succeeded.
BOOL CEImage::Load(LPCWSTR path) {
    Release();
    // COM must already be initialised for the calling thread, otherwise creating the factory fails
    // and so does the load.
    if (FAILED(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                                reinterpret_cast<void**>(&m_pFactory))) ||
        !m_pFactory) {
        m_pFactory = nullptr;
        return FALSE;
    }
    if (path && hu::ui::UiOptions().imageBmp16Reader) {
        // The first ".bmp" of the path (exact lower case) must end it.
        const WCHAR* dot = nullptr;
        // The scan stops at the first match, so "a.bmp.bmp" is judged by its first ".bmp", which a
        // dot follows, and goes to the factory. The && chain stops at the terminator and never
        // reads past it.
        for (const WCHAR* p = path; *p && !dot; ++p)
            if (p[0] == u'.' && p[1] == u'b' && p[2] == u'm' && p[3] == u'p') dot = p;
        if (dot && dot[4] == 0) {
            bool done = false;
            // There are three outcomes: FALSE ends the load, TRUE with done set means m_pImage is
            // ready, and TRUE with done clear falls through to the factory below.
            if (!LoadBmp16(path, &done)) {
                Release();
                NKDbgPrintfW(u"CEImage::Load(%s) -> 16-bpp bitmap Error!!!\r\n", path);
                return FALSE;
            }
            if (done) {
                if (FAILED(m_pImage->GetImageInfo(&m_ImageInfo))) {
                    Release();
                    return FALSE;
                }
                return TRUE;
            }
        }
    }
    if (!path || FAILED(m_pFactory->CreateImageFromFile(path, &m_pImage)) || !m_pImage) {
        // Cleared first so that Release does not call through a pointer left by a failed creation.
        m_pImage = nullptr;
        Release();
        NKDbgPrintfW(u"IImageFactory->CreateImageFromFile(%s) -> Error!!!\r\n", path ? path : u"(null)");
        return FALSE;
    }
    if (FAILED(m_pImage->GetImageInfo(&m_ImageInfo))) {
        Release();
        NKDbgPrintfW(u"IImage->GetImageInfo() -> Error!!!\r\n");
        return FALSE;
    }
    return TRUE;
}

// A turned bitmap wins over the decoded image. The null source rectangle means the whole image,
// scaled to fill dst.
BOOL CEImage::Draw(HDC dc, const RECT* dst) {
    if (!dc || !dst) return FALSE;
    if (m_pBitmap) {
        IImage* asImage = nullptr;
        if (SUCCEEDED(m_pBitmap->QueryInterface(IID_IImage, reinterpret_cast<void**>(&asImage))) && asImage) {
            HRESULT hr = asImage->Draw(dc, dst, nullptr);
            asImage->Release();
            return SUCCEEDED(hr);
        }
    }
    if (!m_pImage) return FALSE;
    return SUCCEEDED(m_pImage->Draw(dc, dst, nullptr));
}

// Works from m_pImage and not from the last turned bitmap, so turns do not add up: two calls with
// 90 still give a quarter turn.
BOOL CEImage::Rotate(float angle, InterpolationHint hint) {
    if (!m_pFactory || !m_pImage) return FALSE;
    IBitmapImage* bitmap = nullptr;
    // The zero width and height ask for the image's own size.
    if (FAILED(m_pFactory->CreateBitmapFromImage(m_pImage, 0, 0, PixelFormat32bppARGB, hint, &bitmap)) || !bitmap)
        return FALSE;
    if (angle != 0.0f) {
        IBasicBitmapOps* ops = nullptr;
        IBitmapImage* turned = nullptr;
        HRESULT hr = bitmap->QueryInterface(IID_IBasicBitmapOps, reinterpret_cast<void**>(&ops));
        if (SUCCEEDED(hr) && ops) {
            hr = ops->Rotate(angle, hint, &turned);
            ops->Release();
        }
        // The unturned copy is finished with whether or not the turn worked; m_pBitmap and
        // m_ImageInfo have not been touched yet, so a failure leaves the previous picture in
        // place.
        bitmap->Release();
        if (FAILED(hr) || !turned) {
            NKDbgPrintfW(u"CEImage::Rotate(%d) -> Error!!!\r\n", static_cast<int>(angle));
            return FALSE;
        }
        bitmap = turned;
    }
    // The size is read back from the result, since a quarter turn swaps the sides: 320 x 240
    // becomes 240 x 320.
    SIZE size{};
    bitmap->GetSize(&size);
    if (m_pBitmap) m_pBitmap->Release();
    m_pBitmap = bitmap;
    m_ImageInfo.Width = static_cast<UINT>(size.cx);
    m_ImageInfo.Height = static_cast<UINT>(size.cy);
    return TRUE;
}

BOOL CEImage::LoadBmp16(LPCWSTR path, bool* done) {
    *done = false;
    // The header first: files of other depths go to the factory.
    BYTE head[66] = {};
    DWORD got = 0;
    HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    // A failed read is not fatal here; got = 0 skips the depth test below and leaves the decision
    // to the loaded bitmap.
    if (!::ReadFile(file, head, sizeof head, &got, nullptr)) got = 0;
    ::CloseHandle(file);
    // The bit count occupies bytes 28 and 29, so at least 30 bytes are needed to judge it. Another
    // depth returns TRUE with *done still false.
    if (got >= 30 && (head[28] | head[29] << 8) != 16) return TRUE;
    m_hDib = SHLoadDIBitmap(path);
    // This and the later FALSE returns may leave m_hDib set; Load calls Release on FALSE, which
    // deletes it.
    if (!m_hDib) return FALSE;
    DIBSECTION ds{};
    if (::GetObjectW(m_hDib, sizeof ds, &ds) < static_cast<int>(sizeof(BITMAP))) return FALSE;
    // Checks the depth actually loaded, which also covers a header too short to judge. The section
    // is dropped and the factory decodes the file instead.
    if (ds.dsBm.bmBitsPixel != 16) {
        ::DeleteObject(m_hDib);
        m_hDib = nullptr;
        return TRUE;
    }
    if (!ds.dsBm.bmBits || ds.dsBm.bmWidth <= 0 || ds.dsBm.bmHeight == 0) return FALSE;
    bool topDown = false;
    // Colour layout and row order come from the file's own header bytes; with none read, this
    // gives 5-5-5 and bottom-up.
    const PixelFormatID format = Bmp16PixelFormat(head, got, &topDown);
    const int height = ds.dsBm.bmHeight < 0 ? -ds.dsBm.bmHeight : ds.dsBm.bmHeight;
    auto* bits = static_cast<BYTE*>(ds.dsBm.bmBits);
    BitmapData data{};
    data.Width = static_cast<UINT>(ds.dsBm.bmWidth);
    data.Height = static_cast<UINT>(height);
    data.PixelFormat = format;
    if (topDown) {
        // Rows stored from the top: read in memory order.
        data.Stride = ds.dsBm.bmWidthBytes;
        data.Scan0 = bits;
    } else {
        // Bottom-up rows, read top row first: the last row in memory, a negative stride.
        data.Stride = -ds.dsBm.bmWidthBytes;
        // For 240 rows of 640 bytes, Scan0 is bits + 239 * 640 = bits + 152960, and each step of
        // -640 moves one picture row down.
        data.Scan0 = bits + static_cast<std::ptrdiff_t>(height - 1) * ds.dsBm.bmWidthBytes;
    }
    IBitmapImage* bitmap = nullptr;
    // The bitmap is built over the caller's buffer, so the DIB section has to outlive it; that is
    // why m_hDib stays a member.
    if (FAILED(m_pFactory->CreateBitmapFromBuffer(&data, &bitmap)) || !bitmap) return FALSE;
    HRESULT hr = bitmap->QueryInterface(IID_IImage, reinterpret_cast<void**>(&m_pImage));
    // The queried interface holds its own reference, so dropping this one does not destroy the
    // bitmap.
    bitmap->Release();
    if (FAILED(hr) || !m_pImage) {
        m_pImage = nullptr;
        return FALSE;
    }
    *done = true;
    return TRUE;
}

BOOL CEImage::Resize(UINT w, UINT h, InterpolationHint hint) {
    if (!m_pFactory || !m_pImage || w == 0 || h == 0) return FALSE;
    IBitmapImage* bitmap = nullptr;
    // Resizing needs IBasicBitmapOps, which belongs to bitmaps, so the image is first copied into
    // one at its own size.
    if (FAILED(m_pFactory->CreateBitmapFromImage(m_pImage, 0, 0, m_ImageInfo.PixelFormat, hint, &bitmap)) || !bitmap)
        return FALSE;
    IBasicBitmapOps* ops = nullptr;
    IBitmapImage* resized = nullptr;
    HRESULT hr = bitmap->QueryInterface(IID_IBasicBitmapOps, reinterpret_cast<void**>(&ops));
    if (SUCCEEDED(hr) && ops) {
        hr = ops->Resize(w, h, m_ImageInfo.PixelFormat, hint, &resized);
        ops->Release();
    }
    bitmap->Release();
    // Also catches a missing IBasicBitmapOps, because resized is then still null.
    if (FAILED(hr) || !resized) {
        NKDbgPrintfW(u"CEImage::Resize(%d, %d) -> Error!!!\r\n", static_cast<int>(w), static_cast<int>(h));
        return FALSE;
    }
    IImage* image = nullptr;
    hr = resized->QueryInterface(IID_IImage, reinterpret_cast<void**>(&image));
    resized->Release();
    if (FAILED(hr) || !image) return FALSE;
    // The old image is let go only once its replacement is in hand, so every failure above leaves
    // it usable.
    m_pImage->Release();
    m_pImage = image;
    return TRUE;
}

BOOL CEImage::GetThumbnail(UINT w, UINT h, IImage** out) {
    if (!out) return FALSE;
    *out = nullptr;
    if (!m_pImage) return FALSE;
    // Taken from m_pImage, so a turn made by Rotate does not show in the thumbnail.
    return SUCCEEDED(m_pImage->GetThumbnail(w, h, out)) && *out;
}

// The decoder lives only for this call: its destructor releases the factory and image on every
// return, and the caller is left with the surface alone.
EDC* LoadImageEDC(HDC dc, LPCWSTR path) {
    CEImage image;
    if (!image.Load(path)) return nullptr;
    // The surface takes the image's pixel size, so drawing into p->rc is one to one.
    EDC* p = CreateEDC(dc, static_cast<int>(image.m_ImageInfo.Width), static_cast<int>(image.m_ImageInfo.Height), 32);
    if (!p) return nullptr;
    p->m_nOwner = 1;
    image.Draw(p->m_hDC, &p->rc);
    return p;
}

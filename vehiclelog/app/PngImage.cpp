// CPngImage: decoding through the imaging factory and drawing whole or in part.
#include "vehiclelog/app/PngImage.h"

CPngImage::~CPngImage() { Free(); }

BOOL CPngImage::Load(const WCHAR* path) {
    Free();
    IImagingFactory* factory = nullptr;
    if (CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                         reinterpret_cast<void**>(&factory)) != S_OK ||
        !factory)
        return FALSE;
    IImage* image = nullptr;
    ImageInfo info{};
    if (factory->CreateImageFromFile(path, &image) == S_OK && image && image->GetImageInfo(&info) == S_OK) {
        m_pImage = image;
        m_nWidth = static_cast<int>(info.Width);
        m_nHeight = static_cast<int>(info.Height);
    } else if (image) {
        image->Release();
    }
    factory->Release();
    return m_pImage ? TRUE : FALSE;
}

void CPngImage::Free() {
    if (m_pImage) m_pImage->Release();
    m_pImage = nullptr;
    m_nWidth = m_nHeight = 0;
    for (const Sized& s : m_sized)
        if (s.bmp) DeleteObject(s.bmp);
    m_sized.clear();
}

namespace {
constexpr int kSizedMinPixels = 1024;  // smaller drawings are cheap enough as they are
constexpr std::size_t kSizedMax = 4;   // sizes kept per picture

// A 32-bit top-down picture of w x h filled with one colour, selected into a new memory DC.
HBITMAP Canvas32(int w, int h, std::uint32_t fill, void** bits) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HBITMAP bmp = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, bits, nullptr, 0);
    if (bmp && *bits) {
        auto* p = static_cast<std::uint32_t*>(*bits);
        for (std::size_t i = 0; i < static_cast<std::size_t>(w) * static_cast<std::size_t>(h); ++i) p[i] = fill;
    }
    return bmp;
}
}  // namespace

const CPngImage::Sized* CPngImage::SizedFor(int w, int h) const {
    for (const Sized& s : m_sized)
        if (s.w == w && s.h == h) return &s;
    if (m_sized.size() >= kSizedMax) return nullptr;
    // Drawn over black and over white: the same pixels mean that nothing shows through.
    void* blackBits = nullptr;
    void* whiteBits = nullptr;
    HBITMAP black = Canvas32(w, h, 0xFF000000u, &blackBits), white = Canvas32(w, h, 0xFFFFFFFFu, &whiteBits);
    HBITMAP keep = nullptr;
    if (black && white && blackBits && whiteBits) {
        HDC dc = CreateCompatibleDC(nullptr);
        RECT dst{0, 0, w, h};
        HGDIOBJ old = SelectObject(dc, black);
        m_pImage->Draw(dc, &dst, nullptr);
        SelectObject(dc, white);
        m_pImage->Draw(dc, &dst, nullptr);
        SelectObject(dc, old);
        DeleteDC(dc);
        const auto* a = static_cast<const std::uint32_t*>(blackBits);
        const auto* b = static_cast<const std::uint32_t*>(whiteBits);
        bool opaque = true;
        for (std::size_t i = 0; opaque && i < static_cast<std::size_t>(w) * static_cast<std::size_t>(h); ++i)
            opaque = ((a[i] ^ b[i]) & 0x00FFFFFFu) == 0;
        if (opaque) keep = black;
    }
    if (black && black != keep) DeleteObject(black);
    if (white) DeleteObject(white);
    m_sized.push_back(Sized{w, h, keep});
    return &m_sized.back();
}

void CPngImage::Draw(HDC hdc, int x, int y, int width, int height) const {
    if (!m_pImage) return;
    if (width == -1) width = m_nWidth;
    if (height == -1) height = m_nHeight;
    if (width > 0 && height > 0 && width * height >= kSizedMinPixels) {
        const Sized* s = SizedFor(width, height);
        if (s && s->bmp) {
            HDC mem = CreateCompatibleDC(hdc);
            HGDIOBJ old = SelectObject(mem, s->bmp);
            BitBlt(hdc, x, y, width, height, mem, 0, 0, SRCCOPY);
            SelectObject(mem, old);
            DeleteDC(mem);
            return;
        }
    }
    RECT dst{x, y, x + width, y + height};
    m_pImage->Draw(hdc, &dst, nullptr);
}

void CPngImage::DrawPart(HDC hdc, const RECT& dst, const RECT& src) const {
    if (!m_pImage) return;
    ImageInfo info{};
    if (m_pImage->GetImageInfo(&info) != S_OK) return;
    double xdpi = info.Xdpi > 0 ? info.Xdpi : 96.0, ydpi = info.Ydpi > 0 ? info.Ydpi : 96.0;
    // The imaging library takes the source part in 0.01 mm.
    RECT part{static_cast<LONG>(src.left * 2540 / xdpi), static_cast<LONG>(src.top * 2540 / ydpi),
              static_cast<LONG>(src.right * 2540 / xdpi), static_cast<LONG>(src.bottom * 2540 / ydpi)};
    m_pImage->Draw(hdc, &dst, &part);
}

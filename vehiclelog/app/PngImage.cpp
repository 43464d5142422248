// CPngImage: decoding through the imaging factory and drawing whole or in part.
#include "vehiclelog/app/PngImage.h"

// Holds one decoded picture and paints it scaled or in part. SetSource only records a path, and
// the first use that goes through Image() decodes it, while Load decodes at once and records no
// path. Draw asks SizedFor for a ready bitmap of the requested size and otherwise scales through
// the imaging library. The const methods share the mutable picture, measurements, tried flag and
// renderings, which Unload resets together.
CPngImage::~CPngImage() { Free(); }

bool CPngImage::Decode(const WCHAR* path) const {
    IImagingFactory* factory = nullptr;
    if (CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                         reinterpret_cast<void**>(&factory)) != S_OK ||
        !factory)
        return false;
    IImage* image = nullptr;
    ImageInfo info{};
    // An image whose size cannot be read counts as a failure and is released below. On success the
    // reference passes to m_pImage, which must be null on entry; both callers see to that.
    if (factory->CreateImageFromFile(path, &image) == S_OK && image && image->GetImageInfo(&info) == S_OK) {
        m_pImage = image;
        m_nWidth = static_cast<int>(info.Width);
        m_nHeight = static_cast<int>(info.Height);
    } else if (image) {
        image->Release();
    }
    factory->Release();
    return m_pImage != nullptr;
}

// The path is not kept, so after Unload() a picture loaded this way stays empty until the next
// Load or SetSource.
BOOL CPngImage::Load(const WCHAR* path) {
    Free();
    m_bTried = true;
    return Decode(path) ? TRUE : FALSE;
}

void CPngImage::SetSource(const std::u16string& path) {
    Free();
    m_source = path;
}

IImage* CPngImage::Image() const {
    // One attempt per source: without m_bTried a file that fails to decode would be opened again
    // at each paint. Unload clears the flag and so allows another attempt.
    if (!m_pImage && !m_bTried && !m_source.empty()) {
        m_bTried = true;
        Decode(m_source.c_str());
    }
    return m_pImage;
}

void CPngImage::Unload() {
    if (m_pImage) m_pImage->Release();
    m_pImage = nullptr;
    m_nWidth = m_nHeight = 0;
    m_bTried = false;
    for (const Sized& s : m_sized)
        if (s.bmp) DeleteObject(s.bmp);
    m_sized.clear();
}

void CPngImage::Free() {
    Unload();
    m_source.clear();
}

std::size_t CPngImage::RenderingBytes() const {
    std::size_t n = 0;
    for (const Sized& s : m_sized)
        if (s.bmp) n += static_cast<std::size_t>(s.w) * static_cast<std::size_t>(s.h) * 2;
    return n;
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

// The first draw at, say, 200 x 100 only adds an entry, the second tries to build the bitmap, and
// later ones reuse the outcome. An entry returned with a null bmp means the size was tried and has
// to be blended as usual. The pointer leads into m_sized, so a later push_back or Unload
// invalidates it.
const CPngImage::Sized* CPngImage::SizedFor(int w, int h) const {
    Sized* s = nullptr;
    for (Sized& k : m_sized)
        if (k.w == w && k.h == h) s = &k;
    if (!s) {
        // A size drawn once (a background put together once) is not kept.
        if (m_sized.size() >= kSizedMax) return nullptr;
        m_sized.push_back(Sized{w, h, 1, nullptr});
        return nullptr;
    }
    if (s->bmp || s->draws >= 2) return s;
    ++s->draws;
    // Drawn over black and over white: the same pixels mean that nothing shows through.
    void* blackBits = nullptr;
    void* whiteBits = nullptr;
    HBITMAP black = Canvas32(w, h, 0xFF000000u, &blackBits), white = Canvas32(w, h, 0xFFFFFFFFu, &whiteBits);
    if (black && white && blackBits && whiteBits) {
        HDC dc = CreateCompatibleDC(nullptr);
        RECT dst{0, 0, w, h};
        HGDIOBJ old = SelectObject(dc, black);
        m_pImage->Draw(dc, &dst, nullptr);
        SelectObject(dc, white);
        m_pImage->Draw(dc, &dst, nullptr);
        const auto* a = static_cast<const std::uint32_t*>(blackBits);
        const auto* b = static_cast<const std::uint32_t*>(whiteBits);
        bool opaque = true;
        // The top byte is masked out because it carries no colour in a BI_RGB bitmap. A pixel the
        // picture leaves untouched keeps the two fills, which differ by 0x00FFFFFF, and so ends
        // the test as not opaque.
        for (std::size_t i = 0; opaque && i < static_cast<std::size_t>(w) * static_cast<std::size_t>(h); ++i)
            opaque = ((a[i] ^ b[i]) & 0x00FFFFFFu) == 0;
        if (opaque) {
            // Kept in the screen's format: half the bytes, and a plain copy to draw.
            HBITMAP keep = CreateBitmap(w, h, 1, 16, nullptr);
            HDC to = CreateCompatibleDC(nullptr);
            if (keep && to) {
                SelectObject(dc, black);
                HGDIOBJ oldTo = SelectObject(to, keep);
                BitBlt(to, 0, 0, w, h, dc, 0, 0, SRCCOPY);
                // A bitmap can be selected into only one DC at a time, so it is taken out here
                // before Draw selects it into its own.
                SelectObject(to, oldTo);
                s->bmp = keep;
            } else if (keep) {
                DeleteObject(keep);
            }
            if (to) DeleteDC(to);
        }
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    if (black) DeleteObject(black);
    if (white) DeleteObject(white);
    return s;
}

void CPngImage::Draw(HDC hdc, int x, int y, int width, int height) const {
    if (!Image()) return;
    if (width == -1) width = m_nWidth;
    if (height == -1) height = m_nHeight;
    // 32 x 32 gives 1024 and is counted by SizedFor; 31 x 33 gives 1023 and is scaled each time.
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
    if (!Image()) return;
    ImageInfo info{};
    if (m_pImage->GetImageInfo(&info) != S_OK) return;
    // A picture without a resolution counts as 96 dpi. There, source pixel 48 becomes 48 * 2540 /
    // 96 = 1270, and fractions are cut off.
    double xdpi = info.Xdpi > 0 ? info.Xdpi : 96.0, ydpi = info.Ydpi > 0 ? info.Ydpi : 96.0;
    // The imaging library takes the source part in 0.01 mm.
    RECT part{static_cast<LONG>(src.left * 2540 / xdpi), static_cast<LONG>(src.top * 2540 / ydpi),
              static_cast<LONG>(src.right * 2540 / xdpi), static_cast<LONG>(src.bottom * 2540 / ydpi)};
    m_pImage->Draw(hdc, &dst, &part);
}

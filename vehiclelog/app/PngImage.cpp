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
}

void CPngImage::Draw(HDC hdc, int x, int y, int width, int height) const {
    if (!m_pImage) return;
    if (width == -1) width = m_nWidth;
    if (height == -1) height = m_nHeight;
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

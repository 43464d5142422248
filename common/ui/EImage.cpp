// CEImage: decoding with the imaging factory and drawing the result; the widgets' decode step.
#include "common/ui/EImage.h"

#include "common/ui/EDC.h"
#include "platform/core/debug.h"
#include "platform/windowing/winuser.h"

CEImage::CEImage() {
    HDC screen = ::GetDC(nullptr);
    m_nScreenBpp = ::GetDeviceCaps(screen, BITSPIXEL);
    ::ReleaseDC(nullptr, screen);
}

CEImage::~CEImage() { Release(); }

void CEImage::Release() {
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

BOOL CEImage::Load(LPCWSTR path) {
    Release();
    if (FAILED(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                                reinterpret_cast<void**>(&m_pFactory))) ||
        !m_pFactory) {
        m_pFactory = nullptr;
        return FALSE;
    }
    if (!path || FAILED(m_pFactory->CreateImageFromFile(path, &m_pImage)) || !m_pImage) {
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

BOOL CEImage::Rotate(float angle, InterpolationHint hint) {
    if (!m_pFactory || !m_pImage) return FALSE;
    IBitmapImage* bitmap = nullptr;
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
        bitmap->Release();
        if (FAILED(hr) || !turned) {
            NKDbgPrintfW(u"CEImage::Rotate(%d) -> Error!!!\r\n", static_cast<int>(angle));
            return FALSE;
        }
        bitmap = turned;
    }
    SIZE size{};
    bitmap->GetSize(&size);
    if (m_pBitmap) m_pBitmap->Release();
    m_pBitmap = bitmap;
    m_ImageInfo.Width = static_cast<UINT>(size.cx);
    m_ImageInfo.Height = static_cast<UINT>(size.cy);
    return TRUE;
}

EDC* LoadImageEDC(HDC dc, LPCWSTR path) {
    CEImage image;
    if (!image.Load(path)) return nullptr;
    EDC* p = CreateEDC(dc, static_cast<int>(image.m_ImageInfo.Width), static_cast<int>(image.m_ImageInfo.Height), 32);
    if (!p) return nullptr;
    p->m_nOwner = 1;
    image.Draw(p->m_hDC, &p->rc);
    return p;
}

// CEImage: one image decoded through the imaging factory, drawn into any DC rectangle.
#pragma once

#include "platform/core/cstring.h"
#include "platform/imaging/imaging.h"

class CEImage {
public:
    CEImage();
    CEImage(const CEImage&) = delete;
    CEImage& operator=(const CEImage&) = delete;
    virtual ~CEImage();

    BOOL Load(LPCWSTR path);
    BOOL Load(const CString& path) { return Load(static_cast<LPCWSTR>(path)); }
    BOOL Draw(HDC dc, const RECT* dst);
    // Turns the loaded image into a bitmap rotated clockwise by angle (a quarter turn; 0 or 360
    // keeps it as it is), which is drawn from then on; width and height follow. FALSE when nothing
    // is loaded or the turn fails (the image stays as it was).
    BOOL Rotate(float angle, InterpolationHint hint);
    void Release();

    IImagingFactory* m_pFactory = nullptr;
    IImage* m_pImage = nullptr;
    IBitmapImage* m_pBitmap = nullptr;
    ImageInfo m_ImageInfo{};
    HBITMAP m_hBitmap = nullptr;
    int m_nScreenBpp = 0;
};

// The widgets' decoding step: a new 32-bpp surface of the image's size holding the decoded file,
// compatible with dc, owner mark 1; NULL when the file cannot be decoded.
struct EDC;
EDC* LoadImageEDC(HDC dc, LPCWSTR path);

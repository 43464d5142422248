// CEImage: one image decoded through the imaging factory, drawn into any DC rectangle; resized,
// turned and asked for thumbnails; and the reader of 16-bpp .bmp files some builds use.
#pragma once

#include <cstddef>

#include "platform/core/cstring.h"
#include "platform/imaging/imaging.h"

// The pixel format a 16-bpp .bmp file's header asks for, from the file's first bytes (the 14-byte
// file header, the information header and the three bit-field masks after a 40-byte one): 5-6-5
// when the compression word is not 0 (bit fields), except for 5-5-5 masks (green 0x03E0); 5-5-5 for
// plain rows and for a header cut short. *topDown tells whether the rows run from the top (a
// negative height); false when unknown.
PixelFormatID Bmp16PixelFormat(const BYTE* head, std::size_t size, bool* topDown);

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
    // Replaces the image by a copy scaled to w x h in its own pixel format (the information record
    // keeps the size it had). FALSE when nothing is loaded or the copy fails.
    BOOL Resize(UINT w, UINT h, InterpolationHint hint);
    // The decoder's thumbnail of the image at w x h (the caller releases it); FALSE without an image.
    BOOL GetThumbnail(UINT w, UINT h, IImage** out);
    // An image (turned or not) is there to draw.
    BOOL IsLoaded() const { return m_pBitmap || m_pImage; }
    void Release();

    IImagingFactory* m_pFactory = nullptr;
    IImage* m_pImage = nullptr;
    IBitmapImage* m_pBitmap = nullptr;
    ImageInfo m_ImageInfo{};
    HBITMAP m_hBitmap = nullptr;
    int m_nScreenBpp = 0;
    // The DIB section a 16-bpp .bmp file was read into (UiOptions().imageBmp16Reader), kept while
    // the image made from its pixels lives.
    HBITMAP m_hDib = nullptr;

private:
    // The 16-bpp .bmp path: FALSE when the file cannot be read; *done false when it is not a
    // 16-bpp file (the factory decodes it then).
    BOOL LoadBmp16(LPCWSTR path, bool* done);
};

// The widgets' decoding step: a new 32-bpp surface of the image's size holding the decoded file,
// compatible with dc, owner mark 1; NULL when the file cannot be decoded.
struct EDC;
EDC* LoadImageEDC(HDC dc, LPCWSTR path);

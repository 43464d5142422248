// CPngImage: one picture decoded through the imaging factory, drawn whole (scaled) or in part.
#pragma once

#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/imaging/imaging.h"

class CPngImage {
public:
    CPngImage() = default;
    virtual ~CPngImage();
    CPngImage(const CPngImage&) = delete;
    CPngImage& operator=(const CPngImage&) = delete;

    // Replaces the picture with the file's; FALSE (and an empty holder) when it does not decode.
    BOOL Load(const WCHAR* path);
    void Free();
    // Scaled into (x, y, x + width, y + height); -1 takes the picture's own width or height.
    void Draw(HDC hdc, int x, int y, int width = -1, int height = -1) const;
    // The pixel rectangle src of the picture, scaled into dst.
    void DrawPart(HDC hdc, const RECT& dst, const RECT& src) const;

    bool Empty() const { return m_pImage == nullptr; }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }

private:
    // A rendering of the picture at one size: a picture without transparent pixels is kept there
    // once and copied, instead of being scaled and blended again at every paint.
    struct Sized {
        int w, h;
        HBITMAP bmp;  // null when the picture has transparent pixels at that size
    };
    const Sized* SizedFor(int w, int h) const;

    IImage* m_pImage = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    mutable std::vector<Sized> m_sized;
};

// CPngImage: one picture decoded through the imaging factory, drawn whole (scaled) or in part.
#pragma once

#include <string>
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
    // Names the file and decodes it when the picture is first drawn or measured (a picture the
    // program never shows takes no memory).
    void SetSource(const std::u16string& path);
    // Drops the decoded picture and its renderings; a named source is decoded again when needed.
    void Unload();
    void Free();
    // Scaled into (x, y, x + width, y + height); -1 takes the picture's own width or height.
    void Draw(HDC hdc, int x, int y, int width = -1, int height = -1) const;
    // The pixel rectangle src of the picture, scaled into dst.
    void DrawPart(HDC hdc, const RECT& dst, const RECT& src) const;

    bool Empty() const { return Image() == nullptr; }
    int Width() const { return Image() ? m_nWidth : 0; }
    int Height() const { return Image() ? m_nHeight : 0; }
    // The bytes its renderings at drawn sizes hold (what it keeps beyond the decoded picture).
    std::size_t RenderingBytes() const;
    bool Decoded() const { return m_pImage != nullptr; }

private:
    // A rendering of the picture at one size in the screen's format: a picture without transparent
    // pixels that is drawn at a size more than once is kept there and copied, instead of being
    // scaled and blended again at every paint.
    struct Sized {
        int w, h;
        int draws;    // how often it was drawn at that size
        HBITMAP bmp;  // null until made, and when the picture has transparent pixels at that size
    };
    IImage* Image() const;
    const Sized* SizedFor(int w, int h) const;
    bool Decode(const WCHAR* path) const;

    mutable IImage* m_pImage = nullptr;
    mutable int m_nWidth = 0;
    mutable int m_nHeight = 0;
    std::u16string m_source;      // decoded on demand when set
    mutable bool m_bTried = false;  // the source was decoded once (or failed to)
    mutable std::vector<Sized> m_sized;
};

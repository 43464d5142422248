// The drawing layer's own handle table: bitmaps, pens, brushes, fonts, regions and DCs.
#pragma once

#include <pixman.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/gdi/surface.h"

namespace wce::gdi {

enum class Kind : std::uint8_t { Bitmap = 1, Pen, Brush, Font, Region, DC };

struct Object {
    virtual ~Object() = default;
    Kind kind;
    bool stock = false;
    explicit Object(Kind k) : kind(k) {}
};

struct Bitmap : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    Surface surf;
    std::vector<std::uint8_t> owned;  // pixels owned by the bitmap (empty for outside memory)
    bool dib = false;
    bool topDown = false;
    BITMAPINFOHEADER header{};
    DWORD masks[3]{};
    std::uint8_t* bits = nullptr;  // first byte of the pixel memory as the program sees it
    int widthBytes = 0;
    HDC selectedIn = nullptr;
};

struct Pen : Object {
    Pen() : Object(Kind::Pen) {}
    int style = PS_SOLID;
    int width = 1;
    COLORREF colour = 0;
};

struct Brush : Object {
    Brush() : Object(Kind::Brush) {}
    bool null = false;
    COLORREF colour = 0;
};

struct FontFace;  // text.cpp
struct Font : Object {
    Font() : Object(Kind::Font) {}
    LOGFONTW lf{};
    std::shared_ptr<FontFace> face;  // resolved lazily
};

struct Region : Object {
    Region() : Object(Kind::Region) { pixman_region32_init(&rgn); }
    ~Region() override { pixman_region32_fini(&rgn); }
    pixman_region32_t rgn;
};

struct DC : Object {
    DC() : Object(Kind::DC) {}
    bool memory = true;       // memory DC (draws on its selected bitmap)
    Surface outside;          // surface of a DC over an outside surface
    POINT origin{0, 0};       // where logical (0,0) is on the surface (outside surfaces)
    std::vector<RECT> clip;   // surface coordinates; empty = whole surface
    POINT viewport{0, 0};
    POINT pos{0, 0};
    HGDIOBJ bitmap = nullptr, pen = nullptr, brush = nullptr, font = nullptr;
    COLORREF text = 0, bk = 0xFFFFFF;
    int bkMode = OPAQUE;
};

// Table access. The lock guards the table only; objects belong to the thread that draws with them.
HGDIOBJ Add(std::shared_ptr<Object> obj);
std::shared_ptr<Object> Get(const void* handle);
template <class T>
std::shared_ptr<T> GetAs(const void* handle, Kind kind) {
    auto o = Get(handle);
    if (!o || o->kind != kind) return nullptr;
    return std::static_pointer_cast<T>(o);
}
bool Remove(const void* handle);
std::shared_ptr<DC> GetDC(HDC hdc);  // sets ERROR_INVALID_HANDLE when unknown

// A DC's drawing target: surface, device offset of logical (0,0) and clip rectangles (surface
// coordinates, never empty when the target is usable).
struct Target {
    Surface surf;
    int dx = 0, dy = 0;
    std::vector<RECT> clip;
};
bool TargetOf(const DC& dc, Target* t);

// Pixman image over a surface (caller unrefs).
pixman_image_t* PixmanImage(const Surface& s, bool useAlpha);
pixman_format_code_t PixmanFormat(Format f, bool useAlpha);

// Fills a logical rectangle of a target with a colour within its clip; raw fill of a device rectangle.
void FillLogical(const Target& t, RECT logical, COLORREF c);
void FillRaw(const Surface& s, const RECT& deviceRect, std::uint32_t pixel);
HGDIOBJ DefaultBitmap();

// Intersection helper.
bool Intersect(const RECT& a, const RECT& b, RECT* out);

}  // namespace wce::gdi

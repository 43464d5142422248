// Shapes, text (FreeType) and file writers (libpng, BMP, libjpeg) of the skin generator's canvas.
#include "skin/canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace skin {
namespace {
// Draws antialiased shapes and text into an array of straight-alpha RGBA bytes and saves it as
// PNG, JPEG or BMP. Outlined shapes take a pixel's centre, work out its signed distance to the
// outline, turn that into a share with Coverage and hand it to Blend, which clips to the canvas
// and mixes the colour in. Text ends in Blend too, with FreeType's glyph bitmaps as the shares.
// The font path is shared by all canvases and must be set before a Text call that has something to
// draw.
std::string g_font;

// Negative d is inside. The edge fades over one pixel: -0.5 gives 1, 0 gives 0.5, 0.5 gives 0.
double Coverage(double d) { return std::clamp(0.5 - d, 0.0, 1.0); }  // d: signed distance to edge

std::u32string Decode(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        char32_t cp;
        int n;
        if (c < 0x80) { cp = c; n = 1; }
        else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
        else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
        else { cp = c & 0x07; n = 4; }
        // A sequence cut off by the end of the text is dropped before its missing bytes are read.
        if (i + n > s.size()) break;
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}
}  // namespace

void SetFontFile(const std::string& path) { g_font = path; }

Canvas::Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h * 4, 0) {}

Rgba Canvas::At(int x, int y) const {
    const std::uint8_t* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Replaces the pixel, alpha included, so unlike Blend it can make a pixel transparent again.
void Canvas::Put(int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    std::uint8_t* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
    p[0] = c.r; p[1] = c.g; p[2] = c.b; p[3] = c.a;
}

// Source-over for straight alpha: colours are weighted by their alpha and divided by the resulting
// alpha. White at coverage 128 over opaque black gives an opaque 128; over an empty pixel it stays
// white with alpha 128.
void Canvas::Blend(int x, int y, Rgba c, int coverage) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || coverage <= 0) return;
    std::uint8_t* p = &px_[(static_cast<std::size_t>(y) * w_ + x) * 4];
    double sa = c.a / 255.0 * std::min(coverage, 255) / 255.0;
    double da = p[3] / 255.0;
    double oa = sa + da * (1 - sa);
    // Nothing on nothing: the division in mix would be by zero.
    if (oa <= 0) return;
    auto mix = [&](std::uint8_t s, std::uint8_t d) {
        return static_cast<std::uint8_t>(std::lround((s * sa + d * da * (1 - sa)) / oa));
    };
    p[0] = mix(c.r, p[0]); p[1] = mix(c.g, p[1]); p[2] = mix(c.b, p[2]);
    p[3] = static_cast<std::uint8_t>(std::lround(oa * 255));
}

static double RoundDist(double px, double py, double x, double y, double w, double h, double r) {
    // A radius above half the shorter side would cross the bounds of the clamps below.
    r = std::min({r, w / 2, h / 2});
    // The nearest point of the inner rectangle between the corner centres. For a 10 x 10 box at 0,
    // 0 with r 3, the pixel centre (0.5, 0.5) gets (3, 3), distance 3.54 - 3 = 0.54, and so no
    // coverage.
    double cx = std::clamp(px, x + r, x + w - r), cy = std::clamp(py, y + r, y + h - r);
    double dx = px - cx, dy = py - cy;
    double inside = std::min({px - x, x + w - px, py - y, y + h - py});
    // Within the inner rectangle hypot is 0 and would give -r everywhere; StrokeRound needs the
    // true depth when its line is thicker than the radius.
    if (r <= 0 || (std::abs(dx) < 1e-9 && std::abs(dy) < 1e-9)) return -inside;
    return std::hypot(dx, dy) - r;
}

void Canvas::FillRound(int x, int y, int w, int h, int radius, Rgba c) {
    for (int j = std::max(0, y); j < std::min(h_, y + h); ++j)
        for (int i = std::max(0, x); i < std::min(w_, x + w); ++i) {
            double d = RoundDist(i + 0.5, j + 0.5, x, y, w, h, radius);
            Blend(i, j, c, static_cast<int>(Coverage(d) * 255));
        }
}

void Canvas::FillGradient(int x, int y, int w, int h, Rgba t, Rgba b) {
    for (int j = std::max(0, y); j < std::min(h_, y + h); ++j) {
        // Counted from y, not from the clipped start, so clipping does not shift the shades; a
        // single row takes the top colour instead of dividing by zero.
        double f = h > 1 ? double(j - y) / (h - 1) : 0;
        Rgba c{static_cast<std::uint8_t>(t.r + (b.r - t.r) * f), static_cast<std::uint8_t>(t.g + (b.g - t.g) * f),
               static_cast<std::uint8_t>(t.b + (b.b - t.b) * f), static_cast<std::uint8_t>(t.a + (b.a - t.a) * f)};
        for (int i = std::max(0, x); i < std::min(w_, x + w); ++i) Blend(i, j, c);
    }
}

void Canvas::StrokeRound(int x, int y, int w, int h, int radius, int thick, Rgba c) {
    for (int j = std::max(0, y); j < std::min(h_, y + h); ++j)
        for (int i = std::max(0, x); i < std::min(w_, x + w); ++i) {
            double d = RoundDist(i + 0.5, j + 0.5, x, y, w, h, radius);
            // The second term removes what lies deeper than thick. On a straight side with thick
            // 2, depths 0.5 and 1.5 are full and 2.5 is empty, so the line lies wholly inside the
            // box.
            double cov = std::min(Coverage(d), Coverage(-d - thick));
            Blend(i, j, c, static_cast<int>(cov * 255));
        }
}

void Canvas::Line(double x0, double y0, double x1, double y1, double t, Rgba c) {
    int minx = int(std::floor(std::min(x0, x1) - t)), maxx = int(std::ceil(std::max(x0, x1) + t));
    int miny = int(std::floor(std::min(y0, y1) - t)), maxy = int(std::ceil(std::max(y0, y1) + t));
    double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    for (int j = std::max(0, miny); j <= std::min(h_ - 1, maxy); ++j)
        for (int i = std::max(0, minx); i <= std::min(w_ - 1, maxx); ++i) {
            double px = i + 0.5, py = j + 0.5;
            // The nearest point on the segment as a share of its length; the clamp rounds the
            // ends, and a segment of no length becomes a dot.
            double f = len2 > 0 ? std::clamp(((px - x0) * dx + (py - y0) * dy) / len2, 0.0, 1.0) : 0;
            double d = std::hypot(px - (x0 + f * dx), py - (y0 + f * dy)) - t / 2;
            Blend(i, j, c, static_cast<int>(Coverage(d) * 255));
        }
}

void Canvas::Disc(double cx, double cy, double r, Rgba c) { Ring(cx, cy, r / 2, r, c); }

void Canvas::Ring(double cx, double cy, double r, double t, Rgba c) {
    for (int j = std::max(0, int(cy - r - t)); j <= std::min(h_ - 1, int(cy + r + t)); ++j)
        for (int i = std::max(0, int(cx - r - t)); i <= std::min(w_ - 1, int(cx + r + t)); ++i) {
            double d = std::abs(std::hypot(i + 0.5 - cx, j + 0.5 - cy) - r) - t / 2;
            Blend(i, j, c, static_cast<int>(Coverage(d) * 255));
        }
}

void Canvas::Triangle(double x0, double y0, double x1, double y1, double x2, double y2, Rgba c) {
    auto edge = [](double ax, double ay, double bx, double by, double px, double py) {
        double l = std::hypot(bx - ax, by - ay);
        return l > 0 ? ((bx - ax) * (py - ay) - (by - ay) * (px - ax)) / l : 0;
    };
    // Makes the inside positive whichever way the corners run: (0,0), (10,0), (0,10) gives 10, and
    // with the last two swapped -10.
    double s = edge(x0, y0, x1, y1, x2, y2) >= 0 ? 1 : -1;
    for (int j = std::max(0, int(std::min({y0, y1, y2}))); j <= std::min(h_ - 1, int(std::max({y0, y1, y2}) + 1)); ++j)
        for (int i = std::max(0, int(std::min({x0, x1, x2}))); i <= std::min(w_ - 1, int(std::max({x0, x1, x2}) + 1)); ++i) {
            double px = i + 0.5, py = j + 0.5;
            double d = -std::min({s * edge(x0, y0, x1, y1, px, py), s * edge(x1, y1, x2, y2, px, py), s * edge(x2, y2, x0, y0, px, py)});
            Blend(i, j, c, static_cast<int>(Coverage(d) * 255));
        }
}

bool Canvas::Text(const std::string& utf8, int x, int y, int w, int h, Rgba c, int maxPx) {
    if (utf8.empty() || w <= 0 || h <= 0) return true;
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) return false;
    std::unique_ptr<std::remove_pointer_t<FT_Library>, decltype(&FT_Done_FreeType)> libGuard(lib, FT_Done_FreeType);
    FT_Face face;
    if (g_font.empty() || FT_New_Face(lib, g_font.c_str(), 0, &face)) return false;
    std::u32string text = Decode(utf8);
    // h 24 with maxPx 18 starts at 24 * 7 / 10 = 16. The floor of 6 makes sure that the loop below
    // runs and sets a size.
    int px = std::max(6, std::min(maxPx > 0 ? maxPx : 64, h * 7 / 10));
    int width = 0;
    // Shrinks until the text fits with two pixels to spare. If it does not fit even at 6, the size
    // and width of 6 stay in force and the text overhangs the box on both sides.
    for (; px >= 6; --px) {
        FT_Set_Pixel_Sizes(face, 0, px);
        width = 0;
        for (char32_t ch : text)
            if (!FT_Load_Char(face, ch, FT_LOAD_DEFAULT)) width += int(face->glyph->advance.x >> 6);
        if (width <= w - 2) break;
    }
    int asc = int(face->size->metrics.ascender >> 6), desc = int(-(face->size->metrics.descender >> 6));
    // Centres the line on ascender plus descender: h 24, asc 15, desc 4 puts the baseline 2 + 15 =
    // 17 below y.
    int pen = x + (w - width) / 2, base = y + (h - (asc + desc)) / 2 + asc;
    for (char32_t ch : text) {
        if (FT_Load_Char(face, ch, FT_LOAD_RENDER)) continue;
        FT_GlyphSlot g = face->glyph;
        for (unsigned r = 0; r < g->bitmap.rows; ++r)
            for (unsigned k = 0; k < g->bitmap.width; ++k)
                Blend(pen + g->bitmap_left + int(k), base - g->bitmap_top + int(r), c, g->bitmap.buffer[r * g->bitmap.pitch + k]);
        pen += int(g->advance.x >> 6);
    }
    FT_Done_Face(face);
    return true;
}

bool WritePng(const Canvas& c, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so failures in the calls below end in
    // this cleanup too.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, c.width(), c.height(), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < c.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(&c.pixels()[static_cast<std::size_t>(y) * c.width() * 4]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may be written as late as here, so the close decides the result.
    return std::fclose(f) == 0;
}

bool WriteJpeg(const Canvas& c, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(c.width());
    cinfo.image_height = static_cast<JDIMENSION>(c.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(c.width()) * 3);
    const auto& px = c.pixels();
    for (int y = 0; y < c.height(); ++y) {
        for (int x = 0; x < c.width(); ++x) {
            const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * c.width() + x) * 4];
            // Transparent parts over white, as a viewer shows them.
            for (int k = 0; k < 3; ++k) row[x * 3 + k] = static_cast<std::uint8_t>((p[k] * p[3] + 255 * (255 - p[3])) / 255);
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(f) == 0;
}

bool WriteBmp(const Canvas& c, const std::string& path) {
    // Rows are padded to a multiple of 4 bytes: w 5 gives 15, padded to 16.
    const int w = c.width(), h = c.height(), row = (w * 3 + 3) & ~3;
    // 14 bytes of file header and 40 of info header; the zeros serve as row padding and as the
    // fields not set below, such as no compression.
    std::vector<std::uint8_t> b(54 + static_cast<std::size_t>(row) * h, 0);
    auto put32 = [&](std::size_t o, std::uint32_t v) { for (int i = 0; i < 4; ++i) b[o + i] = std::uint8_t(v >> (8 * i)); };
    b[0] = 'B'; b[1] = 'M';
    put32(2, static_cast<std::uint32_t>(b.size())); put32(10, 54); put32(14, 40);
    put32(18, static_cast<std::uint32_t>(w)); put32(22, static_cast<std::uint32_t>(h));
    b[26] = 1; b[28] = 24; put32(34, static_cast<std::uint32_t>(row * h));
    put32(38, 2835); put32(42, 2835);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba p = c.At(x, y);
            // A positive height means that the bottom row comes first, so y 0 goes to the last
            // row.
            std::uint8_t* d = &b[54 + static_cast<std::size_t>(h - 1 - y) * row + x * 3];
            d[0] = std::uint8_t(p.b * p.a / 255); d[1] = std::uint8_t(p.g * p.a / 255); d[2] = std::uint8_t(p.r * p.a / 255);
        }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // The close comes first in the condition so that it also happens after a short write.
    return std::fclose(f) == 0 && ok;
}

}  // namespace skin

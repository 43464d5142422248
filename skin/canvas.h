// A straight-alpha RGBA canvas with the few shapes and the text the skin generator draws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace skin {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

class Canvas {
public:
    Canvas(int w, int h);
    int width() const { return w_; }
    int height() const { return h_; }
    const std::vector<std::uint8_t>& pixels() const { return px_; }  // RGBA rows, top first
    Rgba At(int x, int y) const;
    void Blend(int x, int y, Rgba c, int coverage = 255);
    void Put(int x, int y, Rgba c);
    // Rounded rectangle, filled (radius 0: square corners), clipped to the canvas.
    void FillRound(int x, int y, int w, int h, int radius, Rgba c);
    void FillGradient(int x, int y, int w, int h, Rgba top, Rgba bottom);
    void StrokeRound(int x, int y, int w, int h, int radius, int thick, Rgba c);
    void Line(double x0, double y0, double x1, double y1, double thick, Rgba c);
    void Disc(double cx, double cy, double r, Rgba c);
    void Ring(double cx, double cy, double r, double thick, Rgba c);
    void Triangle(double x0, double y0, double x1, double y1, double x2, double y2, Rgba c);
    // UTF-8 text centred in the box at a pixel size that fits; false when the font cannot be used.
    bool Text(const std::string& utf8, int x, int y, int w, int h, Rgba c, int maxPx = 0);

private:
    int w_, h_;
    std::vector<std::uint8_t> px_;
};

// The font file every label is drawn with (set once before drawing).
void SetFontFile(const std::string& path);

// Files: PNG with alpha, 24-bit BMP (alpha dropped over black). Both return false on an I/O error.
bool WritePng(const Canvas& c, const std::string& path);
bool WriteBmp(const Canvas& c, const std::string& path);
bool WriteJpeg(const Canvas& c, const std::string& path);

}  // namespace skin

// The named pictures: buttons' icons by what they do, signal levels, the vehicle log's items.
#include "skin/glyphs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

namespace skin {
namespace {

// Turns a picture's name into strokes and fills on a Canvas, sized to whatever box the caller
// gives. A label such as "@edit #FF6A1A" is first split into a name and an optional colour; the
// name is then either read as a "bars:lit/count" signal level or looked up in a table of painters
// built on first use. Both routes receive the same Box, which carries the canvas, the box's
// geometry and the ink. Painters keep no state between calls, so a picture depends on the box, the
// name and the canvas alone. Order matters within a painter, since later shapes go over earlier
// ones.
const Rgba kAccent{0xFF, 0x6A, 0x1A, 255}, kDim{0x50, 0x58, 0x60, 255}, kRed{0xE0, 0x40, 0x30, 255};

// What a painter needs for one drawing. It is filled by position in NamedGlyph, so the order of
// the fields must match the initialiser there. The canvas is held by reference, so a Box must not
// outlive the call it was made for.
struct Box {
    Canvas& c;
    // x, y, w, h are the full box; s is the side of the square most pictures keep to, cx and cy
    // the box's centre, t the basic stroke width. Painters that should stretch with the box use w
    // and h instead of s.
    double x, y, w, h, s, cx, cy, t;
    Rgba ink;
};

// An arc of the circle (cx, cy, r) from angle a0 to a1 (radians, 0 = up, clockwise).
void Arc(Canvas& c, double cx, double cy, double r, double a0, double a1, double t, Rgba ink) {
    // About one disc per pixel of arc length, so the discs merge into a line: a quarter circle of
    // radius 20 gives 31 steps. The floor of 8 keeps short arcs closed and avoids dividing by zero
    // when both angles are equal.
    const int steps = std::max(8, static_cast<int>(std::abs(a1 - a0) * r));
    for (int k = 0; k <= steps; ++k) {
        const double a = a0 + (a1 - a0) * k / steps;
        c.Disc(cx + std::sin(a) * r, cy - std::cos(a) * r, t / 2, ink);
    }
}

// Cuts a hole by writing a fully transparent pixel. This depends on Put replacing the pixel;
// blending with zero alpha would leave it as it was.
void Clear(Canvas& c, int x, int y) { c.Put(x, y, Rgba{0, 0, 0, 0}); }

// r is half the side of the square the cross fills, measured along the axes, so each diagonal
// stroke is about 2.8 r long.
void Cross(Canvas& c, double cx, double cy, double r, double t, Rgba ink) {
    c.Line(cx - r, cy - r, cx + r, cy + r, t, ink);
    c.Line(cx + r, cy - r, cx - r, cy + r, t, ink);
}

void Speaker(const Box& b, bool muted) {
    const double s = b.s, cx = b.cx, cy = b.cy;
    b.c.FillRound(int(cx - s / 2), int(cy - s / 6), int(s / 4), int(s / 3), 0, b.ink);
    // The cone is a four-cornered shape split into two triangles that share the diagonal from its
    // lower left to its upper right corner. Moving a corner means changing it in both, or a gap
    // opens.
    b.c.Triangle(cx - s / 3, cy - s / 6, cx - s / 3, cy + s / 6, cx + s / 12, cy - s / 2, b.ink);
    b.c.Triangle(cx - s / 3, cy + s / 6, cx + s / 12, cy + s / 2, cx + s / 12, cy - s / 2, b.ink);
    if (muted) {
        Cross(b.c, cx + s * 0.33, cy, s / 7, b.t, b.ink);
    } else {
        // Angles run clockwise from up, so a quarter to three quarters of pi is a quarter circle
        // centred on the right. The outer wave ends at s/12 + s/2.4, which is s/2 from the centre,
        // the edge of the drawing square.
        Arc(b.c, cx + s / 12, cy, s / 4, M_PI / 4, 3 * M_PI / 4, b.t * 0.8, b.ink);
        Arc(b.c, cx + s / 12, cy, s / 2.4, M_PI / 4, 3 * M_PI / 4, b.t * 0.8, b.ink);
    }
}

// The ring sits at 0.62 r and eight teeth, 45 degrees apart, run from it out to r. Stroke widths
// come from the box and not from r, so a small gear in a combined picture looks heavier.
void Gear(const Box& b, double cx, double cy, double r) {
    b.c.Ring(cx, cy, r * 0.62, b.t, b.ink);
    for (int k = 0; k < 8; ++k) {
        const double a = k * M_PI / 4;
        b.c.Line(cx + std::sin(a) * r * 0.62, cy - std::cos(a) * r * 0.62, cx + std::sin(a) * r, cy - std::cos(a) * r,
                 b.t * 1.2, b.ink);
    }
}

// The shape spans exactly cy - r to cy + r: the disc's bottom is at 0.3 r + 0.7 r. The triangle's
// base lies at 0.05 r, where the disc is about 0.65 r wide to each side, so a half base of 0.62 r
// joins without corners sticking out.
void Drop(const Box& b, double cx, double cy, double r) {
    b.c.Disc(cx, cy + r * 0.3, r * 0.7, b.ink);
    b.c.Triangle(cx - r * 0.62, cy + r * 0.05, cx + r * 0.62, cy + r * 0.05, cx, cy - r, b.ink);
}

// Signal bars: `lit` of `count` bars rising to the right, beside (or, in a tall box, under) a mast.
void Bars(const Box& b, int lit, int count, bool noSignal) {
    // Above a height of 1.5 widths the mast goes on top and the bars below it; otherwise they
    // stand side by side. Both branches must set all seven values, as the drawing below is shared.
    const bool tall = b.h > 1.5 * b.w;
    const double pad = std::max(1.0, std::min(b.w, b.h) / 10);
    // The mast: a line with a V on top.
    double mx, my0, my1, bx, by, bw, bh;
    if (tall) {
        mx = b.x + b.w / 2, my0 = b.y + pad, my1 = b.y + b.h * 0.38;
        bx = b.x + pad, by = b.y + b.h * 0.45, bw = b.w - 2 * pad, bh = b.h * 0.55 - pad;
    } else {
        // In a box 40 by 20 at the origin, pad is 2, the mast stands at 7, the bars start at 14
        // and have 24 by 16 pixels to fill.
        mx = b.x + pad + b.h * 0.25, my0 = b.y + pad, my1 = b.y + b.h - pad;
        bx = mx + b.h * 0.35, by = b.y + pad, bw = b.x + b.w - pad - bx, bh = b.h - 2 * pad;
    }
    const double arm = (my1 - my0) * 0.35, t = std::max(1.5, b.t * 0.7);
    b.c.Line(mx, my0, mx, my1, t, b.ink);
    b.c.Line(mx - arm, my0, mx, my0 + arm, t, b.ink);
    b.c.Line(mx + arm, my0, mx, my0 + arm, t, b.ink);
    // Needs count above zero, which ParseBars checks and the "nosignal" painter meets with its
    // fixed 5. Seven tenths of a slot is bar and the rest is gap.
    const double slot = bw / count, barW = std::max(1.0, slot * 0.7);
    for (int k = 0; k < count; ++k) {
        // Heights grow in equal steps up to the full bh, and each bar is placed from the bottom
        // edge up. With bh 16 and 5 bars the heights before rounding are 3.2, 6.4, 9.6, 12.8 and
        // 16.
        const double hk = bh * (k + 1) / count;
        // The shortest bars light first. With noSignal set, lit is ignored and the whole row is
        // dim.
        b.c.FillRound(int(std::lround(bx + k * slot)), int(std::lround(by + bh - hk)), int(std::lround(barW)),
                      int(std::lround(hk)), 0, !noSignal && k < lit ? b.ink : kDim);
    }
    // Drawn after the bars so that it lies over them.
    if (noSignal) Cross(b.c, bx + bw / 2, by + bh / 2, std::min(bw, bh) * 0.3, t * 1.3, kRed);
}

using Painter = std::function<void(const Box&)>;

// The table is built once, on the first call, and handed out by reference for the rest of the run.
// The lambdas capture nothing, so one copy serves every box. A new picture needs only a new entry,
// with a unique key, since a map keeps just one entry per key.
const std::map<std::string, Painter>& Painters() {
    static const std::map<std::string, Painter> m = {
        // A ring with a down arrow: choose from a list.
        {"choose", [](const Box& b) {
             b.c.Ring(b.cx, b.cy, b.s / 2, b.t, b.ink);
             b.c.Triangle(b.cx - b.s / 4, b.cy - b.s / 8, b.cx + b.s / 4, b.cy - b.s / 8, b.cx, b.cy + b.s / 5, b.ink);
         }},
        {"add", [](const Box& b) {
             b.c.Line(b.cx - b.s / 2, b.cy, b.cx + b.s / 2, b.cy, b.t * 1.3, b.ink);
             b.c.Line(b.cx, b.cy - b.s / 2, b.cx, b.cy + b.s / 2, b.t * 1.3, b.ink);
         }},
        // A sheet with a plus on it: register a record.
        {"register", [](const Box& b) {
             // The frame's width is cut down to whole pixels: a t of 3 gives 2.4 and so 2.
             b.c.StrokeRound(int(b.cx - b.s / 2), int(b.cy - b.s / 2), int(b.s), int(b.s), 2, int(std::max(1.0, b.t * 0.8)), b.ink);
             b.c.Line(b.cx - b.s / 4, b.cy, b.cx + b.s / 4, b.cy, b.t, b.ink);
             b.c.Line(b.cx, b.cy - b.s / 4, b.cx, b.cy + b.s / 4, b.t, b.ink);
         }},
        // A pencil: edit.
        {"edit", [](const Box& b) {
             const double s = b.s;
             b.c.Line(b.cx - s / 4, b.cy + s / 4, b.cx + s / 2, b.cy - s / 2, b.t * 1.7, b.ink);
             // The pencil's point: its tip is the lower left corner and the other two corners
             // mirror each other across the shaft's diagonal.
             b.c.Triangle(b.cx - s / 2, b.cy + s / 2, b.cx - s / 2.6, b.cy + s / 8, b.cx - s / 8, b.cy + s / 2.6, b.ink);
         }},
        // A bin with its lid: delete.
        {"trash", [](const Box& b) {
             const double s = b.s;
             b.c.Line(b.cx - s / 2, b.cy - s / 3, b.cx + s / 2, b.cy - s / 3, b.t, b.ink);
             b.c.Line(b.cx - s / 8, b.cy - s / 2, b.cx + s / 8, b.cy - s / 2, b.t, b.ink);
             b.c.StrokeRound(int(b.cx - s / 3), int(b.cy - s / 5), int(s / 1.5), int(s * 0.7), 1, int(std::max(1.0, b.t * 0.8)), b.ink);
             b.c.Line(b.cx, b.cy - s / 10, b.cx, b.cy + s / 2.6, std::max(1.0, b.t * 0.6), b.ink);
         }},
        // Lines with leading dots: the list.
        {"list", [](const Box& b) {
             for (int k = -1; k <= 1; ++k) {
                 const double y = b.cy + k * b.s / 3;
                 b.c.Disc(b.cx - b.s / 2 + b.t / 2, y, b.t * 0.6, b.ink);
                 b.c.Line(b.cx - b.s / 4, y, b.cx + b.s / 2, y, b.t * 0.9, b.ink);
             }
         }},
        // A keyboard over a down arrow: hide the pad.
        {"kbd_hide", [](const Box& b) {
             // Laid out from w and h, so the keyboard widens with its button. It takes the height
             // from 8 to 58 percent, leaving the arrow its place from 68 to 92 percent.
             const double kw = b.w * 0.8, kh = b.h * 0.5, kx = b.cx - kw / 2, ky = b.y + b.h * 0.08;
             b.c.StrokeRound(int(kx), int(ky), int(kw), int(kh), 2, 1, b.ink);
             // Two rows of five keys, each a fixed 2 by 2 pixels, starting 3 pixels inside the
             // frame. At a button width of 60 the frame is 48 wide and the keys are 8.4 pixels
             // apart.
             for (int r = 0; r < 2; ++r)
                 for (int k = 0; k < 5; ++k)
                     b.c.FillRound(int(kx + 3 + k * (kw - 6) / 5), int(ky + 3 + r * (kh - 6) / 2), 2, 2, 0, b.ink);
             b.c.Triangle(b.cx - b.w * 0.16, b.y + b.h * 0.68, b.cx + b.w * 0.16, b.y + b.h * 0.68, b.cx, b.y + b.h * 0.92, b.ink);
         }},
        // A key pointing left with a cross in it: delete the character before the cursor.
        {"backspace", [](const Box& b) {
             const double l = b.cx - b.w * 0.42, r = b.cx + b.w * 0.4, top = b.cy - b.h * 0.3, bot = b.cy + b.h * 0.3;
             // The nose is as deep as half the key's height, which makes both slanted edges 45
             // degrees.
             const double nose = l + (bot - top) / 2, t = std::max(1.5, b.t * 0.8);
             b.c.Line(l, b.cy, nose, top, t, b.ink);
             b.c.Line(l, b.cy, nose, bot, t, b.ink);
             b.c.Line(nose, top, r, top, t, b.ink);
             b.c.Line(nose, bot, r, bot, t, b.ink);
             b.c.Line(r, top, r, bot, t, b.ink);
             Cross(b.c, (nose + r) / 2, b.cy, (bot - top) * 0.2, t, b.ink);
         }},
        {"speaker_on", [](const Box& b) { Speaker(b, false); }},
        {"speaker_off", [](const Box& b) { Speaker(b, true); }},
        // The status strip's two halves: the loudspeaker, and beside it waves (sound) or a cross (muted).
        {"speaker_body", [](const Box& b) {
             // Larger than "speaker_on" and moved right by an eighth, because the waves or cross
             // are drawn as a separate picture and need no room here.
             const double s = b.s * 1.3, cx = b.cx + s / 8, cy = b.cy;
             b.c.FillRound(int(cx - s / 2), int(cy - s / 6), int(s / 4), int(s / 3), 0, b.ink);
             b.c.Triangle(cx - s / 3, cy - s / 6, cx - s / 3, cy + s / 6, cx + s / 6, cy - s / 2, b.ink);
             b.c.Triangle(cx - s / 3, cy + s / 6, cx + s / 6, cy + s / 2, cx + s / 6, cy - s / 2, b.ink);
         }},
        {"waves", [](const Box& b) {
             // The arcs are centred near the box's left edge, so they seem to come from whatever
             // stands to the left of it.
             const double x = b.x + b.w * 0.1;
             Arc(b.c, x, b.cy, b.s * 0.35, M_PI / 4, 3 * M_PI / 4, b.t * 0.8, b.ink);
             Arc(b.c, x, b.cy, b.s * 0.7, M_PI / 4, 3 * M_PI / 4, b.t * 0.8, b.ink);
         }},
        {"mute_x", [](const Box& b) { Cross(b.c, b.x + b.w * 0.4, b.cy, b.s * 0.3, b.t, b.ink); }},
        // A dial with its needle: the speed.
        {"speedometer", [](const Box& b) {
             // Only the upper half of the circle is drawn, so its centre is lowered by r/3 to
             // bring the half dial nearer the middle of the box.
             const double r = b.s / 2, cy = b.cy + r / 3;
             Arc(b.c, b.cx, cy, r, -M_PI / 2, M_PI / 2, b.t, b.ink);
             for (int k = 0; k <= 4; ++k) {
                 const double a = -M_PI / 2 + k * M_PI / 4;
                 b.c.Line(b.cx + std::sin(a) * r * 0.7, cy - std::cos(a) * r * 0.7, b.cx + std::sin(a) * r * 0.85,
                          cy - std::cos(a) * r * 0.85, b.t * 0.7, b.ink);
             }
             // The needle is a fixed pose, about 42 degrees right of up, and 0.67 r long, so it
             // stops just short of the ticks at 0.7 r. It keeps the accent colour whatever the ink
             // is; the hub drawn next covers its root.
             b.c.Line(b.cx, cy, b.cx + r * 0.45, cy - r * 0.5, b.t, kAccent);
             b.c.Disc(b.cx, cy, b.t, b.ink);
         }},
        // A target: fit the touch screen.
        {"crosshair", [](const Box& b) {
             b.c.Ring(b.cx, b.cy, b.s / 3, b.t, b.ink);
             b.c.Line(b.cx - b.s / 2, b.cy, b.cx + b.s / 2, b.cy, b.t * 0.8, b.ink);
             b.c.Line(b.cx, b.cy - b.s / 2, b.cx, b.cy + b.s / 2, b.t * 0.8, b.ink);
         }},
        // A circular arrow: back to the factory state.
        {"reset", [](const Box& b) {
             const double r = b.s / 2.3;
             // Runs clockwise from 36 to 337.5 degrees, leaving a gap at the top for the
             // arrowhead.
             Arc(b.c, b.cx, b.cy, r, M_PI / 5, 2 * M_PI - M_PI / 8, b.t, b.ink);
             // The arc's starting point again, using the same angle; change both together or the
             // head comes off the line. The head points left, into the gap.
             const double a = M_PI / 5, hx = b.cx + std::sin(a) * r, hy = b.cy - std::cos(a) * r;
             b.c.Triangle(hx - b.s / 5, hy - b.s / 8, hx + b.s / 12, hy - b.s / 3, hx + b.s / 12, hy + b.s / 6, b.ink);
         }},
        // A memory card with its cut corner and contacts.
        {"sdcard", [](const Box& b) {
             const double w = b.s * 0.75, h = b.s, l = b.cx - w / 2, t = b.cy - h / 2;
             // The solid card has to come first, since the corner and the contacts are then cut
             // out of it. Cutting also removes whatever the canvas already held at those pixels.
             b.c.FillRound(int(l), int(t), int(w), int(h), 2, b.ink);
             // Each row is cleared from a slanting start to the right edge. For a card 30 by 40,
             // row 0 starts at column 18 and row 6 at column 24, over 12 rows in all. The
             // inclusive end takes in a last column left by rounding.
             for (int j = 0; j < h * 0.3; ++j)  // the corner cut away
                 for (int i = int(w * 0.62 + j * (w * 0.38) / (h * 0.3)); i <= w; ++i) Clear(b.c, int(l) + i, int(t) + j);
             // Three upright slots, each a tenth of the width but at least one pixel, so they
             // don't vanish on small cards.
             for (int k = 0; k < 3; ++k)
                 for (int j = int(h * 0.1); j < int(h * 0.32); ++j)
                     for (int i = 0; i < std::max(1, int(w * 0.1)); ++i) Clear(b.c, int(l + w * 0.15 + k * w * 0.2) + i, int(t) + j);
         }},
        {"info", [](const Box& b) {
             b.c.Ring(b.cx, b.cy, b.s / 2, b.t, b.ink);
             b.c.Disc(b.cx, b.cy - b.s / 4, b.t * 0.8, b.ink);
             b.c.Line(b.cx, b.cy - b.s / 12, b.cx, b.cy + b.s / 3, b.t, b.ink);
         }},
        // A window with a small one in its corner: the small view.
        {"minimize", [](const Box& b) {
             b.c.StrokeRound(int(b.cx - b.s / 2), int(b.cy - b.s / 2), int(b.s), int(b.s), 2, int(std::max(1.0, b.t * 0.7)), b.ink);
             b.c.FillRound(int(b.cx), int(b.cy), int(b.s / 2), int(b.s / 2), 1, b.ink);
         }},
        // Two views side by side, and one view with a small one over it.
        {"dual1", [](const Box& b) {
             // Each panel is s/2.2 wide, which leaves a gap of about s/11: for s = 40, two panels
             // of 18 pixels with about 4 between them.
             b.c.FillRound(int(b.cx - b.s / 2), int(b.cy - b.s / 3), int(b.s / 2.2), int(b.s / 1.5), 2, b.ink);
             b.c.FillRound(int(b.cx + b.s / 2 - b.s / 2.2), int(b.cy - b.s / 3), int(b.s / 2.2), int(b.s / 1.5), 2, b.ink);
         }},
        {"dual2", [](const Box& b) {
             b.c.StrokeRound(int(b.cx - b.s / 2), int(b.cy - b.s / 3), int(b.s), int(b.s / 1.5), 2, int(std::max(1.0, b.t * 0.7)), b.ink);
             // The small view keeps 3 pixels from the top and right edges of the frame, so s must
             // be above 6 for it to have any width.
             b.c.FillRound(int(b.cx), int(b.cy - b.s / 3 + 3), int(b.s / 2 - 3), int(b.s / 3), 1, b.ink);
         }},
        {"arrow_left", [](const Box& b) {
             b.c.Triangle(b.cx + b.s / 4, b.cy - b.s / 2, b.cx + b.s / 4, b.cy + b.s / 2, b.cx - b.s / 3, b.cy, b.ink);
         }},
        {"arrow_right", [](const Box& b) {
             b.c.Triangle(b.cx - b.s / 4, b.cy - b.s / 2, b.cx - b.s / 4, b.cy + b.s / 2, b.cx + b.s / 3, b.cy, b.ink);
         }},
        {"bt_on", [](const Box& b) {
             const double s = b.s, t = b.t * 0.8;
             b.c.Line(b.cx - s / 4, b.cy - s / 4, b.cx + s / 4, b.cy + s / 4, t, b.ink);
             b.c.Line(b.cx - s / 4, b.cy + s / 4, b.cx + s / 4, b.cy - s / 4, t, b.ink);
             b.c.Line(b.cx, b.cy - s / 2, b.cx, b.cy + s / 2, t, b.ink);
             b.c.Line(b.cx, b.cy - s / 2, b.cx + s / 4, b.cy - s / 4, t, b.ink);
             b.c.Line(b.cx, b.cy + s / 2, b.cx + s / 4, b.cy + s / 4, t, b.ink);
         }},
        {"bt_off", [](const Box& b) {
             const double s = b.s, t = b.t * 0.8;
             // The off state ignores the ink, so a colour in the label has no effect on it. The
             // five strokes repeat those of "bt_on" and have to be kept in step with them.
             const Rgba grey{0x80, 0x80, 0x80, 255};
             b.c.Line(b.cx - s / 4, b.cy - s / 4, b.cx + s / 4, b.cy + s / 4, t, grey);
             b.c.Line(b.cx - s / 4, b.cy + s / 4, b.cx + s / 4, b.cy - s / 4, t, grey);
             b.c.Line(b.cx, b.cy - s / 2, b.cx, b.cy + s / 2, t, grey);
             b.c.Line(b.cx, b.cy - s / 2, b.cx + s / 4, b.cy - s / 4, t, grey);
             b.c.Line(b.cx, b.cy + s / 2, b.cx + s / 4, b.cy + s / 4, t, grey);
             // Last, so the red stroke crosses over the symbol.
             b.c.Line(b.cx - s / 2, b.cy + s / 2, b.cx + s / 2, b.cy - s / 2, t * 1.2, kRed);
         }},
        {"dot", [](const Box& b) { b.c.Disc(b.cx, b.cy, std::min(b.w, b.h) / 4, b.ink); }},
        {"gear", [](const Box& b) { Gear(b, b.cx, b.cy, b.s / 2); }},
        {"nosignal", [](const Box& b) { Bars(b, 0, 5, true); }},
        // The vehicle log's maintenance items.
        {"oil", [](const Box& b) { Drop(b, b.cx, b.cy, b.s / 2); }},
        {"gearoil", [](const Box& b) {
             Drop(b, b.cx - b.s / 6, b.cy, b.s / 2.6);
             // Small and low on the right, so it clears the drop: the drop ends about 0.10 s right
             // of the centre and the gear begins at about 0.13 s.
             Gear(b, b.cx + b.s / 3, b.cy + b.s / 3, b.s / 5);
         }},
        {"plug", [](const Box& b) {  // a spark plug: cap, body, thread and the spark
             const double s = b.s;
             b.c.FillRound(int(b.cx - s / 10), int(b.cy - s / 2), int(s / 5), int(s / 5), 1, b.ink);
             b.c.FillRound(int(b.cx - s / 5), int(b.cy - s / 3.5), int(s / 2.5), int(s / 2.5), 2, b.ink);
             for (int k = 0; k < 3; ++k)
                 b.c.Line(b.cx - s / 7, b.cy + s / 7 + k * s / 10, b.cx + s / 7, b.cy + s / 7 + k * s / 10, b.t * 0.7, b.ink);
             b.c.Line(b.cx + s / 4, b.cy + s / 2.4, b.cx + s / 2, b.cy + s / 4, b.t * 0.7, kAccent);
         }},
        {"timingbelt", [](const Box& b) {  // two toothed pulleys joined by a belt
             const double s = b.s, r = s / 5, x0 = b.cx - s / 3, x1 = b.cx + s / 3;
             for (double x : {x0, x1}) {
                 b.c.Ring(x, b.cy, r, b.t, b.ink);
                 for (int k = 0; k < 8; ++k) {
                     const double a = k * M_PI / 4;
                     // The teeth are dots centred at r + t, the same distance at which the two
                     // belt lines run, so the belt touches the topmost and lowest tooth of each
                     // pulley.
                     b.c.Disc(x + std::sin(a) * (r + b.t), b.cy - std::cos(a) * (r + b.t), b.t * 0.5, b.ink);
                 }
             }
             b.c.Line(x0, b.cy - r - b.t, x1, b.cy - r - b.t, b.t, b.ink);
             b.c.Line(x0, b.cy + r + b.t, x1, b.cy + r + b.t, b.t, b.ink);
         }},
        {"drivebelt", [](const Box& b) {  // three smooth pulleys in a triangle, one belt round them
             const double s = b.s;
             const double px[3] = {b.cx - s / 3, b.cx + s / 3, b.cx}, py[3] = {b.cy + s / 4, b.cy + s / 4, b.cy - s / 3};
             for (int k = 0; k < 3; ++k) b.c.Disc(px[k], py[k], s / 8, b.ink);
             // The remainder brings the third line back to the first pulley and closes the loop.
             for (int k = 0; k < 3; ++k) b.c.Line(px[k], py[k], px[(k + 1) % 3], py[(k + 1) % 3], b.t * 0.8, b.ink);
         }},
        {"drivetrain", [](const Box& b) {  // a shaft between two gears
             Gear(b, b.cx - b.s / 3, b.cy, b.s / 5);
             Gear(b, b.cx + b.s / 3, b.cy, b.s / 5);
             // Each end of the shaft overlaps the tooth that faces inwards, which spans roughly
             // 0.13 s to 0.21 s from the centre, so no gap shows.
             b.c.Line(b.cx - b.s / 6, b.cy, b.cx + b.s / 6, b.cy, b.t * 1.4, b.ink);
         }},
        {"other", [](const Box& b) {  // a spanner: a handle and an open ring
             const double s = b.s;
             b.c.Line(b.cx - s / 2.2, b.cy + s / 2.2, b.cx + s / 10, b.cy - s / 10, b.t * 1.6, b.ink);
             // Three quarters of a ring, from right clockwise to up. The open quarter faces the
             // upper right, away from the handle, which meets the ring at its lower left.
             Arc(b.c, b.cx + s / 4, b.cy - s / 4, s / 5, M_PI / 2, 2 * M_PI, b.t * 1.2, b.ink);
         }},
    };
    return m;
}

// Reads "bars:3/5" as lit 3 and count 5. Both outputs are written before the range check, so they
// mean something only when the result is true.
bool ParseBars(const std::string& name, int* lit, int* count) {
    if (name.rfind("bars:", 0) != 0) return false;
    const std::size_t slash = name.find('/');
    if (slash == std::string::npos) return false;
    *lit = std::atoi(name.c_str() + 5);
    *count = std::atoi(name.c_str() + slash + 1);
    // atoi gives 0 where there are no digits, so "bars:2/" fails on its count while "bars:/5"
    // passes as no bars lit. "bars:6/5" fails because lit exceeds count.
    return *count > 0 && *count <= 10 && *lit >= 0 && *lit <= *count;
}

}  // namespace

// A label without a leading "@" comes back as a default GlyphLabel, so the caller can treat it as
// plain text. The name isn't looked up here: named says only that the "@" was there, even if
// nothing follows it.
GlyphLabel ParseGlyphLabel(const std::string& label) {
    GlyphLabel g;
    if (label.empty() || label[0] != '@') return g;
    g.named = true;
    std::istringstream in(label.substr(1));
    in >> g.name;
    std::string tok;
    while (in >> tok) {
        // Words that aren't a "#" and six more characters are skipped, and if several colours are
        // given the last one counts.
        if (tok.size() == 7 && tok[0] == '#') {
            const unsigned long v = std::strtoul(tok.c_str() + 1, nullptr, 16);
            // The narrowing casts keep the low 8 bits of each shift: FF6A1A becomes 255, 106, 26.
            // The ink is fully opaque.
            g.ink = Rgba{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), 255};
            g.hasInk = true;
        }
    }
    return g;
}

// Makes the same two tests as NamedGlyph, so it is true exactly for names that NamedGlyph would
// draw. Keep the two in step.
bool IsGlyphName(const std::string& name) {
    int lit = 0, count = 0;
    return ParseBars(name, &lit, &count) || Painters().count(name) != 0;
}

// Returns false for an unknown name and leaves the canvas untouched, so the caller can still draw
// something else.
bool NamedGlyph(Canvas& c, const std::string& name, double x, double y, double w, double h, Rgba ink) {
    // The square takes 60 percent of the shorter side, which leaves a margin. A 60 by 40 box gives
    // s = 24 and a stroke of about 2.7; a 20 by 20 box gives s = 12, where 1.33 is raised to 1.5.
    const double s = std::min(w, h) * 0.6;
    Box b{c, x, y, w, h, s, x + w / 2, y + h / 2, std::max(1.5, s / 9), ink};
    int lit = 0, count = 0;
    // Levels are tried before the table, as their names vary and can't be listed as keys.
    if (ParseBars(name, &lit, &count)) {
        Bars(b, lit, count, false);
        return true;
    }
    const auto it = Painters().find(name);
    if (it == Painters().end()) return false;
    it->second(b);
    return true;
}

}  // namespace skin

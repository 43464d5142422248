// Pens at work: MoveToEx, LineTo, Polyline and Rectangle.
#include <cstdlib>

#include "platform/core/handles.h"
#include "platform/gdi/objects.h"

using namespace wce::gdi;

namespace {

// Dashed pens draw 18 pixels and skip 6, counted along the line.
constexpr int kDashOn = 18, kDashPeriod = 24;

struct PenState {
    Target t;
    Pen pen;
};

// A missing pen becomes PS_NULL, so drawing succeeds and shows nothing; false means only that the
// DC has no target.
bool PenOf(const DC& dc, PenState* ps) {
    if (!TargetOf(dc, &ps->t)) return false;
    auto p = GetAs<Pen>(dc.pen, Kind::Pen);
    if (p) ps->pen = *p;
    else ps->pen.style = PS_NULL;
    return true;
}

void Dot(const PenState& ps, int x, int y) {
    // Width 4 at x 10 gives half 1 and columns 9 to 12: an even width puts its extra pixel to the
    // right and below.
    int w = ps.pen.width, half = (w - 1) / 2;
    RECT lr{x - half, y - half, x - half + w, y - half + w};
    FillLogical(ps.t, lr, ps.pen.colour);
}

// Bresenham from (x0, y0) to (x1, y1), the end point excluded as GDI does.
void Line(const PenState& ps, int x0, int y0, int x1, int y1) {
    if (ps.pen.style == PS_NULL) return;
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int stepX = x0 < x1 ? 1 : -1, stepY = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    // From (0, 0) to (4, 2) the dots are (0, 0), (1, 1), (2, 1) and (3, 2). n starts at 0 in each
    // call, so every segment begins with a full dash.
    for (int n = 0; x0 != x1 || y0 != y1; ++n) {
        if (ps.pen.style != PS_DASH || n % kDashPeriod < kDashOn) Dot(ps, x0, y0);
        // Both tests use this one value, so a single step can move x and y together.
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += stepX;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += stepY;
        }
    }
}

}  // namespace

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    if (old) *old = dc->pos;
    dc->pos = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    PenState ps;
    if (!PenOf(*dc, &ps)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Line(ps, dc->pos.x, dc->pos.y, x, y);
    // The position moves even when a null pen drew nothing.
    dc->pos = POINT{x, y};
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* pts, int count) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    if (!pts || count < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    PenState ps;
    if (!PenOf(*dc, &ps)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Each segment starts on the point the one before left out, and the last point stays undrawn.
    // dc->pos is neither read nor moved.
    for (int i = 1; i < count; ++i) Line(ps, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y);
    return TRUE;
}

BOOL Rectangle(HDC hdc, int l, int t, int r, int b) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    PenState ps;
    if (!PenOf(*dc, &ps)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    // Without this, a width of 1 would give a reversed inner rectangle, which FillLogical would
    // put in order and fill.
    if (r - l < 2 || b - t < 2) return TRUE;
    auto brush = GetAs<Brush>(dc->brush, Kind::Brush);
    bool outline = ps.pen.style != PS_NULL;
    // The outline runs along the inside edge of the rectangle; the brush fills what is inside it.
    if (brush && !brush->null) {
        RECT in = outline ? RECT{l + 1, t + 1, r - 1, b - 1} : RECT{l, t, r - 1, b - 1};
        FillLogical(ps.t, in, brush->colour);
    }
    // The four sides run as a closed loop, so each corner left out by one side is drawn by the
    // next.
    if (outline) {
        Line(ps, l, t, r - 1, t);
        Line(ps, r - 1, t, r - 1, b - 1);
        Line(ps, r - 1, b - 1, l, b - 1);
        Line(ps, l, b - 1, l, t);
    }
    return TRUE;
}

// Window composition: copies the visible spans of window surfaces row by row (top window first, so
// each screen pixel is written once); a damaged area the top window covers whole is one block copy.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/windowing/display/compositor_impl.h"

namespace wce::display {

// Builds the 16-bit screen image from window layers listed bottom to top, redrawing only a damaged
// rectangle. The damage is clipped to the screen, then either copied straight from the last layer
// when that alone covers it, or composed from per-row spans, where each pixel goes to the topmost
// layer that shows there and uncovered pixels turn black. Both ways write to one composed buffer,
// which a caller may replace with its own. Composing also grows the dirty area and marks the
// touched rows' runs stale. Buffers start zeroed, that is black, so a screen with nothing to show
// can be left unwritten.
ScreenBuffer NewScreenBuffer() {
    auto* p = static_cast<std::uint16_t*>(std::calloc(kScreenPixels, sizeof(std::uint16_t)));
    if (!p) throw std::bad_alloc();
    return ScreenBuffer(p);
}

// Right and bottom edges are exclusive, so rectangles that merely touch do not meet: 0..10 and
// 10..20 give left 10, right 10, hence false. `out` is then left alone.
bool Intersect(const RECT& a, const RECT& b, RECT* out) {
    const RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) return false;
    *out = r;
    return true;
}

void DirtyArea::Add(const RECT& a) {
    RECT c;
    if (!Intersect(a, kScreenRect, &c)) return;
    // One bounding box is kept, not a list: 0,0..10,10 plus 100,100..110,110 becomes 0,0..110,110,
    // including the clean space between.
    r = any ? RECT{std::min(r.left, c.left), std::min(r.top, c.top), std::max(r.right, c.right),
                   std::max(r.bottom, c.bottom)}
            : c;
    any = true;
}

namespace {

// The window's size when the layer can be shown at all.
bool Usable(const Layer& layer, long* w, long* h) {
    const RECT& wr = layer.screenRect;
    *w = static_cast<long>(wr.right) - wr.left;
    *h = static_cast<long>(wr.bottom) - wr.top;
    // The size limit keeps the later casts to LONG exact, and the stride must hold a full row at
    // two bytes a pixel.
    return layer.pixels && *w > 0 && *h > 0 && *w <= 0x7FFFFFF && *h <= 0x7FFFFFF && layer.strideBytes >= *w * 2;
}

}  // namespace

// Turns the layer's region into spans grouped by damage row, in two passes: count, then place. The
// damage must already be clipped to the screen. False means that nothing of the layer shows there,
// and `lr` is then not to be used.
bool Compositor::Impl::BuildRows(const Layer& layer, const RECT& damage, LayerRows* lr) {
    long w, h;
    if (!Usable(layer, &w, &h)) return false;
    const RECT& wr = layer.screenRect;
    lr->base = reinterpret_cast<const std::uint8_t*>(layer.pixels);
    lr->stride = layer.strideBytes;
    lr->left = wr.left;
    lr->top = wr.top;
    const int rowsN = damage.bottom - damage.top;
    lr->rowStart.assign(rowsN + 1, 0);
    lr->spans.clear();

    // Region rectangles (window coordinates) clipped to the window, moved to the screen and
    // clipped to the damage.
    const RECT whole{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
    // Clipping to the window comes first so that no span reaches past the pixels its surface has.
    auto screenPart = [&](const RECT& r, RECT* out) {
        RECT inWin;
        if (!Intersect(r, whole, &inWin)) return false;
        const RECT s{inWin.left + wr.left, inWin.top + wr.top, inWin.right + wr.left, inWin.bottom + wr.top};
        return Intersect(s, damage, out);
    };
    // An empty region stands for the whole window, not for nothing.
    const RECT* rects = layer.region.empty() ? &whole : layer.region.data();
    const std::size_t n = layer.region.empty() ? 1 : layer.region.size();
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        RECT s;
        if (!screenPart(rects[i], &s)) continue;
        any = true;
        for (int y = s.top; y < s.bottom; ++y) ++lr->rowStart[y - damage.top + 1];
    }
    if (!any) return false;
    // Counts, stored one slot late, become start offsets. With three rows, one rectangle on rows
    // 0-1 and another on row 1, the counts 0,1,2,0 sum to 0,1,3,3: row 1 owns spans 1 and 2, row 2
    // none.
    for (int r = 0; r < rowsN; ++r) lr->rowStart[r + 1] += lr->rowStart[r];
    lr->spans.resize(lr->rowStart[rowsN]);
    // A write position for each row, kept apart so that rowStart stays intact for the readers.
    fill.assign(lr->rowStart.begin(), lr->rowStart.end() - 1);
    for (std::size_t i = 0; i < n; ++i) {
        RECT s;
        if (!screenPart(rects[i], &s)) continue;
        for (int y = s.top; y < s.bottom; ++y) lr->spans[fill[y - damage.top]++] = Span{s.left, s.right};
    }
    return true;
}

// The common case: the top window alone covers the damage (a full-screen program). Copies it and
// returns true; false when the general path is needed.
bool Compositor::Impl::ComposeCovered(const Layer& top, const RECT& d) {
    long w, h;
    if (!Usable(top, &w, &h)) return false;
    const RECT& wr = top.screenRect;
    // The part of the window that shows, in window coordinates (64-bit: no overflow).
    long x0 = 0, y0 = 0, x1 = w, y1 = h;
    // Several rectangles may cover the damage together though none does alone; the span path sorts
    // that out.
    if (top.region.size() > 1) return false;
    if (top.region.size() == 1) {
        const RECT& r = top.region[0];
        x0 = std::max<long>(x0, r.left);
        y0 = std::max<long>(y0, r.top);
        x1 = std::min<long>(x1, r.right);
        y1 = std::min<long>(y1, r.bottom);
    }
    // A window at x 100 and 200 wide covers 100..300, so damage 150..250 passes and 50..250 does
    // not. Passing also ensures that the source offsets below are not negative.
    if (x0 + wr.left > d.left || y0 + wr.top > d.top || x1 + wr.left < d.right || y1 + wr.top < d.bottom)
        return false;

    const auto* base = reinterpret_cast<const std::uint8_t*>(top.pixels);
    const std::size_t rowBytes = static_cast<std::size_t>(d.right - d.left) * 2;
    const std::uint8_t* src = base + static_cast<std::ptrdiff_t>(d.top - wr.top) * top.strideBytes +
                              static_cast<std::ptrdiff_t>(d.left - wr.left) * 2;
    std::uint16_t* dst = composed + static_cast<std::size_t>(d.top) * kScreenWidth + d.left;
    const int rowsN = d.bottom - d.top;
    // One block works only if neither side has a gap between rows: the damage spans the full
    // screen width and the surface has the screen's own row size.
    if (rowBytes == kScreenWidth * 2 && top.strideBytes == kScreenWidth * 2) {
        std::memcpy(dst, src, rowBytes * static_cast<std::size_t>(rowsN));  // whole rows, one block
        return true;
    }
    for (int r = 0; r < rowsN; ++r)
        std::memcpy(dst + static_cast<std::size_t>(r) * kScreenWidth, src + static_cast<std::ptrdiff_t>(r) * top.strideBytes,
                    rowBytes);
    return true;
}

void Compositor::Impl::ComposeSpans(const std::vector<Layer>& layers, const RECT& d) {
    // Layers that show something in the damage, top first.
    std::size_t used = 0;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        // The row tables are kept between calls to reuse their memory. A layer that shows nothing
        // does not advance `used`, so the next layer overwrites its slot.
        if (rows.size() <= used) rows.emplace_back();
        if (BuildRows(*it, d, &rows[used])) ++used;
    }

    for (int y = d.top; y < d.bottom; ++y) {
        std::uint16_t* dst = composed + static_cast<std::size_t>(y) * kScreenWidth;
        const int r = y - d.top;
        if (used > 0) {  // the top window covers the damaged row
            const LayerRows& top = rows[0];
            bool covered = false;
            // One span must cover the row by itself; neighbouring spans that cover it jointly take
            // the general path below.
            for (int si = top.rowStart[r]; si < top.rowStart[r + 1] && !covered; ++si)
                covered = top.spans[si].x0 <= d.left && top.spans[si].x1 >= d.right;
            if (covered) {
                const std::uint16_t* src = reinterpret_cast<const std::uint16_t*>(
                    top.base + static_cast<std::ptrdiff_t>(y - top.top) * top.stride);
                std::memcpy(dst + d.left, src + (d.left - top.left), static_cast<std::size_t>(d.right - d.left) * 2);
                continue;
            }
        }
        open.assign(1, Span{d.left, d.right});  // still uncovered in this row, left to right
        for (std::size_t li = 0; li < used && !open.empty(); ++li) {
            const LayerRows& lr = rows[li];
            const std::uint16_t* src = reinterpret_cast<const std::uint16_t*>(
                lr.base + static_cast<std::ptrdiff_t>(y - lr.top) * lr.stride);
            for (int si = lr.rowStart[r]; si < lr.rowStart[r + 1] && !open.empty(); ++si) {
                const Span s = lr.spans[si];
                next.clear();
                // Copies where the span meets an open piece and keeps what is left on each side.
                // Open 0..800 with span 100..300 copies 200 pixels and leaves 0..100 and 300..800
                // for lower layers, so no pixel is written twice.
                for (const Span& o : open) {
                    const int a = std::max(o.x0, s.x0), b = std::min(o.x1, s.x1);
                    if (a >= b) {
                        next.push_back(o);
                        continue;
                    }
                    std::memcpy(dst + a, src + (a - lr.left), static_cast<std::size_t>(b - a) * 2);
                    if (o.x0 < a) next.push_back(Span{o.x0, a});
                    if (b < o.x1) next.push_back(Span{b, o.x1});
                }
                open.swap(next);
            }
        }
        // The buffer still holds the earlier picture here, so what no layer covers has to be
        // blacked out.
        for (const Span& o : open) std::memset(dst + o.x0, 0, static_cast<std::size_t>(o.x1 - o.x0) * 2);
    }
}

Compositor::Compositor() : impl_(std::make_unique<Impl>()) {}
Compositor::~Compositor() = default;

void Compositor::Compose(const std::vector<Layer>& layers, const RECT& damage) {
    Impl& m = *impl_;
    RECT d;
    if (!Intersect(damage, kScreenRect, &d)) return;
    if (m.blank) {
        // A black screen stays black, untouched (its pages cost nothing), until a layer shows.
        LayerRows probe;
        bool shows = false;
        for (const Layer& l : layers)
            if ((shows = m.BuildRows(l, d, &probe))) break;
        if (!shows) return;
        m.blank = false;
    }
    // With no layers the span path still runs and paints the damage black.
    if (layers.empty() || !m.ComposeCovered(layers.back(), d)) m.ComposeSpans(layers, d);
    m.fullDirty.Add(d);
    std::fill(m.runsStale.begin() + d.top, m.runsStale.begin() + d.bottom, 1);
}

// The buffer must hold a full screen and stay valid afterwards: it becomes the target of later
// composing, not just a copy.
void Compositor::ComposeInto(std::uint16_t* buffer, bool zeroed) {
    Impl& m = *impl_;
    if (!buffer || buffer == m.composed) return;
    // When the screen is blank and the caller's buffer is already zeroed, both hold the same
    // picture and the copy is skipped.
    if (!(zeroed && m.blank)) {
        std::memcpy(buffer, m.composed, kScreenPixels * sizeof(std::uint16_t));
        m.blank = false;
    }
    m.composed = buffer;
    // Released only after the copy, since the old picture may live in this buffer.
    m.ownComposed.reset();
    m.AllRunsStale();
}

// Fetch this again after ComposeInto, which changes the pointer and may free the buffer it named
// before.
const std::uint16_t* Compositor::Composed() const { return impl_->composed; }

}  // namespace wce::display

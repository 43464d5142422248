// Screen composition: copies the visible spans of window surfaces row by row (top window first, so
// each screen pixel is written once), then the overlay plane and the cursor for the shown frame.
#include <algorithm>
#include <cstring>

#include "platform/windowing/display/display.h"

namespace wce::display {
namespace {

struct Span {
    int x0, x1;  // [x0, x1) in screen columns
};

// The spans of one layer inside the damaged rows, as compressed rows: the spans of damaged row r
// are spans[rowStart[r] .. rowStart[r + 1]).
struct LayerRows {
    const std::uint8_t* base = nullptr;  // pixel (0, 0) of the window
    int stride = 0;
    int left = 0, top = 0;               // window origin on the screen
    std::vector<int> rowStart;
    std::vector<Span> spans;
};

bool Intersect(const RECT& a, const RECT& b, RECT* out) {
    const RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) return false;
    *out = r;
    return true;
}

inline std::uint16_t BlendArgb(std::uint16_t dst, std::uint32_t argb) {
    const std::uint32_t a = argb >> 24;
    const std::uint32_t sr = (argb >> 16) & 0xFF, sg = (argb >> 8) & 0xFF, sb = argb & 0xFF;
    if (a == 255) return static_cast<std::uint16_t>(((sr >> 3) << 11) | ((sg >> 2) << 5) | (sb >> 3));
    const std::uint32_t r5 = dst >> 11, g6 = (dst >> 5) & 0x3F, b5 = dst & 0x1F;
    const std::uint32_t dr = (r5 << 3) | (r5 >> 2), dg = (g6 << 2) | (g6 >> 4), db = (b5 << 3) | (b5 >> 2);
    const std::uint32_t r = (sr * a + dr * (255 - a) + 127) / 255;
    const std::uint32_t g = (sg * a + dg * (255 - a) + 127) / 255;
    const std::uint32_t b = (sb * a + db * (255 - a) + 127) / 255;
    return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

}  // namespace

struct Compositor::Impl {
    std::vector<std::uint16_t> composed = std::vector<std::uint16_t>(kScreenPixels, 0);

    bool overlayOn = false;
    RECT overlayDest{};
    std::uint16_t overlayKey = 0;
    std::vector<std::uint16_t> overlayPixels;  // tightly packed
    int overlayW = 0, overlayH = 0;
    const std::uint16_t* overlayView = nullptr;  // a frame shown in place (not copied)
    int overlayStride = 0;                       // pixels from one row to the next

    std::vector<std::uint32_t> cursor;
    int cursorW = 0, cursorH = 0;
    POINT cursorHot{}, cursorPos{};
    bool cursorVisible = false;

    // Scratch reused between compositions.
    std::vector<LayerRows> rows;
    std::vector<Span> open, next;

    // Fills `lr` with the spans of `layer` within `damage` (already on the screen); false when the
    // layer shows nothing there.
    static bool BuildRows(const Layer& layer, const RECT& damage, LayerRows* lr) {
        const RECT& wr = layer.screenRect;
        const long w = static_cast<long>(wr.right) - wr.left, h = static_cast<long>(wr.bottom) - wr.top;
        if (!layer.pixels || w <= 0 || h <= 0 || w > 0x7FFFFFF || h > 0x7FFFFFF ||
            layer.strideBytes < w * 2)
            return false;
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
        auto screenPart = [&](const RECT& r, RECT* out) {
            RECT inWin;
            if (!Intersect(r, whole, &inWin)) return false;
            const RECT s{inWin.left + wr.left, inWin.top + wr.top, inWin.right + wr.left, inWin.bottom + wr.top};
            return Intersect(s, damage, out);
        };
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
        for (int r = 0; r < rowsN; ++r) lr->rowStart[r + 1] += lr->rowStart[r];
        lr->spans.resize(lr->rowStart[rowsN]);
        std::vector<int> fill(lr->rowStart.begin(), lr->rowStart.end() - 1);
        for (std::size_t i = 0; i < n; ++i) {
            RECT s;
            if (!screenPart(rects[i], &s)) continue;
            for (int y = s.top; y < s.bottom; ++y) lr->spans[fill[y - damage.top]++] = Span{s.left, s.right};
        }
        return true;
    }
};

Compositor::Compositor() : impl_(std::make_unique<Impl>()) {}
Compositor::~Compositor() = default;

void Compositor::Compose(const std::vector<Layer>& layers, const RECT& damage) {
    Impl& m = *impl_;
    RECT d;
    if (!Intersect(damage, RECT{0, 0, kScreenWidth, kScreenHeight}, &d)) return;

    // Layers that show something in the damage, top first.
    std::size_t used = 0;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        if (m.rows.size() <= used) m.rows.emplace_back();
        if (Impl::BuildRows(*it, d, &m.rows[used])) ++used;
    }

    for (int y = d.top; y < d.bottom; ++y) {
        std::uint16_t* dst = m.composed.data() + static_cast<std::size_t>(y) * kScreenWidth;
        const int r = y - d.top;
        if (used > 0) {  // common case: the top window covers the damaged row
            const LayerRows& top = m.rows[0];
            bool covered = false;
            for (int si = top.rowStart[r]; si < top.rowStart[r + 1] && !covered; ++si)
                covered = top.spans[si].x0 <= d.left && top.spans[si].x1 >= d.right;
            if (covered) {
                const std::uint16_t* src = reinterpret_cast<const std::uint16_t*>(
                    top.base + static_cast<std::ptrdiff_t>(y - top.top) * top.stride);
                std::memcpy(dst + d.left, src + (d.left - top.left), static_cast<std::size_t>(d.right - d.left) * 2);
                continue;
            }
        }
        m.open.assign(1, Span{d.left, d.right});  // still uncovered in this row, left to right
        for (std::size_t li = 0; li < used && !m.open.empty(); ++li) {
            const LayerRows& lr = m.rows[li];
            const std::uint16_t* src = reinterpret_cast<const std::uint16_t*>(
                lr.base + static_cast<std::ptrdiff_t>(y - lr.top) * lr.stride);
            for (int si = lr.rowStart[r]; si < lr.rowStart[r + 1] && !m.open.empty(); ++si) {
                const Span s = lr.spans[si];
                m.next.clear();
                for (const Span& o : m.open) {
                    const int a = std::max(o.x0, s.x0), b = std::min(o.x1, s.x1);
                    if (a >= b) {
                        m.next.push_back(o);
                        continue;
                    }
                    std::memcpy(dst + a, src + (a - lr.left), static_cast<std::size_t>(b - a) * 2);
                    if (o.x0 < a) m.next.push_back(Span{o.x0, a});
                    if (b < o.x1) m.next.push_back(Span{b, o.x1});
                }
                m.open.swap(m.next);
            }
        }
        for (const Span& o : m.open) std::memset(dst + o.x0, 0, static_cast<std::size_t>(o.x1 - o.x0) * 2);
    }
}

void Compositor::SetOverlay(bool enabled, const RECT& dest, std::uint16_t key) {
    impl_->overlayOn = enabled;
    impl_->overlayDest = dest;
    impl_->overlayKey = key;
}

void Compositor::SetOverlayFrameView(const OverlayFrame& f) {
    Impl& m = *impl_;
    m.overlayPixels.clear();
    m.overlayView = nullptr;
    m.overlayW = m.overlayH = 0;
    if (!f.pixels || f.width <= 0 || f.height <= 0 || f.width > 8192 || f.height > 8192 ||
        f.strideBytes < f.width * 2 || f.strideBytes % 2)
        return;
    m.overlayView = f.pixels;
    m.overlayW = f.width;
    m.overlayH = f.height;
    m.overlayStride = f.strideBytes / 2;
}

void Compositor::SetOverlayFrame(const OverlayFrame& f) {
    Impl& m = *impl_;
    m.overlayView = nullptr;
    if (!f.pixels || f.width <= 0 || f.height <= 0 || f.width > 8192 || f.height > 8192 ||
        f.strideBytes < f.width * 2) {
        m.overlayPixels.clear();
        m.overlayW = m.overlayH = 0;
        return;
    }
    m.overlayW = f.width;
    m.overlayH = f.height;
    m.overlayStride = f.width;
    m.overlayPixels.resize(static_cast<std::size_t>(f.width) * f.height);
    const auto* src = reinterpret_cast<const std::uint8_t*>(f.pixels);
    for (int y = 0; y < f.height; ++y)
        std::memcpy(m.overlayPixels.data() + static_cast<std::size_t>(y) * f.width,
                    src + static_cast<std::ptrdiff_t>(y) * f.strideBytes, static_cast<std::size_t>(f.width) * 2);
}

void Compositor::SetCursor(const std::vector<std::uint32_t>* argb, int w, int h, POINT hotSpot, POINT pos,
                           bool visible) {
    Impl& m = *impl_;
    if (argb && w > 0 && h > 0 && w <= 256 && h <= 256 &&
        argb->size() >= static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) {
        m.cursor.assign(argb->begin(), argb->begin() + static_cast<std::ptrdiff_t>(w) * h);
        m.cursorW = w;
        m.cursorH = h;
    } else {
        m.cursor.clear();
        m.cursorW = m.cursorH = 0;
    }
    m.cursorHot = hotSpot;
    m.cursorPos = pos;
    m.cursorVisible = visible;
}

void Compositor::MoveCursor(POINT pos) { impl_->cursorPos = pos; }

const std::uint16_t* Compositor::Composed() const { return impl_->composed.data(); }

void Compositor::FinalFrame(std::uint16_t* out) const {
    const Impl& m = *impl_;
    std::memcpy(out, m.composed.data(), kScreenPixels * sizeof(std::uint16_t));

    RECT vis;
    if (m.overlayOn && Intersect(m.overlayDest, RECT{0, 0, kScreenWidth, kScreenHeight}, &vis)) {
        const RECT& dest = m.overlayDest;
        const long long dw = static_cast<long long>(dest.right) - dest.left;
        const long long dh = static_cast<long long>(dest.bottom) - dest.top;
        const std::uint16_t* base = m.overlayView ? m.overlayView : m.overlayPixels.data();
        const bool haveFrame = m.overlayView || !m.overlayPixels.empty();
        // Nearest neighbour: the source column of each screen column inside dest.
        std::vector<int> colOf(static_cast<std::size_t>(vis.right - vis.left), 0);
        if (haveFrame)
            for (int x = vis.left; x < vis.right; ++x)
                colOf[x - vis.left] = static_cast<int>((x - static_cast<long long>(dest.left)) * m.overlayW / dw);
        for (int y = vis.top; y < vis.bottom; ++y) {
            const std::uint16_t* c = m.composed.data() + static_cast<std::size_t>(y) * kScreenWidth;
            std::uint16_t* o = out + static_cast<std::size_t>(y) * kScreenWidth;
            const std::uint16_t* srow =
                haveFrame ? base + static_cast<std::size_t>((y - static_cast<long long>(dest.top)) * m.overlayH / dh) *
                                       m.overlayStride
                          : nullptr;
            for (int x = vis.left; x < vis.right; ++x)
                if (c[x] == m.overlayKey) o[x] = srow ? srow[colOf[x - vis.left]] : 0;
        }
    }

    if (m.cursorVisible && !m.cursor.empty()) {
        const long ox = static_cast<long>(m.cursorPos.x) - m.cursorHot.x;
        const long oy = static_cast<long>(m.cursorPos.y) - m.cursorHot.y;
        for (int cy = 0; cy < m.cursorH; ++cy) {
            const long y = oy + cy;
            if (y < 0 || y >= kScreenHeight) continue;
            for (int cx = 0; cx < m.cursorW; ++cx) {
                const long x = ox + cx;
                if (x < 0 || x >= kScreenWidth) continue;
                const std::uint32_t p = m.cursor[static_cast<std::size_t>(cy) * m.cursorW + cx];
                if ((p >> 24) == 0) continue;
                std::uint16_t& d = out[static_cast<std::size_t>(y) * kScreenWidth + x];
                d = BlendArgb(d, p);
            }
        }
    }
}

}  // namespace wce::display

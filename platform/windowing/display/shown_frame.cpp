// What the screen shows: the composed windows with the overlay plane behind the colour key and the
// cursor on top, kept in its own buffer and redone only where something changed. A new overlay
// frame rewrites only the key pixels, along the key's runs cached per row.
#include <algorithm>
#include <cstring>

#include "platform/windowing/display/compositor_impl.h"

namespace wce::display {
namespace {

// Lays one ARGB colour over an RGB565 pixel, with the colour channels not yet multiplied by alpha.
// The screen's 5- and 6-bit channels are widened to 8 bits by repeating their top bits, so 31
// becomes 255 and full white stays white; adding 127 rounds the division. White at alpha 128 over
// black gives 128 per channel, stored as 0x8410.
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

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// Gives the part of the cursor that lies on the screen, and leaves `out` untouched when it returns
// false. A 32x32 cursor at (5, 5) with its hot spot at (8, 0) starts at x = -3, so the result runs
// from 0 to 29 across and from 5 to 37 down.
bool Compositor::Impl::CursorRect(RECT* out) const {
    if (!cursorVisible || cursor.empty()) return false;
    const long ox = static_cast<long>(cursorPos.x) - cursorHot.x, oy = static_cast<long>(cursorPos.y) - cursorHot.y;
    if (ox >= kScreenWidth || oy >= kScreenHeight || ox + cursorW <= 0 || oy + cursorH <= 0) return false;
    const RECT r{static_cast<LONG>(std::max<long>(ox, 0)), static_cast<LONG>(std::max<long>(oy, 0)),
                 static_cast<LONG>(std::min<long>(ox + cursorW, kScreenWidth)),
                 static_cast<LONG>(std::min<long>(oy + cursorH, kScreenHeight))};
    *out = r;
    return true;
}

// Decides in UpdateShown whether the separate buffer is needed at all. A cursor wholly off the
// screen does not count.
bool Compositor::Impl::ShowsExtra() const {
    RECT c;
    return overlayShown || CursorRect(&c);
}

void Compositor::Impl::AllRunsStale() { std::fill(runsStale.begin(), runsStale.end(), 1); }

// Finds the key pixels of row `y` as half-open spans in screen columns, rescanning only if the row
// was marked stale. The result depends on the composed pixels, the key and the sides of
// overlayVis, so a change to one of these must mark the rows it touches. With K for the key, a
// visible row of K K a K a a gives {0, 2} and {3, 4}.
const std::vector<Span>& Compositor::Impl::RunsOf(int y) {
    std::vector<Span>& runs = keyRuns[y];
    if (!runsStale[y]) return runs;
    runsStale[y] = 0;
    runs.clear();
    const std::uint16_t* c = composed + static_cast<std::size_t>(y) * kScreenWidth;
    const std::uint16_t key = overlayKey;
    for (int x = overlayVis.left; x < overlayVis.right;) {
        while (x < overlayVis.right && c[x] != key) ++x;
        const int start = x;
        while (x < overlayVis.right && c[x] == key) ++x;
        // The last pass can reach the right edge without meeting the key, which would otherwise
        // leave an empty span.
        if (x > start) runs.push_back(Span{start, x});
    }
    return runs;
}

// Writes the overlay frame into the key pixels of `r` (inside overlayVis), scaled into the
// destination by nearest neighbour; black without a frame.
void Compositor::Impl::OverlayRows(const RECT& r) {
    // At most one source is set: each of the two frame setters drops the other's.
    const std::uint16_t* base = overlayView ? overlayView : overlayPixels.data();
    const bool haveFrame = overlayView || !overlayPixels.empty();
    // Scaling uses the whole destination, not its visible part, so a picture hanging off the
    // screen is cropped rather than squeezed.
    const long long dw = static_cast<long long>(overlayDest.right) - overlayDest.left;
    const long long dh = static_cast<long long>(overlayDest.bottom) - overlayDest.top;
    const bool sameWidth = haveFrame && dw == overlayW;
    // The column map depends only on the source width and the destination, so successive frames of
    // one size reuse it. For a 400-wide frame shown 800 wide from x = 0, screen column 101 reads
    // source column 50.
    if (haveFrame && !sameWidth && (colSrcW != overlayW || !SameRect(colDest, overlayDest))) {
        colOf.resize(static_cast<std::size_t>(overlayVis.right - overlayVis.left));
        for (int x = overlayVis.left; x < overlayVis.right; ++x)
            colOf[x - overlayVis.left] = static_cast<int>((x - static_cast<long long>(overlayDest.left)) * overlayW / dw);
        scaler.Prepare(colOf, overlayW);
        colSrcW = overlayW;
        colDest = overlayDest;
    }
    // Copies of the frame's pixels as they are, gathered while each continues the last in both the
    // screen and the frame (a full-width frame at the screen's width is then one copy).
    std::uint16_t* pendingOut = nullptr;
    const std::uint16_t* pendingSrc = nullptr;
    std::size_t pendingN = 0;
    // Holding a copy back is harmless because it happens only when sameWidth is set, and then no
    // later row reads the one above.
    auto copy = [&](std::uint16_t* to, const std::uint16_t* from, std::size_t n) {
        if (pendingN && to == pendingOut + pendingN && from == pendingSrc + pendingN) {
            pendingN += n;
            return;
        }
        if (pendingN) std::memcpy(pendingOut, pendingSrc, pendingN * 2);
        pendingOut = to;
        pendingSrc = from;
        pendingN = n;
    };
    std::uint16_t* above = nullptr;  // the row just written, when it holds the same source row and runs
    const std::vector<Span>* aboveRuns = nullptr;
    long long aboveSrcRow = -1;
    // The source row of screen row y is (y - dest.top) * H / dh, stepped without dividing per row.
    const long long first = (r.top - static_cast<long long>(overlayDest.top)) * overlayH;
    long long sy = first / dh, rem = first % dh;
    // For 3 source rows on 4 screen rows the steps are 0 and 3, and the rows read are 0, 0, 1, 2.
    const long long stepRows = overlayH / dh, stepRem = overlayH % dh;
    for (int y = r.top; y < r.bottom; ++y, sy += stepRows, rem += stepRem) {
        // Both `rem` and `stepRem` stay below `dh` before they are added, so one subtraction is
        // enough.
        if (rem >= dh) {
            rem -= dh;
            ++sy;
        }
        const std::vector<Span>& runs = RunsOf(y);
        std::uint16_t* out = shown.get() + static_cast<std::size_t>(y) * kScreenWidth;
        if (runs.empty()) {
            above = nullptr;
            continue;
        }
        // The runs must match too: outside its own runs the row above holds window pixels, not
        // picture.
        const bool repeat = above && !sameWidth && sy == aboveSrcRow && *aboveRuns == runs;
        const std::uint16_t* srow = haveFrame ? base + static_cast<std::size_t>(sy) * overlayStride : nullptr;
        for (const Span& run : runs) {
            // Runs span the full visible width of the overlay, while `r` may be narrower.
            const int a = std::max<int>(run.x0, r.left), b = std::min<int>(run.x1, r.right);
            if (a >= b) continue;
            const std::size_t n = static_cast<std::size_t>(b - a);
            if (!haveFrame) {
                std::memset(out + a, 0, n * 2);
            } else if (repeat) {
                std::memcpy(out + a, above + a, n * 2);  // upscaled: the same source row again
            } else if (sameWidth) {
                copy(out + a, srow + (a - overlayDest.left), n);
            } else {
                // The column map counts from overlayVis.left, so the output pointer and both
                // bounds are shifted to match.
                scaler.Scale(srow, out + overlayVis.left, a - overlayVis.left, b - overlayVis.left);
            }
        }
        above = out;
        aboveRuns = &runs;
        aboveSrcRow = sy;
    }
    // The last gathered copy is still waiting when the loop ends.
    if (pendingN) std::memcpy(pendingOut, pendingSrc, pendingN * 2);
}

// Blends in place, so the pixels under the cursor must have just been restored; blending twice
// would make half-transparent parts darker or denser.
void Compositor::Impl::BlendCursor(const RECT& r) {
    RECT c;
    if (!CursorRect(&c) || !Intersect(c, r, &c)) return;
    // The unclipped origin is needed again to pick the right cursor pixel when the left or top is
    // cut off.
    const long ox = static_cast<long>(cursorPos.x) - cursorHot.x, oy = static_cast<long>(cursorPos.y) - cursorHot.y;
    for (int y = c.top; y < c.bottom; ++y) {
        const std::uint32_t* src = cursor.data() + static_cast<std::size_t>(y - oy) * cursorW;
        std::uint16_t* out = shown.get() + static_cast<std::size_t>(y) * kScreenWidth;
        for (int x = c.left; x < c.right; ++x) {
            const std::uint32_t p = src[x - ox];
            if (p >> 24) out[x] = BlendArgb(out[x], p);
        }
    }
}

// Redoes `r` whole: the windows, the overlay behind the key, the cursor.
void Compositor::Impl::RenderAll(const RECT& r) {
    // Rows are addressed without clipping, so `r` must lie on the screen.
    for (int y = r.top; y < r.bottom; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * kScreenWidth + r.left;
        std::memcpy(shown.get() + at, composed + at, static_cast<std::size_t>(r.right - r.left) * 2);
    }
    RECT o;
    // The runs are read from `composed`, so overwriting key pixels in `shown` does not lose them
    // for the next frame.
    if (overlayShown && Intersect(r, overlayVis, &o)) OverlayRows(o);
    BlendCursor(r);
}

// Brings the screen image up to date and returns either `composed` itself or the separate buffer.
// Dirty areas are also added to `changed`, which gathers them until Final hands them out.
const std::uint16_t* Compositor::Impl::UpdateShown() {
    const bool extra = ShowsExtra();
    if (fullDirty.any) changed.Add(fullDirty.r);
    if (frameDirty.any) changed.Add(frameDirty.r);
    if (!extra) {  // the screen shows the windows alone
        fullDirty.Clear();
        frameDirty.Clear();
        // The buffer is not kept up while the windows are shown alone, so it must be redone whole
        // when the overlay or cursor returns.
        shownValid = false;
        return composed;
    }
    if (!shown) shown = NewScreenBuffer();
    if (!shownValid) {
        RenderAll(kScreenRect);
        shownValid = true;
    } else {
        if (fullDirty.any) RenderAll(fullDirty.r);
        RECT o;
        if (frameDirty.any && overlayShown && Intersect(frameDirty.r, overlayVis, &o)) {
            OverlayRows(o);
            // The new frame went under the cursor too: redo the cursor's pixels there whole.
            RECT c;
            if (CursorRect(&c) && Intersect(c, o, &c)) RenderAll(c);
        }
    }
    fullDirty.Clear();
    frameDirty.Clear();
    return shown.get();
}

void Compositor::SetOverlay(bool enabled, const RECT& dest, std::uint16_t key) {
    Impl& m = *impl_;
    // Repeating the same settings keeps the cached runs and causes no redraw.
    if (enabled == m.overlayOn && SameRect(dest, m.overlayDest) && key == m.overlayKey) return;
    // The old area is marked before overlayVis is overwritten, so the windows come back where the
    // overlay was; the new area is marked below.
    if (m.overlayShown) m.fullDirty.Add(m.overlayVis);
    m.overlayOn = enabled;
    m.overlayDest = dest;
    m.overlayKey = key;
    m.overlayShown = enabled && Intersect(dest, kScreenRect, &m.overlayVis);
    if (m.overlayShown) m.fullDirty.Add(m.overlayVis);
    m.AllRunsStale();
}

// Keeps the caller's pointer instead of copying, so the pixels must stay alive until another frame
// is set. A refused frame leaves none, and the key area turns black.
void Compositor::SetOverlayFrameView(const OverlayFrame& f) {
    Impl& m = *impl_;
    m.overlayPixels.clear();
    m.overlayView = nullptr;
    m.overlayW = m.overlayH = 0;
    if (m.overlayShown) m.frameDirty.Add(m.overlayVis);
    // The stride is stored in pixels, so an odd byte count cannot be used here.
    if (!f.pixels || f.width <= 0 || f.height <= 0 || f.width > 8192 || f.height > 8192 ||
        f.strideBytes < f.width * 2 || f.strideBytes % 2)
        return;
    m.overlayView = f.pixels;
    m.overlayW = f.width;
    m.overlayH = f.height;
    m.overlayStride = f.strideBytes / 2;
}

// Copies the frame with its row padding removed, so the caller may reuse its memory on return. A
// 3-pixel-wide frame with an 8-byte stride is stored with a stride of 3 pixels.
void Compositor::SetOverlayFrame(const OverlayFrame& f) {
    Impl& m = *impl_;
    m.overlayView = nullptr;
    if (m.overlayShown) m.frameDirty.Add(m.overlayVis);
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
    RECT r;
    // The old place is marked before the state changes and the new one after, so the old image is
    // wiped and the new one drawn.
    if (m.CursorRect(&r)) m.fullDirty.Add(r);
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
    if (m.CursorRect(&r)) m.fullDirty.Add(r);
}

void Compositor::MoveCursor(POINT pos) {
    Impl& m = *impl_;
    RECT r;
    if (m.CursorRect(&r)) m.fullDirty.Add(r);
    m.cursorPos = pos;
    if (m.CursorRect(&r)) m.fullDirty.Add(r);
}

// The returned pointer can switch between the two buffers from one call to the next, so use the
// latest. Passing `changed` takes the gathered area and resets it; without it the area keeps
// growing for a later call.
const std::uint16_t* Compositor::Final(RECT* changed) {
    Impl& m = *impl_;
    const std::uint16_t* frame = m.UpdateShown();
    if (changed) {
        *changed = m.changed.any ? m.changed.r : RECT{0, 0, 0, 0};
        m.changed.Clear();
    }
    return frame;
}

// `out` must have room for kScreenPixels pixels, as the whole screen is copied.
void Compositor::FinalFrame(std::uint16_t* out) {
    std::memcpy(out, Final(), kScreenPixels * sizeof(std::uint16_t));
}

}  // namespace wce::display

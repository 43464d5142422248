// The compositor's inside, shared by window composition (compositor.cpp) and the shown frame with
// the overlay plane and the cursor (shown_frame.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/windowing/display/display.h"
#include "platform/windowing/display/row_scaler.h"
#include "platform/windowing/display/screen_buffer.h"

namespace wce::display {

struct Span {
    int x0, x1;  // [x0, x1) in screen columns
    bool operator==(const Span&) const = default;
};

// The spans of one layer inside the damaged rows, as compressed rows: the spans of damaged row r
// are spans[rowStart[r] .. rowStart[r + 1]).
struct LayerRows {
    const std::uint8_t* base = nullptr;  // pixel (0, 0) of the window
    int stride = 0;
    int left = 0, top = 0;  // window origin on the screen
    std::vector<int> rowStart;
    std::vector<Span> spans;
};

constexpr RECT kScreenRect{0, 0, kScreenWidth, kScreenHeight};

bool Intersect(const RECT& a, const RECT& b, RECT* out);

// The bounding rectangle of the areas added since the last Clear.
struct DirtyArea {
    RECT r{};
    bool any = false;
    void Add(const RECT& a);
    void Clear() { any = false; }
};

struct Compositor::Impl {
    ScreenBuffer ownComposed = NewScreenBuffer();
    std::uint16_t* composed = ownComposed.get();  // ownComposed, or the buffer given to ComposeInto
    bool blank = true;  // nothing was composed yet: `composed` is all zeros, untouched

    // What the screen shows while the overlay or the cursor is on; otherwise the screen shows
    // `composed` and this buffer is left stale.
    ScreenBuffer shown;
    bool shownValid = false;
    DirtyArea fullDirty;   // windows, overlay geometry or cursor changed: redo everything there
    DirtyArea frameDirty;  // a new overlay frame: only the key pixels change there
    DirtyArea changed;     // what changed on the screen since Final last reported it

    bool overlayOn = false;
    RECT overlayDest{};
    std::uint16_t overlayKey = 0;
    RECT overlayVis{};  // overlayDest on the screen (valid when overlayShown)
    bool overlayShown = false;
    std::vector<std::uint16_t> overlayPixels;  // tightly packed
    int overlayW = 0, overlayH = 0;
    const std::uint16_t* overlayView = nullptr;  // a frame shown in place (not copied)
    int overlayStride = 0;                       // pixels from one row to the next

    // Where the key shows in each screen row, inside overlayVis; a row is rescanned after its
    // windows were recomposed or the overlay's geometry or key changed.
    std::vector<std::vector<Span>> keyRuns = std::vector<std::vector<Span>>(kScreenHeight);
    std::vector<std::uint8_t> runsStale = std::vector<std::uint8_t>(kScreenHeight, 1);

    // Nearest-neighbour source column of each column of overlayVis, for the geometry below.
    std::vector<int> colOf;
    RowScaler scaler;
    RECT colDest{};
    int colSrcW = -1;

    std::vector<std::uint32_t> cursor;
    int cursorW = 0, cursorH = 0;
    POINT cursorHot{}, cursorPos{};
    bool cursorVisible = false;

    // Scratch reused between compositions.
    std::vector<LayerRows> rows;
    std::vector<Span> open, next;
    std::vector<int> fill;

    // compositor.cpp
    bool BuildRows(const Layer& layer, const RECT& damage, LayerRows* lr);
    bool ComposeCovered(const Layer& top, const RECT& d);
    void ComposeSpans(const std::vector<Layer>& layers, const RECT& d);

    // shown_frame.cpp
    bool ShowsExtra() const;  // the overlay or the cursor is on the screen
    bool CursorRect(RECT* out) const;
    void AllRunsStale();
    const std::vector<Span>& RunsOf(int y);
    void OverlayRows(const RECT& r);
    void BlendCursor(const RECT& r);
    void RenderAll(const RECT& r);
    const std::uint16_t* UpdateShown();
};

}  // namespace wce::display

// GDI object table, stock objects, bitmaps, pens and brushes, SelectObject, DeleteObject, GetObject.
#include "platform/gdi/objects.h"

#include <cstring>
#include <limits>

#include "platform/core/handles.h"

namespace wce::gdi {
namespace {

// Handle value: 0x40000000 | generation (14 bits) << 16 | slot (16 bits); never 0, fits in 32 bits.
constexpr std::uint32_t kTag = 0x40000000u;
// The slot index must fit the low 16 bits of a handle, so 0xFFFF is the last index; a larger one
// would spill into the generation bits.
constexpr std::size_t kMaxSlots = 0x10000;

// An empty obj marks a free slot. The generation outlives the object, so the next Add can move on
// from it and handles to the former occupant stop matching.
struct Entry {
    std::shared_ptr<Object> obj;
    std::uint16_t gen = 0;
};
// The lock covers both vectors. free holds the indexes of emptied slots, so slots never shrinks
// and an index stays meaningful once handed out.
struct Table {
    std::mutex lock;
    std::vector<Entry> slots;
    std::vector<std::uint32_t> free;
};
Table& T() {
    static Table* t = new Table;  // never destroyed: handles may be used during exit
    return *t;
}

// Checks only the shape of a handle and splits it; whether the slot is live is for the caller to
// test under the table lock. 0x40010005 gives slot 5, generation 1. Null fails the tag test, and a
// value wider than 32 bits is refused before it could be cut down to a plausible one.
bool Decode(const void* h, std::uint32_t* slot, std::uint16_t* gen) {
    auto v = reinterpret_cast<std::uintptr_t>(h);
    if (v > 0xFFFFFFFFu || (v & 0xC0000000u) != kTag) return false;
    *slot = v & 0xFFFF;
    *gen = static_cast<std::uint16_t>((v >> 16) & 0x3FFF);
    return true;
}

}  // namespace

HGDIOBJ Add(std::shared_ptr<Object> obj) {
    Table& t = T();
    std::lock_guard<std::mutex> g(t.lock);
    std::uint32_t slot;
    // The slot freed last is reused first, and the table grows only when none is free.
    if (!t.free.empty()) {
        slot = t.free.back();
        t.free.pop_back();
    } else {
        if (t.slots.size() >= kMaxSlots) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        slot = static_cast<std::uint32_t>(t.slots.size());
        t.slots.emplace_back();
    }
    Entry& e = t.slots[slot];
    // Steps the 14-bit generation and skips 0, so a fresh slot (gen 0) first yields 1, and 0x3FFF
    // wraps to 1. Slot 0 therefore starts with handle 0x40010000. A slot must be reused 16383
    // times before one of its old handle values comes round again.
    e.gen = static_cast<std::uint16_t>(((e.gen + 1) & 0x3FFF) ? (e.gen + 1) & 0x3FFF : 1);
    e.obj = std::move(obj);
    return reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(kTag | std::uint32_t(e.gen) << 16 | slot));
}

// Returns a shared reference copied under the lock, so the object stays alive for the caller even
// if another thread removes its handle meanwhile. The lock does not cover the object's own fields
// once this returns.
std::shared_ptr<Object> Get(const void* h) {
    std::uint32_t slot;
    std::uint16_t gen;
    if (Decode(h, &slot, &gen)) {
        Table& t = T();
        std::lock_guard<std::mutex> g(t.lock);
        // All three tests are needed: the index may lie past the table, the slot may hold a newer
        // object, and a removed object leaves its generation behind, so only the empty obj shows
        // that its handle is dead.
        if (slot < t.slots.size() && t.slots[slot].gen == gen && t.slots[slot].obj) return t.slots[slot].obj;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

// Drops the table's reference without looking at kind, stock flag or selection; DeleteObject and
// DeleteDC make those checks first. Unlike Get, it leaves the last error alone on failure.
bool Remove(const void* h) {
    std::uint32_t slot;
    std::uint16_t gen;
    if (!Decode(h, &slot, &gen)) return false;
    // Declared before the lock guard so that it is destroyed after it: if this is the last
    // reference, the object's destructor runs with the table unlocked.
    std::shared_ptr<Object> old;
    Table& t = T();
    std::lock_guard<std::mutex> g(t.lock);
    if (slot >= t.slots.size() || t.slots[slot].gen != gen || !t.slots[slot].obj) return false;
    old = std::move(t.slots[slot].obj);
    t.free.push_back(slot);
    return true;
}

std::shared_ptr<DC> GetDC(HDC hdc) { return GetAs<DC>(hdc, Kind::DC); }

// ---- stock objects ----
namespace {
// The flag makes DeleteObject report success without removing the object, so stock handles stay
// valid for the life of the process. It also exempts a bitmap from the one-DC rule in
// SelectObject.
HGDIOBJ MakeStock(std::shared_ptr<Object> o) {
    o->stock = true;
    return Add(std::move(o));
}
HGDIOBJ StockBrush(bool null, COLORREF c) {
    auto b = std::make_shared<Brush>();
    b->null = null;
    b->colour = c;
    return MakeStock(b);
}
HGDIOBJ StockPen(int style, COLORREF c) {
    auto p = std::make_shared<Pen>();
    p->style = style;
    p->colour = c;
    return MakeStock(p);
}
// obj is indexed by the GetStockObject constants. Indexes the constructor doesn't fill stay null,
// and GetStockObject reports those as invalid parameters.
struct Stock {
    HGDIOBJ obj[18]{};
    HGDIOBJ defaultBitmap = nullptr;
    std::uint16_t defaultPixel = 0;
    Stock() {
        obj[WHITE_BRUSH] = StockBrush(false, 0xFFFFFF);
        obj[LTGRAY_BRUSH] = StockBrush(false, 0xC0C0C0);
        obj[GRAY_BRUSH] = StockBrush(false, 0x808080);
        obj[DKGRAY_BRUSH] = StockBrush(false, 0x404040);
        obj[BLACK_BRUSH] = StockBrush(false, 0);
        obj[NULL_BRUSH] = StockBrush(true, 0);
        obj[WHITE_PEN] = StockPen(PS_SOLID, 0xFFFFFF);
        obj[BLACK_PEN] = StockPen(PS_SOLID, 0);
        obj[NULL_PEN] = StockPen(PS_NULL, 0);
        auto f = std::make_shared<Font>();
        // A negative lfHeight asks for a character height of 12 units rather than a cell height.
        f->lf.lfHeight = -12;
        f->lf.lfWeight = FW_NORMAL;
        f->lf.lfCharSet = HANGUL_CHARSET;
        obj[SYSTEM_FONT] = MakeStock(f);
        // Both indexes share one handle, so a program comparing the two fonts finds them equal.
        obj[DEFAULT_GUI_FONT] = obj[SYSTEM_FONT];
        // A memory DC starts with a 1 x 1 bitmap selected, as on the device.
        auto b = std::make_shared<Bitmap>();
        b->surf = Surface{reinterpret_cast<std::uint8_t*>(&defaultPixel), 1, 1, 4, Format::Rgb565};
        // One 16-bit pixel needs 2 bytes, but rows are padded to 4. top is then moved from
        // defaultPixel to this buffer, so that surf.top and bits name the same memory.
        b->owned.resize(4);
        b->surf.top = b->owned.data();
        b->bits = b->owned.data();
        b->widthBytes = 4;
        defaultBitmap = MakeStock(b);
    }
};
// Built on first use; C++ makes that initialisation thread-safe. The constructor goes through Add,
// so S must not be called with the table lock held, nor from inside the constructor itself.
Stock& S() {
    static Stock* s = new Stock;
    return *s;
}
}  // namespace

HGDIOBJ DefaultBitmap() { return S().defaultBitmap; }

}  // namespace wce::gdi

using namespace wce::gdi;

HGDIOBJ GetStockObject(int which) {
    // The range is tested before S() is called, so a bad index neither reads outside the array nor
    // builds the stock objects.
    if (which < 0 || which >= 18 || !S().obj[which]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return S().obj[which];
}

// ---- bitmaps ----
namespace {

HBITMAP AddBitmap(std::shared_ptr<Bitmap> b) { return static_cast<HBITMAP>(Add(std::move(b))); }

// Allocates a top-down bitmap of the format; false on a size that cannot be held.
bool AllocBitmap(Bitmap& b, int w, int h, Format f, bool bottomUp) {
    // The limit keeps the arithmetic below in range: at 32 bits a pixel, 32767 pixels are 131068
    // bytes a row, and 32767 such rows still come to less than 4 GB.
    if (w <= 0 || h <= 0 || w > 32767 || h > 32767) return false;
    // Rounds each row up to a multiple of 4 bytes. Three 24-bit pixels are 72 bits: (72 + 31) / 32
    // = 3 DWORDs, so 12 bytes, 3 of them padding.
    int rowBytes = ((BitsOf(f) * w + 31) / 32) * 4;
    std::size_t size = static_cast<std::size_t>(rowBytes) * h;
    try {
        // Fills the pixels with zero. An allocation failure is turned into false here, so no
        // exception leaves through the API functions.
        b.owned.assign(size, 0);
    } catch (...) {
        return false;
    }
    b.bits = b.owned.data();
    b.widthBytes = rowBytes;
    b.surf.width = w;
    b.surf.height = h;
    b.surf.format = f;
    if (bottomUp) {
        // The picture's top row is the last one in memory, and the negative stride walks back from
        // it. With 3 rows of 12 bytes, top is bits + 24 and the bottom row is at bits itself. bits
        // keeps pointing at the lowest address, which is what the program is given.
        b.surf.top = b.bits + static_cast<std::size_t>(rowBytes) * (h - 1);
        b.surf.stride = -rowBytes;
    } else {
        b.surf.top = b.bits;
        b.surf.stride = rowBytes;
    }
    b.topDown = !bottomUp;
    return true;
}

}  // namespace

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    // Cleared before any check, so each failure path leaves the caller with a null pointer.
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // The sign of biHeight gives the row order, so negative heights are accepted. The smallest
    // LONG is refused because it has no positive counterpart, and the negation further down would
    // overflow.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1 ||
        h.biHeight == std::numeric_limits<LONG>::min()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD masks[3] = {0, 0, 0};
    Format f;
    if (h.biCompression == BI_BITFIELDS) {
        std::memcpy(masks, reinterpret_cast<const std::uint8_t*>(info) + h.biSize, sizeof masks);
        // Only masks that match an existing surface format are taken: 5-6-5 and 5-5-5 at 16 bits,
        // 8-8-8 at 32 bits. Others fail, since no conversion takes place here.
        if (h.biBitCount == 16 && masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) {
            f = Format::Rgb565;
        } else if (h.biBitCount == 16 && masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F) {
            f = Format::Rgb555;
        } else if (h.biBitCount == 32 && masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF) {
            f = Format::Bgra32;
        } else {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    } else if (h.biCompression == BI_RGB) {
        switch (h.biBitCount) {
            // Plain 16-bit BI_RGB means 5-5-5. Its masks are filled in so that GetObjectW can
            // report them; for 24 and 32 bits they stay zero.
            case 16: f = Format::Rgb555; masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x1F; break;
            case 24: f = Format::Bgr24; break;
            case 32: f = Format::Bgra32; break;
            default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
        }
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto b = std::make_shared<Bitmap>();
    // A positive height means bottom-up and a negative one top-down: -240 makes 240 rows with the
    // top row first.
    if (!AllocBitmap(*b, h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, f, h.biHeight > 0)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    b->dib = true;
    // Kept for GetObjectW. Only the basic header is stored even if the caller passed a longer one,
    // so biSize is reset to match, and biSizeImage is set to the real buffer size whatever the
    // caller gave.
    b->header = h;
    b->header.biSize = sizeof(BITMAPINFOHEADER);
    b->header.biSizeImage = static_cast<DWORD>(b->owned.size());
    std::memcpy(b->masks, masks, sizeof masks);
    // Taken before b is moved away. Moving the shared pointer doesn't move the pixels, so the
    // address stays right. It is handed out only if Add succeeded, as otherwise the bitmap is
    // already gone.
    void* p = b->bits;
    HBITMAP hb = AddBitmap(std::move(b));
    if (hb && bits) *bits = p;
    return hb;
}

namespace wce::gdi {
Surface ScreenGeometry();
}  // namespace wce::gdi

// Picks the pixel format for CreateCompatibleBitmap. A new memory DC still holds the 1 x 1 default
// bitmap, whose format says nothing about the device, so the screen's format is used then, as it
// is for a null DC or one without a usable target.
static Format CompatibleFormat(HDC hdc) {
    if (hdc) {
        if (auto dc = GetDC(hdc)) {
            Target t;
            if (TargetOf(*dc, &t) && !(dc->memory && dc->bitmap == DefaultBitmap())) return t.surf.format;
        }
    }
    return ScreenGeometry().format;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
    // A null DC stands for the screen, but a non-null one that doesn't resolve is an error and
    // must not fall through to the screen format.
    if (hdc && !GetDC(hdc)) return nullptr;
    auto b = std::make_shared<Bitmap>();
    if (!AllocBitmap(*b, width, height, CompatibleFormat(hdc), false)) {
        SetLastError(width <= 0 || height <= 0 ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return AddBitmap(std::move(b));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
    Format f;
    switch (bpp) {
        // 16 bits means 5-6-5 here, whereas a 16-bit BI_RGB DIB section is 5-5-5.
        case 16: f = Format::Rgb565; break;
        case 24: f = Format::Bgr24; break;
        case 32: f = Format::Bgra32; break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
    auto b = std::make_shared<Bitmap>();
    if (planes != 1 || !AllocBitmap(*b, width, height, f, false)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Rows of CreateBitmap data are WORD aligned.
    if (bits) {
        // Source rows are padded to 2 bytes and the bitmap's to 4, so they are copied one by one.
        // Three 24-bit pixels take 10 bytes in the source and 12 in the bitmap; the source row is
        // never the longer one.
        std::size_t src = ((bpp * width + 15) / 16) * 2;
        for (int y = 0; y < height; ++y)
            std::memcpy(b->surf.Row(y), static_cast<const std::uint8_t*>(bits) + src * y, src);
    }
    return AddBitmap(std::move(b));
}

// ---- pens and brushes ----
HPEN CreatePen(int style, int width, COLORREF colour) {
    if (style != PS_SOLID && style != PS_DASH && style != PS_NULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto p = std::make_shared<Pen>();
    p->style = style;
    // Width 0 and negative widths become a one-pixel pen.
    p->width = width < 1 ? 1 : width;
    // Keeps the three colour bytes and drops the top byte, which carries flags in a COLORREF.
    p->colour = colour & 0xFFFFFF;
    return static_cast<HPEN>(Add(std::move(p)));
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
    if (!lp) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    auto b = std::make_shared<Brush>();
    b->colour = colour & 0xFFFFFF;
    return static_cast<HBRUSH>(Add(std::move(b)));
}

// ---- selection ----
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
    auto dc = GetDC(hdc);
    if (!dc) return nullptr;
    auto o = Get(obj);
    if (!o) return nullptr;
    HGDIOBJ* slot = nullptr;
    switch (o->kind) {
        case Kind::Pen: slot = &dc->pen; break;
        case Kind::Brush: slot = &dc->brush; break;
        case Kind::Font: slot = &dc->font; break;
        case Kind::Bitmap: {
            // A DC over an outside surface draws on that surface, so it has no place for a bitmap.
            if (!dc->memory) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            auto b = std::static_pointer_cast<Bitmap>(o);
            if (b->selectedIn && b->selectedIn != hdc && !b->stock) {  // one DC at a time
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
            HGDIOBJ old = dc->bitmap;
            // The old bitmap must be released before the new one is marked. When a bitmap is
            // selected again into the same DC the two are one object, and the other order would
            // leave it marked as free while still selected.
            if (auto ob = GetAs<Bitmap>(old, Kind::Bitmap)) ob->selectedIn = nullptr;
            // The default bitmap sits in many memory DCs at once, so a stock bitmap is never tied
            // to one.
            b->selectedIn = b->stock ? nullptr : hdc;
            dc->bitmap = obj;
            return old;
        }
        case Kind::Region: {
            // Selecting a region sets the clip of a memory DC; only rectangle clips are needed.
            SetLastError(ERROR_NOT_SUPPORTED);
            return nullptr;
        }
        default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
    HGDIOBJ old = *slot;
    *slot = obj;
    if (o->kind == Kind::Font) {
        // nothing cached in the DC
    }
    return old;
}

// The handle still belongs to whoever made it. For a DC over an outside surface OBJ_BITMAP gives
// null, as only memory DCs get a bitmap.
HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    auto dc = GetDC(hdc);
    if (!dc) return nullptr;
    switch (type) {
        case OBJ_PEN: return dc->pen;
        case OBJ_BRUSH: return dc->brush;
        case OBJ_FONT: return dc->font;
        case OBJ_BITMAP: return dc->bitmap;
        default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

static bool IsSelectedAnywhere(HGDIOBJ h, Kind kind);

BOOL DeleteObject(HGDIOBJ obj) {
    auto o = Get(obj);
    // DCs must go through DeleteDC, which also frees the selected bitmap and takes the DC off the
    // DC list.
    if (!o || o->kind == Kind::DC) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (o->stock) return TRUE;
    // A bitmap records its one DC, so a field test is enough. Pens, brushes and fonts may be in
    // several DCs and keep no record, so the next check searches the DC list.
    if (o->kind == Kind::Bitmap && std::static_pointer_cast<Bitmap>(o)->selectedIn) {
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    if ((o->kind == Kind::Pen || o->kind == Kind::Brush || o->kind == Kind::Font) && IsSelectedAnywhere(obj, o->kind)) {
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    return Remove(obj) ? TRUE : FALSE;
}

DWORD GetObjectType(HGDIOBJ obj) {
    auto o = Get(obj);
    if (!o) return 0;
    switch (o->kind) {
        case Kind::Bitmap: return OBJ_BITMAP;
        case Kind::Pen: return OBJ_PEN;
        case Kind::Brush: return OBJ_BRUSH;
        case Kind::Font: return OBJ_FONT;
        case Kind::Region: return OBJ_REGION;
        case Kind::DC: return std::static_pointer_cast<DC>(o)->memory ? OBJ_MEMDC : OBJ_DC;
    }
    return 0;
}

int GetObjectW(HGDIOBJ obj, int cb, LPVOID out) {
    auto o = Get(obj);
    if (!o) return 0;
    // Shared by all kinds: a null buffer asks for the size and ignores cb, and a buffer that is
    // too small gets nothing at all rather than a cut-off record.
    auto copy = [&](const void* src, int size) -> int {
        if (!out) return size;
        if (cb < size) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        std::memcpy(out, src, size);
        return size;
    };
    switch (o->kind) {
        case Kind::Bitmap: {
            auto b = std::static_pointer_cast<Bitmap>(o);
            DIBSECTION ds{};
            ds.dsBm.bmType = 0;
            ds.dsBm.bmWidth = b->surf.width;
            ds.dsBm.bmHeight = b->surf.height;
            ds.dsBm.bmWidthBytes = b->widthBytes;
            ds.dsBm.bmPlanes = 1;
            ds.dsBm.bmBitsPixel = static_cast<WORD>(BitsOf(b->surf.format));
            ds.dsBm.bmBits = b->dib ? b->bits : nullptr;
            // A DIB section fills the full DIBSECTION only if the buffer has room for it.
            // Otherwise, and for the size query with a null buffer, it answers like a plain bitmap
            // with the leading BITMAP part.
            if (b->dib && out && cb >= static_cast<int>(sizeof(DIBSECTION))) {
                ds.dsBmih = b->header;
                std::memcpy(ds.dsBitfields, b->masks, sizeof ds.dsBitfields);
                return copy(&ds, sizeof ds);
            }
            return copy(&ds.dsBm, sizeof(BITMAP));
        }
        case Kind::Pen: {
            auto p = std::static_pointer_cast<Pen>(o);
            LOGPEN lp{static_cast<UINT>(p->style), {p->width, 0}, p->colour};
            return copy(&lp, sizeof lp);
        }
        case Kind::Brush: {
            auto b = std::static_pointer_cast<Brush>(o);
            LOGBRUSH lb{static_cast<UINT>(b->null ? BS_NULL : BS_SOLID), b->colour, 0};
            return copy(&lb, sizeof lb);
        }
        case Kind::Font: return copy(&std::static_pointer_cast<Font>(o)->lf, sizeof(LOGFONTW));
        default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
}

// ---- DCs ----
namespace wce::gdi {
namespace {
// Handles of the DCs made by AddDC and not yet deleted, for IsSelectedAnywhere to search. They are
// not references, so an entry may be stale by the time it is looked up.
struct DCList {
    std::mutex lock;
    std::vector<HDC> all;
};
DCList& Dcs() {
    static DCList* l = new DCList;
    return *l;
}
HDC AddDC(std::shared_ptr<DC> dc) {
    // The defaults are set before Add publishes the DC, so no lookup can find it without a pen,
    // brush and font.
    dc->pen = GetStockObject(BLACK_PEN);
    dc->brush = GetStockObject(WHITE_BRUSH);
    dc->font = GetStockObject(SYSTEM_FONT);
    if (dc->memory) dc->bitmap = DefaultBitmap();
    HDC h = reinterpret_cast<HDC>(Add(std::move(dc)));
    // The list lock is taken only after Add has released the table lock. ScreenDC calls this with
    // the screen lock held, so code holding the table or list lock must not ask for the screen
    // lock.
    if (h) {
        std::lock_guard<std::mutex> g(Dcs().lock);
        Dcs().all.push_back(h);
    }
    return h;
}

// The screen's own pixels are made only when something draws on or reads them: the depth and size
// queries every surface makes need none, and a window program never draws on this screen (the
// window system gives it DCs of its own), so it does not carry 750 KB of unused screen.
struct Screen {
    std::mutex lock;
    std::vector<std::uint8_t> own;
    // The stride is 800 pixels of 2 bytes. top stays null until EnsurePixels runs or
    // SetScreenSurface supplies a surface.
    Surface surf{nullptr, 800, 480, 1600, Format::Rgb565};
    HDC dc = nullptr;
    void EnsurePixels() {
        // Also leaves a surface given through SetScreenSurface alone. Callers hold the screen
        // lock.
        if (surf.top) return;
        own.assign(800 * 480 * 2, 0);
        surf.top = own.data();
    }
};
Screen& Scr() {
    static Screen* s = new Screen;
    return *s;
}
}  // namespace

// The screen's size and format, without its pixels.
Surface ScreenGeometry() {
    Screen& s = Scr();
    std::lock_guard<std::mutex> g(s.lock);
    return s.surf;
}

// Works out afresh, at each call, where a DC draws, so changes to selection, viewport or geometry
// count from the next call. A memory DC uses its bitmap, with only the viewport as offset and the
// whole bitmap as clip; other DCs use their outside surface.
bool TargetOf(const DC& dc, Target* t) {
    if (dc.memory) {
        auto b = GetAs<Bitmap>(dc.bitmap, Kind::Bitmap);
        if (!b || !b->surf.Valid()) return false;
        t->surf = b->surf;
        t->dx = dc.viewport.x;
        t->dy = dc.viewport.y;
        t->clip.assign(1, RECT{0, 0, b->surf.width, b->surf.height});
        return true;
    }
    if (!dc.outside.Valid()) return false;
    t->surf = dc.outside;
    // The offsets add up: origin (10, 20) with viewport (5, 0) puts logical (0, 0) at surface
    // pixel (15, 20).
    t->dx = dc.origin.x + dc.viewport.x;
    t->dy = dc.origin.y + dc.viewport.y;
    RECT whole{0, 0, dc.outside.width, dc.outside.height};
    t->clip.clear();
    if (dc.clip.empty()) {
        t->clip.push_back(whole);
    } else {
        for (const RECT& r : dc.clip) {
            RECT c;
            // Cuts each rectangle to the surface: on 800 x 480, {700, 400, 900, 500} becomes {700,
            // 400, 800, 480}.
            if (Intersect(r, whole, &c)) t->clip.push_back(c);
        }
    }
    return true;
}

// The DC copies the surface description, origin and clip, but not the pixels, which must outlive
// the DC.
HDC CreateSurfaceDC(const Surface& surface, POINT origin, const std::vector<RECT>& clip) {
    if (!surface.Valid()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto dc = std::make_shared<DC>();
    dc->memory = false;
    dc->outside = surface;
    dc->origin = origin;
    dc->clip = clip;
    return AddDC(std::move(dc));
}

// Moves or reclips an existing DC in place, so its selected objects, viewport and handle stay as
// they are.
BOOL SetSurfaceDCGeometry(HDC hdc, POINT origin, const std::vector<RECT>& clip) {
    auto dc = GetDC(hdc);
    if (!dc || dc->memory) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    dc->origin = origin;
    dc->clip = clip;
    return TRUE;
}

bool GetDCSurface(HDC hdc, Surface* out) {
    auto dc = GetDC(hdc);
    Target t;
    if (!dc || !TargetOf(*dc, &t)) return false;
    *out = t.surf;
    return true;
}

bool GetBitmapSurface(HBITMAP bmp, Surface* out) {
    auto b = GetAs<Bitmap>(bmp, Kind::Bitmap);
    if (!b) return false;
    *out = b->surf;
    return true;
}

void SetScreenSurface(const Surface& surface) {
    Screen& s = Scr();
    std::lock_guard<std::mutex> g(s.lock);
    s.surf = surface;
    // The screen DC holds its own copy of the surface, so it must be updated too or it would go on
    // drawing on the old pixels.
    if (s.dc) {
        if (auto dc = GetDC(s.dc)) dc->outside = surface;
    }
}

Surface ScreenSurface() {
    Screen& s = Scr();
    std::lock_guard<std::mutex> g(s.lock);
    s.EnsurePixels();
    return s.surf;
}

HDC ScreenDC() {
    Screen& s = Scr();
    std::lock_guard<std::mutex> g(s.lock);
    // Created once under the lock, so two threads can't make two. If AddDC fails, dc stays null
    // and the next call tries again.
    if (!s.dc) {
        // Must come before the surface is copied into the DC, which would otherwise keep a null
        // pixel pointer.
        s.EnsurePixels();
        auto dc = std::make_shared<DC>();
        dc->memory = false;
        dc->outside = s.surf;
        s.dc = AddDC(std::move(dc));
    }
    return s.dc;
}

}  // namespace wce::gdi

static bool IsSelectedAnywhere(HGDIOBJ h, Kind kind) {
    std::vector<HDC> all;
    {
        std::lock_guard<std::mutex> g(Dcs().lock);
        // Searches a copy, so the list lock isn't held while Get takes the table lock. A DC
        // deleted in between is simply skipped below.
        all = Dcs().all;
    }
    for (HDC hdc : all) {
        auto o = Get(hdc);
        if (!o || o->kind != Kind::DC) continue;
        auto dc = std::static_pointer_cast<DC>(o);
        if ((kind == Kind::Pen && dc->pen == h) || (kind == Kind::Brush && dc->brush == h) ||
            (kind == Kind::Font && dc->font == h))
            return true;
    }
    return false;
}

// hdc is only checked for validity. The new DC holds the 1 x 1 default bitmap, so a caller must
// select its own bitmap before drawing anything larger.
HDC CreateCompatibleDC(HDC hdc) {
    if (hdc && !GetDC(hdc)) return nullptr;
    auto dc = std::make_shared<DC>();
    dc->memory = true;
    return AddDC(std::move(dc));
}

// Whether hdc is the screen's DC; asking does not make it (nor the screen's pixels).
static bool IsScreenDC(HDC hdc) {
    Screen& s = Scr();
    std::lock_guard<std::mutex> g(s.lock);
    return s.dc && s.dc == hdc;
}

BOOL DeleteDC(HDC hdc) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    // The screen DC is shared by all callers of ScreenDC, so deleting it succeeds without effect.
    if (IsScreenDC(hdc)) return TRUE;
    // Frees the bitmap for deletion or for another DC; without this it would stay busy on behalf
    // of a dead handle.
    if (auto b = GetAs<Bitmap>(dc->bitmap, Kind::Bitmap)) b->selectedIn = nullptr;
    {
        std::lock_guard<std::mutex> g(Dcs().lock);
        auto& all = Dcs().all;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i] == hdc) {
                // Fills the gap with the last entry, as the order of the list doesn't matter.
                all[i] = all.back();
                all.pop_back();
                break;
            }
    }
    return Remove(hdc) ? TRUE : FALSE;
}

int GetDeviceCaps(HDC hdc, int index) {
    auto dc = GetDC(hdc);
    if (!dc) return 0;
    Surface s = ScreenGeometry();
    Target t;
    // A memory DC reports the device it is compatible with (the screen); a DC over a surface, that surface.
    if (!dc->memory && TargetOf(*dc, &t)) s = t.surf;
    switch (index) {
        case BITSPIXEL: return BitsOf(s.format);
        case PLANES: return 1;
        case HORZRES: return s.width;
        case VERTRES: return s.height;
        case LOGPIXELSX:
        case LOGPIXELSY: return 96;
        // -1 is the GDI answer for devices with more than 8 bits a pixel.
        case NUMCOLORS: return -1;
        default: return 0;
    }
}

// TargetOf adds the viewport to the drawing offset, so the move affects later drawing only, not
// pixels already drawn.
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
    auto dc = GetDC(hdc);
    if (!dc) return FALSE;
    if (old) *old = dc->viewport;
    dc->viewport = POINT{x, y};
    return TRUE;
}

BOOL GetViewportOrgEx(HDC hdc, LPPOINT out) {
    auto dc = GetDC(hdc);
    if (!dc || !out) return FALSE;
    *out = dc->viewport;
    return TRUE;
}

int ExtEscape(HDC hdc, int, int, LPCSTR, int, LPSTR) {
    // No display driver escapes exist here: every escape reports "not implemented".
    if (!GetDC(hdc)) return -1;
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
}

// Regions: rectangle sets with union, intersection, difference and exclusive-or.
#include <cstring>

#include "platform/core/handles.h"
#include "platform/gdi/objects.h"

using namespace wce::gdi;

namespace {

// Keeps regions as pixman rectangle sets inside Region objects that live in the shared handle
// table. Functions that take a region handle resolve it here, which adds ERROR_INVALID_HANDLE for
// a live handle of another kind, since GetAs alone sets no error for that. New regions are built
// first and then given to Add, while the others work on the stored set in place. Results that
// describe a region's shape come from counting its rectangles in Complexity.
std::shared_ptr<Region> R(HRGN h) {
    auto r = GetAs<Region>(h, Kind::Region);
    if (!r) SetLastError(ERROR_INVALID_HANDLE);
    return r;
}

int Complexity(const pixman_region32_t* rgn) {
    int n = pixman_region32_n_rects(rgn);
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Replaces an already initialised region with one box. Corners may come in any order: (10, 10, 0,
// 5) becomes left 0, top 5, right 10, bottom 10. A box without width or height gives an empty
// region. The old data is released first, because the init calls overwrite the record without
// freeing it.
void SetBox(pixman_region32_t* rgn, int l, int t, int r, int b) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    pixman_region32_fini(rgn);
    if (l == r || t == b) pixman_region32_init(rgn);
    else pixman_region32_init_rect(rgn, l, t, static_cast<unsigned>(r - l), static_cast<unsigned>(b - t));
}

}  // namespace

HRGN CreateRectRgn(int l, int t, int r, int b) {
    auto rg = std::make_shared<Region>();
    SetBox(&rg->rgn, l, t, r, b);
    return static_cast<HRGN>(Add(std::move(rg)));
}

HRGN CreateRectRgnIndirect(const RECT* rc) {
    if (!rc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom);
}

BOOL SetRectRgn(HRGN h, int l, int t, int r, int b) {
    auto rg = R(h);
    if (!rg) return FALSE;
    SetBox(&rg->rgn, l, t, r, b);
    return TRUE;
}

// Stores the combination of a and b in dst, which must already exist, and returns its complexity.
// RGN_COPY uses only a, so b isn't looked up and may be null.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
    auto d = R(dst), ra = R(a);
    if (!d || !ra) return ERROR;
    std::shared_ptr<Region> rb;
    if (mode != RGN_COPY) {
        rb = R(b);
        if (!rb) return ERROR;
    }
    // The result is built apart from the operands because dst may be the same region as a or b. It
    // also leaves dst unchanged on failure.
    pixman_region32_t out;
    pixman_region32_init(&out);
    bool ok = true;
    switch (mode) {
        case RGN_AND: ok = pixman_region32_intersect(&out, &ra->rgn, &rb->rgn); break;
        case RGN_OR: ok = pixman_region32_union(&out, &ra->rgn, &rb->rgn); break;
        case RGN_DIFF: ok = pixman_region32_subtract(&out, &ra->rgn, &rb->rgn); break;
        case RGN_COPY: ok = pixman_region32_copy(&out, &ra->rgn); break;
        // Exclusive-or is (a - b) joined with (b - a). For a spanning x 0 to 10 and b 5 to 15 on
        // the same rows, that leaves 0 to 5 and 10 to 15, a COMPLEXREGION. Both temporaries are
        // initialised up front, so they can be released even if the first step fails.
        case RGN_XOR: {
            pixman_region32_t ab, ba;
            pixman_region32_init(&ab);
            pixman_region32_init(&ba);
            ok = pixman_region32_subtract(&ab, &ra->rgn, &rb->rgn) && pixman_region32_subtract(&ba, &rb->rgn, &ra->rgn) &&
                 pixman_region32_union(&out, &ab, &ba);
            pixman_region32_fini(&ab);
            pixman_region32_fini(&ba);
            break;
        }
        default:
            pixman_region32_fini(&out);
            SetLastError(ERROR_INVALID_PARAMETER);
            return ERROR;
    }
    if (!ok) {
        pixman_region32_fini(&out);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return ERROR;
    }
    // The old data goes first, then the assignment hands out's data to d. out must not be released
    // after this, or d would point at freed memory.
    pixman_region32_fini(&d->rgn);
    d->rgn = out;  // pixman regions are plain records that own their data block
    return Complexity(&d->rgn);
}

int GetRgnBox(HRGN h, LPRECT rc) {
    auto rg = R(h);
    if (!rg || !rc) return ERROR;
    if (!pixman_region32_not_empty(&rg->rgn)) {
        *rc = RECT{0, 0, 0, 0};
        return NULLREGION;
    }
    const pixman_box32_t* e = pixman_region32_extents(&rg->rgn);
    *rc = RECT{e->x1, e->y1, e->x2, e->y2};
    return Complexity(&rg->rgn);
}

BOOL PtInRegion(HRGN h, int x, int y) {
    auto rg = R(h);
    return rg && pixman_region32_contains_point(&rg->rgn, x, y, nullptr) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN h, const RECT* rc) {
    auto rg = R(h);
    if (!rg || !rc) return FALSE;
    pixman_box32_t box{rc->left, rc->top, rc->right, rc->bottom};
    // A partial overlap counts as inside; only a rectangle wholly outside gives FALSE.
    return pixman_region32_contains_rectangle(&rg->rgn, &box) != PIXMAN_REGION_OUT ? TRUE : FALSE;
}

int OffsetRgn(HRGN h, int dx, int dy) {
    auto rg = R(h);
    if (!rg) return ERROR;
    pixman_region32_translate(&rg->rgn, dx, dy);
    return Complexity(&rg->rgn);
}

BOOL EqualRgn(HRGN a, HRGN b) {
    auto ra = R(a), rb = R(b);
    // ERROR is 0, so a bad handle reads as FALSE to the caller.
    if (!ra || !rb) return ERROR;
    return pixman_region32_equal(&ra->rgn, &rb->rgn) ? TRUE : FALSE;
}

DWORD GetRegionData(HRGN h, DWORD cb, RGNDATA* out) {
    auto rg = R(h);
    if (!rg) return 0;
    int n = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(&rg->rgn, &n);
    // A 32-byte header plus 16 bytes a rectangle: two rectangles need 64 bytes. With a null buffer
    // this size is the answer, so callers can ask first and allocate.
    DWORD need = static_cast<DWORD>(sizeof(RGNDATAHEADER) + n * sizeof(RECT));
    if (!out) return need;
    if (cb < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    RGNDATAHEADER hdr{sizeof(RGNDATAHEADER), RDH_RECTANGLES, static_cast<DWORD>(n),
                      static_cast<DWORD>(n * sizeof(RECT)), {0, 0, 0, 0}};
    GetRgnBox(h, &hdr.rcBound);
    std::memcpy(out, &hdr, sizeof hdr);
    for (int i = 0; i < n; ++i) {
        RECT r{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2};
        std::memcpy(reinterpret_cast<std::uint8_t*>(out) + sizeof hdr + i * sizeof(RECT), &r, sizeof r);
    }
    return need;
}

HRGN ExtCreateRegion(const void* xform, DWORD cb, const RGNDATA* data) {
    // Transforms aren't applied, so a non-null one is refused rather than ignored.
    if (xform || !data || cb < sizeof(RGNDATAHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    RGNDATAHEADER hdr;
    std::memcpy(&hdr, data, sizeof hdr);
    // The count is checked by dividing the space left, as multiplying nCount could overflow. With
    // cb 64, (64 - 32) / 16 allows two rectangles. This bounds both the reserve and the reads
    // below.
    if (hdr.dwSize != sizeof(RGNDATAHEADER) || hdr.iType != RDH_RECTANGLES ||
        hdr.nCount > (cb - sizeof hdr) / sizeof(RECT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<pixman_box32_t> boxes;
    boxes.reserve(hdr.nCount);
    for (DWORD i = 0; i < hdr.nCount; ++i) {
        RECT r;
        std::memcpy(&r, reinterpret_cast<const std::uint8_t*>(data) + sizeof hdr + i * sizeof(RECT), sizeof r);
        // Empty and reversed rectangles are dropped here, whereas SetBox swaps reversed corners.
        if (r.left < r.right && r.top < r.bottom) boxes.push_back({r.left, r.top, r.right, r.bottom});
    }
    auto rg = std::make_shared<Region>();
    pixman_region32_fini(&rg->rgn);
    // Rectangles may overlap and come in any order: build the union one band at a time.
    pixman_region32_init(&rg->rgn);
    for (const auto& b : boxes) pixman_region32_union_rect(&rg->rgn, &rg->rgn, b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1);
    return static_cast<HRGN>(Add(std::move(rg)));
}

// Painting: window surfaces in shared memory, window DCs clipped to the window, the screen DC,
// invalidation, WM_PAINT / WM_ERASEBKGND, BeginPaint/EndPaint and telling the server what changed.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/gdi/surface.h"
#include "platform/windowing/clip.h"
#include "platform/windowing/dcex.h"
#include "platform/windowing/client.h"

using namespace wce::wm;
using namespace wce::wm::client;

namespace {

constexpr int kMaxSide = 4096;
constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE (Linux 5.14), named here for older headers

struct DcRecord {
    HWND top = nullptr;    // top-level window whose surface the DC draws on (null: screen DC)
    RECT bounds{};         // what the DC may have changed, in surface coordinates
    void* screenMap = nullptr;
};
std::map<HDC, DcRecord>& Dcs() {
    static auto* m = new std::map<HDC, DcRecord>;
    return *m;
}

// Makes (or grows) the surface of a top-level window and hands it to the server. Lock held.
bool EnsureSurface(LocalWnd& top) {
    int w = std::clamp<int>(std::max<LONG>(800, top.rect.right - top.rect.left), 1, kMaxSide);
    int h = std::clamp<int>(std::max<LONG>(480, top.rect.bottom - top.rect.top), 1, kMaxSide);
    if (top.surface.pixels && top.surface.width >= std::min(w, kMaxSide) && top.surface.height >= std::min(h, kMaxSide))
        return true;
    std::size_t bytes = static_cast<std::size_t>(w) * h * 2;
    int fd = ::memfd_create("wce-window-surface", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return false;
    if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0 ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return false;
    }
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    // The rows the window covers are made and mapped at once (one call instead of a fault for each
    // page the first drawing touches); the pages of a fresh memfd are zero already, and rows below
    // the window stay unmade. A kernel without it leaves the pages to their first use.
    const LONG rows = std::clamp<LONG>(top.rect.bottom - top.rect.top, 0, h);
    if (rows > 0) ::madvise(p, static_cast<std::size_t>(rows) * static_cast<std::size_t>(w) * 2, kPopulateWrite);
    if (top.surface.pixels) top.oldSurfaces.push_back(top.surface);
    top.surface = SurfaceMap{fd, static_cast<std::uint8_t*>(p), w, h};
    return true;
}

// Hands a window's new surface to the server without waiting for its answer: the window is this
// program's and the surface is sealed at the size it announces, which is all the server checks (a
// window the server destroyed meanwhile only leaves the surface unused). Requests that follow on
// the connection are handled after it, so the damage drawn next finds it in place.
bool SendSurface(HWND top) {
    int fd;
    int w, h;
    {
        std::lock_guard lk(G().mu);
        auto lw = Local(top);
        if (!lw || !lw->surface.pixels) return false;
        fd = lw->surface.fd;
        w = lw->surface.width;
        h = lw->surface.height;
    }
    Writer wr;
    wr.U32(H32(top));
    wr.I32(w);
    wr.I32(h);
    return Tell(Op::SetSurface, wr, fd);
}

// Whether a top-level window of this program shows (as far as this program knows: the server's
// State frames keep the style, and a ShowWindow returns after its State has been read).
bool ShownLocally(HWND top) {
    std::lock_guard lk(G().mu);
    auto w = Local(top);
    return w && !w->parent && (w->style & WS_VISIBLE) != 0;
}

// Where a window draws on its top-level surface: the top-level window, the window's offset on it
// and the parts of the window that show (surface coordinates).
struct PaintGeometry {
    std::uint32_t top = 0;
    std::int32_t ox = 0, oy = 0;
    std::vector<RECT> clip;
};

// A top-level window of this program without a region of its own draws on the whole of its
// surface but for its shown child windows when it clips them: while every child of it is this
// program's (the server says when another program's becomes one), that needs no question to the
// server, whose answer would be the same (other programs' windows above it are cut at composition,
// not in its surface).
bool KnownGeometry(HWND hwnd, PaintGeometry* g) {
    std::lock_guard lk(G().mu);
    auto w = Local(hwnd);
    if (!w || w->destroying || w->parent || w->shaped) return false;
    const bool clipsChildren = (w->style & WS_CLIPCHILDREN) != 0;
    if (clipsChildren && w->foreignChild) return false;
    g->top = H32(hwnd);
    RECT all{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    if (!IsRectEmpty(&all)) g->clip.push_back(all);
    if (clipsChildren)
        for (const auto& [key, c] : G().wnds) {
            if (c->parent != hwnd || c->destroying || !(c->style & WS_VISIBLE)) continue;
            RECT hole = c->rect;  // screen coordinates, as the window's own
            OffsetRect(&hole, -w->rect.left, -w->rect.top);
            SubtractFromClip(g->clip, hole);
        }
    return true;
}

bool AskGeometry(HWND hwnd, PaintGeometry* g) {
    Writer w;
    w.U32(H32(hwnd));
    auto r = Call(Op::PaintGeom, w);
    if (!r) return false;
    Reader rd(r->data(), r->size());
    std::uint32_t ok = 0, n = 0;
    if (!rd.U32(&ok) || !ok || !rd.U32(&g->top) || !rd.I32(&g->ox) || !rd.I32(&g->oy) || !rd.U32(&n)) return false;
    for (std::uint32_t i = 0; i < n; ++i) {
        RECT c;
        if (!rd.Rect(&c)) return false;
        g->clip.push_back(c);
    }
    return true;
}

// A DC over the window's part of its top-level surface, clipped to what of the window shows and,
// when limits are given, to them (window coordinates; what the DC may change, and so the damage its
// release reports, is no more than they cover).
HDC MakeWindowDC(HWND hwnd, const std::vector<RECT>* limits) {
    PaintGeometry geo;
    if (!KnownGeometry(hwnd, &geo) && !AskGeometry(hwnd, &geo)) return nullptr;
    const std::uint32_t topH = geo.top;
    const std::int32_t ox = geo.ox, oy = geo.oy;
    std::vector<RECT> clip;
    for (const RECT& c : geo.clip) {
        if (!limits) {
            clip.push_back(c);
            continue;
        }
        for (RECT l : *limits) {
            OffsetRect(&l, ox, oy);
            RECT part;
            if (IntersectRect(&part, &c, &l)) clip.push_back(part);
        }
    }
    HWND top = HW(topH);
    bool fresh = false;
    wce::gdi::Surface s;
    {
        std::lock_guard lk(G().mu);
        auto tw = Local(top);
        if (!tw) return nullptr;  // drawing into another program's window is not possible
        void* before = tw->surface.pixels;
        if (!EnsureSurface(*tw)) return nullptr;
        fresh = before != tw->surface.pixels;
        s.top = tw->surface.pixels;
        s.width = tw->surface.width;
        s.height = tw->surface.height;
        s.stride = tw->surface.width * 2;
        s.format = wce::gdi::Format::Rgb565;
    }
    if (fresh && !SendSurface(top)) return nullptr;
    // Nothing of the window shows: a DC that draws nowhere.
    if (clip.empty()) clip.push_back(RECT{0, 0, 0, 0});
    HDC dc = wce::gdi::CreateSurfaceDC(s, POINT{ox, oy}, clip);
    if (!dc) return nullptr;
    RECT bounds{0, 0, 0, 0};
    for (auto& c : clip) UnionRect(&bounds, &bounds, &c);
    std::lock_guard lk(G().mu);
    Dcs()[dc] = DcRecord{top, bounds, nullptr};
    return dc;
}

HDC MakeScreenDC() {
    // The screen's name is the root's (no question to the server), but only a running server's
    // screen is opened: not one a server that ended left behind.
    if (!Connect()) return nullptr;
    const std::string name = ScreenShmName();
    int fd = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    std::size_t bytes = 800 * 480 * 2;
    // A private copy-on-write view: reads see the composed screen, drawing stays in this program.
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) return nullptr;
    wce::gdi::Surface s{static_cast<std::uint8_t*>(p), 800, 480, 1600, wce::gdi::Format::Rgb565};
    HDC dc = wce::gdi::CreateSurfaceDC(s, POINT{0, 0}, {});
    if (!dc) {
        ::munmap(p, bytes);
        return nullptr;
    }
    std::lock_guard lk(G().mu);
    Dcs()[dc] = DcRecord{nullptr, RECT{}, p};
    return dc;
}

}  // namespace

HDC GetDC(HWND hwnd) {
    if (!hwnd) return MakeScreenDC();
    HDC dc = MakeWindowDC(hwnd, nullptr);
    if (!dc) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return dc;
}

HDC GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
    if (!hwnd) return MakeScreenDC();
    if (!clip || !(flags & DCX_INTERSECTRGN)) return GetDC(hwnd);
    // The region's rectangles limit the DC (window coordinates); an unknown region is an error.
    const DWORD bytes = GetRegionData(clip, 0, nullptr);
    if (bytes < sizeof(RGNDATAHEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::uint8_t> data(bytes);
    auto* rd = reinterpret_cast<RGNDATA*>(data.data());
    if (GetRegionData(clip, bytes, rd) != bytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<RECT> limits(rd->rdh.nCount);
    std::memcpy(limits.data(), data.data() + sizeof(RGNDATAHEADER), limits.size() * sizeof(RECT));
    HDC dc = MakeWindowDC(hwnd, &limits);
    if (!dc) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return dc;
}

int ReleaseDC(HWND, HDC hdc) {
    DcRecord rec;
    {
        std::lock_guard lk(G().mu);
        auto it = Dcs().find(hdc);
        if (it == Dcs().end()) return 0;
        rec = it->second;
        Dcs().erase(it);
    }
    DeleteDC(hdc);
    if (rec.screenMap) {
        ::munmap(rec.screenMap, 800 * 480 * 2);
        return 1;
    }
    if (!IsRectEmpty(&rec.bounds)) {
        Writer w;
        w.U32(H32(rec.top));
        w.Rect(rec.bounds);
        // On a shown window the caller may read the screen next: it returns once the server has
        // composed. Nothing of a hidden window is on the screen, so nothing is waited for (the
        // request still goes ahead of whatever the program asks next, a ShowWindow included).
        if (ShownLocally(rec.top)) Call(Op::Damage, w);
        else Tell(Op::Damage, w);
    }
    return 1;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rc, BOOL erase) {
    if (!hwnd) return TRUE;
    {
        std::lock_guard lk(G().mu);
        if (auto w = Local(hwnd)) {
            InvalidateLocked(*w, rc, erase != 0);
            return TRUE;
        }
    }
    Writer w;
    w.U32(H32(hwnd));
    w.U32(rc ? 1 : 0);
    w.Rect(rc ? *rc : RECT{});
    w.U32(erase ? 1 : 0);
    auto r = Call(Op::Invalidate, w);
    std::uint32_t ok = 0;
    if (r) Reader(r->data(), r->size()).U32(&ok);
    if (!ok) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return ok ? TRUE : FALSE;
}

BOOL ValidateRect(HWND hwnd, const RECT*) {
    std::lock_guard lk(G().mu);
    auto w = Local(hwnd);
    if (!w) return FALSE;
    w->invalid = false;
    w->erase = false;
    ++w->paints;
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rc, BOOL) {
    std::lock_guard lk(G().mu);
    auto w = Local(hwnd);
    bool invalid = w && w->invalid;
    if (rc) *rc = invalid ? w->update : RECT{0, 0, 0, 0};
    return invalid ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
    std::vector<HWND> todo;
    {
        std::unique_lock lk(G().mu);
        auto w = Local(hwnd);
        if (!w) {
            lk.unlock();  // another program's window: the server answers, never under the lock
            return IsWindow(hwnd);
        }
        if (w->invalid) todo.push_back(hwnd);
        for (auto& d : LocalDescendants(hwnd))
            if (d->parent && d->invalid && (d->style & WS_VISIBLE)) todo.push_back(d->hwnd);
    }
    for (HWND h : todo) {
        SendMessageW(h, WM_PAINT, 0, 0);
        std::lock_guard lk(G().mu);
        if (auto w = Local(h)) w->invalid = false;
    }
    return TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    if (!ps) return nullptr;
    std::memset(ps, 0, sizeof *ps);
    RECT update;
    bool erase;
    {
        std::lock_guard lk(G().mu);
        auto w = Local(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        update = w->invalid ? w->update : RECT{0, 0, 0, 0};
        erase = w->invalid && w->erase;
        w->invalid = false;
        ++w->paints;
        w->erase = false;
    }
    const std::vector<RECT> limits{update};
    HDC dc = MakeWindowDC(hwnd, &limits);
    if (!dc) return nullptr;
    ps->hdc = dc;
    ps->rcPaint = update;
    ps->fErase = TRUE;
    if (erase) ps->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps || !ps->hdc) return FALSE;
    ReleaseDC(hwnd, ps->hdc);
    return TRUE;
}

DWORD GetSysColor(int index) {
    switch (index) {
        case COLOR_WINDOW: return RGB(255, 255, 255);
        case COLOR_BTNFACE: return RGB(192, 192, 192);
        default: return RGB(0, 0, 0);
    }
}

HBRUSH GetSysColorBrush(int index) {
    static std::mutex mu;
    static std::map<int, HBRUSH> brushes;
    std::lock_guard lk(mu);
    auto& b = brushes[index];
    if (!b) b = CreateSolidBrush(GetSysColor(index));
    return b;
}

// The window server's window tree: lookup, z-order, moving, hit testing, paint clipping, finding.
#include <algorithm>

#include "platform/windowing/clip.h"
#include "platform/windowing/server/state.h"
#include "platform/windowing/winuser.h"

namespace wce::wm::server {

// Right and bottom edges are exclusive, so rectangles that merely touch do not overlap:
// {0,0,10,10} and {10,0,20,10} give left = right = 10, which becomes the zero rectangle.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right <= r.left || r.bottom <= r.top) r = RECT{0, 0, 0, 0};
    return r;
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// An empty side is skipped rather than merged; otherwise a zero rectangle would stretch the
// bounding box to the screen origin.
RECT Union(const RECT& a, const RECT& b) {
    if (Empty(a)) return b;
    if (Empty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

void Subtract(std::vector<RECT>& rects, const RECT& cut) { SubtractFromClip(rects, cut); }

// Folds only ASCII and full-width Latin capitals (U+FF21 becomes U+FF41); other letters stay as
// they are and match only themselves.
std::u16string Lower(const std::u16string& s) {
    std::u16string o = s;
    for (auto& ch : o) {
        if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch + 32);
        else if (ch >= 0xFF21 && ch <= 0xFF3A) ch = static_cast<char16_t>(ch + 32);
    }
    return o;
}

// The map owns the window, so the pointer holds until that window's entry is erased; adding other
// windows does not move it.
Window* Server::Find(std::uint32_t hwnd) {
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : it->second.get();
}

// Returns the live list, not a copy: inserting or erasing through it invalidates iterators and
// loops running over the same list. A parent that cannot be found falls back to the top-level
// list.
std::vector<std::uint32_t>& Server::Siblings(const Window& w) {
    if (w.parent) {
        if (Window* p = Find(w.parent)) return p->children;
    }
    return top_;
}

bool Server::Visible(const Window& w) {
    const Window* c = &w;
    while (c) {
        if (!(c->style & WS_VISIBLE)) return false;
        c = c->parent ? Find(c->parent) : nullptr;
    }
    return true;
}

// Gives nullptr for an unknown handle and also when a parent on the way up cannot be found.
Window* Server::TopOf(std::uint32_t hwnd) {
    Window* w = Find(hwnd);
    while (w && w->parent) w = Find(w->parent);
    return w;
}

// The window is taken out first, so every position below is an index into the list without it, and
// a window not yet listed is simply inserted.
void Server::Restack(Window& w, std::uint32_t after) {
    auto& sib = Siblings(w);
    sib.erase(std::remove(sib.begin(), sib.end(), w.hwnd), sib.end());
    // The topmost style counts only for top-level windows; children are ordered without bands.
    bool topmost = !w.parent && (w.exStyle & WS_EX_TOPMOST);
    auto isTopmost = [&](std::uint32_t h) {
        Window* o = Find(h);
        return o && (o->exStyle & WS_EX_TOPMOST);
    };
    std::size_t pos = 0;
    // The bottom for a topmost window is the end of the leading topmost run, not the end of the
    // list.
    if (after == 1) {
        pos = sib.size();
        if (topmost) {
            pos = 0;
            while (pos < sib.size() && isTopmost(sib[pos])) ++pos;
        }
    } else if (after == 0) {
        pos = 0;
        if (!w.parent && !topmost)
            while (pos < sib.size() && isTopmost(sib[pos])) ++pos;
    } else {
        // An unknown sibling means the top, before the band limits apply. With [T, A, B] and only
        // T topmost, a plain window gets 0 raised to 1, and a topmost one placed after B gets 3
        // lowered to 1.
        auto it = std::find(sib.begin(), sib.end(), after);
        pos = it == sib.end() ? 0 : static_cast<std::size_t>(it - sib.begin()) + 1;
        if (!w.parent) {
            // Keep the bands: topmost windows stay above the others.
            std::size_t band = 0;
            while (band < sib.size() && isTopmost(sib[band])) ++band;
            if (topmost) pos = std::min(pos, band);
            else pos = std::max(pos, band);
        }
    }
    // An owned pop-up stays above its owner, whatever band the owner is in (a dialog of a topmost
    // window is not hidden behind it).
    if (!w.parent && w.owner) {
        // Done after the band limits so that it overrides them. Inserting at the owner's index
        // lands just above it: in [T, O, A], a pop-up of O asked to go after A moves from 3 to 1.
        auto o = std::find(sib.begin(), sib.end(), w.owner);
        if (o != sib.end()) pos = std::min(pos, static_cast<std::size_t>(o - sib.begin()));
    }
    sib.insert(sib.begin() + static_cast<std::ptrdiff_t>(std::min(pos, sib.size())), w.hwnd);
}

// Raises a top-level window to the top of its band, with the pop-ups it owns above it.
void Server::RaiseTopLevel(Window& w) {
    // The window must be top-level, since the rest works on top_ while Restack picks the list by
    // parent.
    Restack(w, 0);
    // Handles are collected first because the second loop erases from and inserts into top_, which
    // would break iteration over it.
    std::vector<std::uint32_t> owned;
    for (std::uint32_t h : top_) {
        Window* o = Find(h);
        if (o && o->owner == w.hwnd && (o->style & WS_VISIBLE)) owned.push_back(h);
    }
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        Window* o = Find(*it);
        if (!o) continue;
        // An owned pop-up goes just above its owner (or at the top of the band when topmost).
        auto& sib = top_;
        sib.erase(std::remove(sib.begin(), sib.end(), o->hwnd), sib.end());
        auto pos = std::find(sib.begin(), sib.end(), w.hwnd);
        if ((o->exStyle & WS_EX_TOPMOST) && !(w.exStyle & WS_EX_TOPMOST)) pos = sib.begin();
        sib.insert(pos, o->hwnd);
    }
}

// Rectangles are in screen coordinates, so all descendants must shift too; regions are relative to
// their window and need no change.
void Server::MoveBy(Window& w, int dx, int dy) {
    w.rect.left += dx;
    w.rect.right += dx;
    w.rect.top += dy;
    w.rect.bottom += dy;
    for (std::uint32_t c : w.children)
        if (Window* cw = Find(c)) MoveBy(*cw, dx, dy);
}

// A window with hasRegion set but no rectangles contains no point.
static bool InRegion(const Window& w, int x, int y) {
    if (!w.hasRegion) return true;
    int lx = x - w.rect.left, ly = y - w.rect.top;
    for (const RECT& r : w.region)
        if (lx >= r.left && lx < r.right && ly >= r.top && ly < r.bottom) return true;
    return false;
}

static bool Contains(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Takes the first match from the top at each level. A child is tried only once its parent contains
// the point, so parts of it outside the parent are not hit.
std::uint32_t Server::HitTest(int x, int y) {
    for (std::uint32_t h : top_) {
        Window* w = Find(h);
        if (!w || !(w->style & WS_VISIBLE) || !Contains(w->rect, x, y) || !InRegion(*w, x, y)) continue;
        // Descend into the deepest visible child under the point.
        Window* cur = w;
        for (;;) {
            Window* next = nullptr;
            for (std::uint32_t c : cur->children) {
                Window* cw = Find(c);
                if (cw && (cw->style & WS_VISIBLE) && Contains(cw->rect, x, y) && InRegion(*cw, x, y)) {
                    next = cw;
                    break;
                }
            }
            if (!next) break;
            cur = next;
        }
        return cur->hwnd;
    }
    return 0;
}

// The result is in screen coordinates. Nothing to draw comes back either as one zero rectangle
// (hidden) or as an empty list (fully cut away), so callers must accept both.
std::vector<RECT> Server::PaintClip(const Window& w) {
    // A child draws nothing while it or a child window above it is hidden (a hidden top-level
    // window keeps drawing into its own surface).
    for (const Window* c = &w; c && c->parent; c = Find(c->parent))
        if (!(c->style & WS_VISIBLE)) return {RECT{0, 0, 0, 0}};
    RECT r = w.rect;
    for (const Window* a = w.parent ? Find(w.parent) : nullptr; a; a = a->parent ? Find(a->parent) : nullptr)
        r = Intersect(r, a->rect);
    std::vector<RECT> clip;
    if (!Empty(r)) clip.push_back(r);
    if (w.style & WS_CLIPCHILDREN) {
        for (std::uint32_t c : w.children) {
            Window* cw = Find(c);
            if (cw && (cw->style & WS_VISIBLE)) Subtract(clip, cw->rect);
        }
    }
    // Siblings above a window that clips its siblings are cut out (for it and for each ancestor).
    for (const Window* a = &w; a && a->parent; a = Find(a->parent)) {
        // Each level is checked for its own style. The walk stops before the top-level window, so
        // other top-level windows are not cut out here.
        if (!(a->style & WS_CLIPSIBLINGS)) continue;
        for (std::uint32_t s : Siblings(*a)) {
            // Siblings are listed top first, so those from here on lie below and cover nothing.
            if (s == a->hwnd) break;
            Window* sw = Find(s);
            if (sw && (sw->style & WS_VISIBLE)) Subtract(clip, sw->rect);
        }
    }
    // Region rectangles are moved to screen coordinates and intersected with each remaining piece:
    // {0,0,20,20} in a window at (100,50) becomes {100,50,120,70}.
    if (w.hasRegion) {
        std::vector<RECT> shaped;
        for (const RECT& rr : w.region) {
            RECT s{rr.left + w.rect.left, rr.top + w.rect.top, rr.right + w.rect.left, rr.bottom + w.rect.top};
            for (const RECT& c : clip) {
                RECT i = Intersect(s, c);
                if (!Empty(i)) shaped.push_back(i);
            }
        }
        clip.swap(shaped);
    }
    return clip;
}

// Searches one level, top first. A null class or title matches anything, while an empty string
// matches only an empty one.
std::uint32_t Server::FindWindowFn(std::uint32_t parent, std::uint32_t after, const std::u16string* cls,
                                   const std::u16string* title) {
    std::vector<std::uint32_t>* list = &top_;
    if (parent) {
        Window* p = Find(parent);
        if (!p) return 0;
        list = &p->children;
    }
    // The search begins just behind `after`: in [5, 7, 9] with 7, the first candidate is 9. If
    // `after` is not in the list, nothing is found.
    bool started = after == 0;
    std::u16string lc = cls ? Lower(*cls) : std::u16string(), lt = title ? Lower(*title) : std::u16string();
    for (std::uint32_t h : *list) {
        if (!started) {
            started = h == after;
            continue;
        }
        Window* w = Find(h);
        if (!w) continue;
        if (cls && Lower(w->cls) != lc) continue;
        if (title && Lower(w->title) != lt) continue;
        return h;
    }
    return 0;
}

std::uint32_t Server::RelatedFn(std::uint32_t hwnd, std::uint32_t cmd) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    if (cmd == GW_OWNER) return w->owner;
    if (cmd == GW_CHILD) return w->children.empty() ? 0 : w->children.front();
    // Next means lower in the z-order and previous means higher, as the list is top first;
    // stepping past either end gives 0.
    auto& sib = Siblings(*w);
    if (sib.empty()) return 0;
    auto it = std::find(sib.begin(), sib.end(), hwnd);
    switch (cmd) {
        case GW_HWNDFIRST: return sib.front();
        case GW_HWNDLAST: return sib.back();
        case GW_HWNDNEXT: return (it == sib.end() || it + 1 == sib.end()) ? 0 : *(it + 1);
        case GW_HWNDPREV: return (it == sib.end() || it == sib.begin()) ? 0 : *(it - 1);
        default: return 0;
    }
}

}  // namespace wce::wm::server

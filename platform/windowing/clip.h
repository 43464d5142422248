// Paint-clip arithmetic shared by the window server and the client library, so that a clip the
// client works out itself is the one the server would answer.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/core/types.h"

namespace wce::wm {

// Cuts a rectangle out of a set of disjoint rectangles (at most four pieces for each one cut).
inline void SubtractFromClip(std::vector<RECT>& rects, const RECT& cut) {
    if (cut.right <= cut.left || cut.bottom <= cut.top) return;
    std::vector<RECT> out;
    for (const RECT& r : rects) {
        const RECT i{std::max(r.left, cut.left), std::max(r.top, cut.top), std::min(r.right, cut.right),
                     std::min(r.bottom, cut.bottom)};
        if (i.right <= i.left || i.bottom <= i.top) {
            out.push_back(r);
            continue;
        }
        if (r.top < i.top) out.push_back({r.left, r.top, r.right, i.top});
        if (i.bottom < r.bottom) out.push_back({r.left, i.bottom, r.right, r.bottom});
        if (r.left < i.left) out.push_back({r.left, i.top, i.left, i.bottom});
        if (i.right < r.right) out.push_back({i.right, i.top, r.right, i.bottom});
    }
    rects.swap(out);
}

}  // namespace wce::wm

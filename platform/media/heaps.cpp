// The heap setting of processes that play media (see heaps.h).
#include "platform/media/heaps.h"

#include <malloc.h>

namespace wce::media {

void KeepHeapsSmall() {
    static const bool done = (::mallopt(M_ARENA_MAX, 1), ::mallopt(M_MMAP_THRESHOLD, 128 * 1024),
                              ::mallopt(M_TRIM_THRESHOLD, 256 * 1024), true);
    (void)done;
}

}  // namespace wce::media

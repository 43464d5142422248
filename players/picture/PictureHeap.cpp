// The viewer's heap setting for decoded pictures.
#include "players/picture/PictureHeap.h"

#include <malloc.h>

namespace photino {

// Decoded pictures are large, short-lived buffers (the file's bytes, the decoder's pixels, then the
// image's). The viewer keeps them in its heap, and the space they free for the next picture, so that
// decoding picture after picture does not fault fresh pages in each time: on some hosts those page
// faults cost several times the decoding itself. Only this program asks for it; other programs keep
// the default.
void UsePictureHeap() {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

}  // namespace photino

// The picture viewer's application object (the framework's entry point runs it).
#include <malloc.h>

#include "players/picture/PhotinoApp.h"

namespace {
// Decoded pictures are large, short-lived buffers (the decoder's rows, then the image's pixels). The
// viewer keeps them in its heap, and the space they free for the next picture, so that decoding
// picture after picture does not fault fresh pages in each time: on some hosts those page faults cost
// several times the decoding itself. Only this program asks for it; other programs keep the default.
struct HeapForPictures {
    HeapForPictures() {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    }
} g_heapForPictures;
}  // namespace

CPhotinoApp theApp;

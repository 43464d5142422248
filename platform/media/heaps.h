// How a process that plays media keeps its heaps: one malloc arena and fixed thresholds.
#pragma once

namespace wce::media {

// Once per process, before the first graph or player starts its threads (a resident program that
// plays now and then calls it before its own first thread: a thread started earlier, such as the
// window connection's, would have made an arena of its own, which outlives every graph): the
// streaming and decoder threads share one malloc arena (each would otherwise make its own, whose
// freed pages stay with the process file after file), blocks of 128 KB and more (pictures, frames)
// are mapped on their own and unmapped when freed, and a free top of the heap over 256 KB is handed
// back. Fixed, for malloc would otherwise raise both thresholds itself as the decoders free large
// blocks, up to where large blocks come from the heaps for good and the heaps' tops are never
// handed back.
void KeepHeapsSmall();

}  // namespace wce::media

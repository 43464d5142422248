// A GStreamer buffer pool whose buffers lie in the window server's shared frame buffers: the
// element that writes the kit's picture (the converter or the scaler) writes it straight where the
// server shows it from, and the frame is handed over without a copy.
#pragma once

#include <gst/gst.h>

#include <memory>

#include "platform/windowing/overlay.h"

namespace wce::media {

// A new pool (a reference the caller owns). Past the program's shared buffers it hands out plain
// memory, whose frames go the copying way.
GstBufferPool* NewSharedFramePool();
// The shared frame buffer whose start holds `buffer`'s bytes; null for any other buffer.
std::shared_ptr<wm::SharedFrameBuffer> SharedFrameOf(GstBuffer* buffer);
// Answers a video sink's allocation query with a shared frame pool for the caps asked about; false
// (the query left alone) for caps that are no raw video.
bool ProposeSharedFramePool(GstQuery* allocationQuery);

}  // namespace wce::media

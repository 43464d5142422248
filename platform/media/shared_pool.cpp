// The shared frame buffer pool (see shared_pool.h).
#include "platform/media/shared_pool.h"

#include <gst/video/video.h>

namespace wce::media {
namespace {

// Wraps a shared frame buffer as GStreamer memory and finds it again from the finished buffer.
// AllocSharedFrame attaches a Holder to the memory under a private quark, and SharedFrameOf looks
// it up there. The Holder's shared_ptr keeps the frame alive as long as the memory exists, and a
// caller of SharedFrameOf gets a share of its own. ProposeSharedFramePool brings the pool into a
// pipeline by offering it in an allocation query.
struct Holder {
    std::shared_ptr<wm::SharedFrameBuffer> buffer;
};

void FreeHolder(gpointer p) { delete static_cast<Holder*>(p); }

GQuark HolderQuark() {
    static const GQuark q = g_quark_from_static_string("wce-shared-frame-buffer");
    return q;
}

}  // namespace

struct SharedFramePool {
    GstBufferPool parent;
};
struct SharedFramePoolClass {
    GstBufferPoolClass parent_class;
};

G_DEFINE_TYPE(SharedFramePool, wce_shared_frame_pool, GST_TYPE_BUFFER_POOL)

static GstFlowReturn AllocSharedFrame(GstBufferPool* pool, GstBuffer** out, GstBufferPoolAcquireParams*) {
    GstStructure* config = gst_buffer_pool_get_config(pool);
    guint size = 0;
    gst_buffer_pool_config_get_params(config, nullptr, &size, nullptr, nullptr);
    gst_structure_free(config);
    if (size == 0) return GST_FLOW_ERROR;
    auto shared = wm::SharedFrameBuffer::Create(size);
    // The fallback memory carries no Holder, so SharedFrameOf returns null for it.
    if (!shared) {
        *out = gst_buffer_new_allocate(nullptr, size, nullptr);
        return *out ? GST_FLOW_OK : GST_FLOW_ERROR;
    }
    auto* holder = new Holder{shared};
    // The memory owns the Holder and calls FreeHolder when it is freed. The qdata below has no
    // destroy function, because a second delete would follow.
    GstMemory* mem = gst_memory_new_wrapped(static_cast<GstMemoryFlags>(0), shared->Data(), shared->Size(), 0, size,
                                            holder, &FreeHolder);
    gst_mini_object_set_qdata(GST_MINI_OBJECT_CAST(mem), HolderQuark(), holder, nullptr);
    *out = gst_buffer_new();
    gst_buffer_append_memory(*out, mem);
    return GST_FLOW_OK;
}

static void wce_shared_frame_pool_class_init(SharedFramePoolClass* k) {
    GST_BUFFER_POOL_CLASS(k)->alloc_buffer = &AllocSharedFrame;
}

static void wce_shared_frame_pool_init(SharedFramePool*) {}

GstBufferPool* NewSharedFramePool() {
    return GST_BUFFER_POOL(g_object_new(wce_shared_frame_pool_get_type(), nullptr));
}

std::shared_ptr<wm::SharedFrameBuffer> SharedFrameOf(GstBuffer* buffer) {
    if (!buffer || gst_buffer_n_memory(buffer) != 1) return nullptr;
    GstMemory* mem = gst_buffer_peek_memory(buffer, 0);
    auto* holder = static_cast<Holder*>(gst_mini_object_get_qdata(GST_MINI_OBJECT_CAST(mem), HolderQuark()));
    // A nonzero offset means the bytes no longer begin at the start of the shared frame.
    if (!holder || mem->offset != 0) return nullptr;
    return holder->buffer;
}

bool ProposeSharedFramePool(GstQuery* query) {
    GstCaps* caps = nullptr;
    gboolean needPool = FALSE;
    gst_query_parse_allocation(query, &caps, &needPool);
    GstVideoInfo info;
    if (!caps || !gst_video_info_from_caps(&info, caps) || GST_VIDEO_INFO_SIZE(&info) == 0) return false;
    const guint size = static_cast<guint>(GST_VIDEO_INFO_SIZE(&info));
    GstBufferPool* pool = NewSharedFramePool();
    GstStructure* config = gst_buffer_pool_get_config(pool);
    // At least 2 buffers and, with a maximum of 0, no upper limit.
    gst_buffer_pool_config_set_params(config, caps, size, 2, 0);
    gst_buffer_pool_set_config(pool, config);
    gst_query_add_allocation_pool(query, pool, size, 2, 0);
    // The query holds its own reference to the pool, so this one is dropped.
    gst_object_unref(pool);
    return true;
}

}  // namespace wce::media

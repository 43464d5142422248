// The capture pipeline (see capture_pipeline.h).
#include "platform/media/ddraw/capture_pipeline.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/capture_input.h"
#include "platform/media/log.h"
#include "platform/media/runtime.h"

namespace wce::ddsim {

namespace {
// Builds a GStreamer pipeline from a text description, runs it and passes the converted frames to
// the caller's sink on a streaming thread. Start picks the source, crop, size and pacing, then
// starts a second thread that watches the bus; samples go from OnSample through Deliver to the
// sink. The signal state is read again for each frame, so a change shows without a restart. Close
// joins the bus thread before it takes the pipeline down, and Start runs it first, so an object
// has one pipeline at most.
constexpr int kInputW = 720, kInputH = 480;
}  // namespace

// Vertical values are doubled because a field line stands for two frame lines. A crop of left 8,
// top 10, right 712, bottom 230 becomes columns 8 to 712 and rows 20 to 460, so the result is 8,
// 8, 20, 20. An all-zero crop grows to 16 x 16 and gives 0, 704, 0, 464.
CropAmounts CropForField(const RECT& crop) {
    // Stopping at 704 leaves room for 16 columns, which also keeps the next clamp's lower bound
    // from passing its upper one.
    const int l = std::clamp<int>(crop.left, 0, kInputW - 16);
    const int r = std::clamp<int>(crop.right, l + 16, kInputW);
    const int t = std::clamp<int>(crop.top * 2, 0, kInputH - 16);
    const int b = std::clamp<int>(crop.bottom * 2, t + 16, kInputH);
    return {l, kInputW - r, t, kInputH - b};
}

struct CapturePipeline::Impl {
    GstElement* pipeline = nullptr;
    GstElement* src = nullptr;  // the test source, when it is one
    std::thread bus;
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    FrameSink sink;
    // Starts at a value that differs from signal 1, so the first frame sets the test pattern.
    std::uint32_t lastSignal = 0xFFFFFFFF;
    // Kept between frames so that its storage is reused while there is no signal.
    std::vector<std::uint16_t> black;

    static GstFlowReturn OnSample(GstAppSink* appsink, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        GstSample* sample = gst_app_sink_pull_sample(appsink);
        if (!sample) return GST_FLOW_EOS;
        self->Deliver(sample);
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    // Runs on the appsink's streaming thread. The pixels passed to the sink are valid only during
    // the call, since the buffer is unmapped or the black frame refilled afterwards.
    void Deliver(GstSample* sample) {
        GstCaps* caps = gst_sample_get_caps(sample);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (!caps || !buffer) return;
        GstStructure* st = gst_caps_get_structure(caps, 0);
        int w = 0, h = 0;
        gst_structure_get_int(st, "width", &w);
        gst_structure_get_int(st, "height", &h);
        if (w <= 0 || h <= 0) return;
        const std::uint32_t signal = wce::dev::CaptureSignal();
        // The pattern is set only on a change, and only for the test source; a file leaves src
        // null. After a loss (0) the return to 1 counts as a change too.
        if (src && signal != lastSignal && signal != 0)
            gst_util_set_object_arg(G_OBJECT(src), "pattern", signal == 1 ? "smpte" : "colors");
        lastSignal = signal;
        if (signal == 0) {
            // The black frame has the size of the real one but no row padding, hence the stride of
            // w * 2 below.
            black.assign(static_cast<std::size_t>(w) * h, 0);
            sink(black.data(), w, h, w * 2);
            return;
        }
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
        // For a width of 355, 710 bytes round up to 712; an even width needs no padding.
        const int stride = (w * 2 + 3) & ~3;  // GStreamer's RGB16 rows are 4-byte aligned
        // A buffer too short for h full rows is dropped, so the sink cannot read past the mapping.
        if (map.size >= static_cast<gsize>(stride) * h)
            sink(reinterpret_cast<const std::uint16_t*>(map.data), w, h, stride);
        gst_buffer_unmap(buffer, &map);
    }

    void WatchBus() {
        GstBus* b = gst_element_get_bus(pipeline);
        while (!stop) {
            // The 100 ms timeout bounds how long Close waits in join before this loop sees stop.
            GstMessage* m = gst_bus_timed_pop_filtered(b, 100 * GST_MSECOND,
                                                       static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
            if (!m) continue;
            if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS) {
                // The file plays in a loop.
                gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
            } else {
                GError* err = nullptr;
                gst_message_parse_error(m, &err, nullptr);
                wce::media::Log("capture input: %s; the port shows no picture", err ? err->message : "error");
                if (err) g_error_free(err);
                // Only the flag changes here; the pipeline itself stays until Close, which must
                // first join this thread.
                running = false;
                gst_message_unref(m);
                break;
            }
            gst_message_unref(m);
        }
        gst_object_unref(b);
    }

    void Close() {
        // The bus thread uses the pipeline pointer, so it has to end before the pipeline is
        // released.
        stop = true;
        if (bus.joinable()) bus.join();
        if (pipeline) {
            // Going to NULL ends the streaming threads, so the sink is not called after this.
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
        if (src) gst_object_unref(src);
        pipeline = nullptr;
        src = nullptr;
        running = false;
        // Cleared for the next Start, whose bus thread would otherwise leave its loop at once.
        stop = false;
    }
};

CapturePipeline::CapturePipeline() : impl_(std::make_unique<Impl>()) {}
CapturePipeline::~CapturePipeline() { Stop(); }

bool CapturePipeline::Start(const RECT& crop, int width, int height, bool unpaced, FrameSink sink) {
    Stop();
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return false;
    if (!wce::media::StartRuntime()) return false;
    const wce::dev::CaptureSource source = wce::dev::GetCaptureSource();
    const CropAmounts c = CropForField(crop);
    const std::string input = "video/x-raw,format=UYVY,width=720,height=480,framerate=30000/1001";
    std::string head;
    std::string file;
    if (source.kind == wce::dev::CaptureSourceKind::File) {
        file = wce::dev::CaptureFileHostPath(source.file);
        // The file is brought to the same size and rate as the test source, so the crop amounts
        // fit both.
        head = "filesrc name=file ! decodebin ! videoconvert ! videoscale add-borders=false ! videorate ! " + input +
               ",pixel-aspect-ratio=1/1";
    } else {
        head = std::string("videotestsrc name=src pattern=smpte is-live=") + (unpaced ? "false" : "true") + " ! " + input;
    }
    // Two queues: the source, the conversion and the hand-over to the overlay each run on a thread of
    // their own, so that a frame is converted while the one before it goes to the window server.
    const std::string desc = head + " ! queue max-size-buffers=3 ! videocrop left=" + std::to_string(c.left) + " right=" + std::to_string(c.right) +
                             " top=" + std::to_string(c.top) + " bottom=" + std::to_string(c.bottom) +
                             " ! videoconvertscale add-borders=false n-threads=2 ! video/x-raw,format=RGB16,width=" +
                             std::to_string(width) + ",height=" + std::to_string(height) +
                             " ! queue max-size-buffers=3 ! appsink name=sink max-buffers=2 drop=" + (unpaced ? "false" : "true") +
                             " sync=" + (unpaced || source.kind == wce::dev::CaptureSourceKind::Test ? "false" : "true");
    GError* err = nullptr;
    GstElement* p = gst_parse_launch(desc.c_str(), &err);
    // The parser can return both an element and an error, so each is released on its own.
    if (!p || err) {
        wce::media::Log("capture input: the pipeline cannot be made: %s", err ? err->message : "?");
        if (err) g_error_free(err);
        if (p) gst_object_unref(p);
        return false;
    }
    Impl& d = *impl_;
    d.pipeline = p;
    d.sink = std::move(sink);
    d.lastSignal = 0xFFFFFFFF;
    // This lookup returns a reference of its own, which Close releases apart from the pipeline's.
    d.src = gst_bin_get_by_name(GST_BIN(p), "src");
    if (GstElement* f = gst_bin_get_by_name(GST_BIN(p), "file")) {
        if (file.empty()) wce::media::Log("capture input: the source's name is not a plain file name");
        g_object_set(f, "location", file.empty() ? "/nonexistent" : file.c_str(), nullptr);
        gst_object_unref(f);
    }
    GstElement* appsink = gst_bin_get_by_name(GST_BIN(p), "sink");
    GstAppSinkCallbacks cb{};
    cb.new_sample = &Impl::OnSample;
    // Set before PLAYING so that the first sample already finds its callback and the sink stored
    // above.
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &cb, &d, nullptr);
    gst_object_unref(appsink);
    d.running = true;
    // A source that fails to start still makes Start return true; callers learn of it from
    // Running.
    if (gst_element_set_state(p, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        wce::media::Log("capture input: the source cannot start; the port shows no picture");
        d.running = false;
    }
    d.bus = std::thread([&d] { d.WatchBus(); });
    return true;
}

void CapturePipeline::Stop() { impl_->Close(); }

bool CapturePipeline::Running() const { return impl_->running; }

}  // namespace wce::ddsim

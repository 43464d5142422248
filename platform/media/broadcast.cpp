// The broadcast play graph on GStreamer: pushed TS or Layer II, the overlay plane, the mixer, the
// X-PAD of radio services and the graph's event queue.
#include "platform/media/broadcast.h"

#include <malloc.h>

#include <functional>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <mutex>

#include "platform/core/debug.h"
#include "platform/core/utf.h"
#include "platform/media/audio_out.h"
#include "platform/media/broadcast_host.h"
#include "platform/media/decoder_choice.h"
#include "platform/media/heaps.h"
#include "platform/media/runtime.h"
#include "platform/media/xpad.h"
#include "platform/windowing/control.h"
#include "platform/windowing/overlay.h"
#include "platform/windowing/winuser.h"

namespace wce::media {
namespace {

// Plays pushed broadcast data through a GStreamer pipeline: a transport stream in mode 2, Layer II
// audio in mode 1. Deliver feeds the source, and the appsink callbacks pass RGB16 pictures to the
// overlay plane and scaled PCM to the sound output. The transport stream's branches are built when
// the demuxer reports its pads, while the radio branch is complete from the start. Callers and
// streaming threads share state through mu_ and atomics. Event locks mu_ itself, so it must be
// called without it. Build must succeed before data is delivered or the graph is run.
constexpr std::uint16_t kKey565 = 0xF81F;

void Log(const std::string& s) { OutputDebugStringW(FromUtf8("[BROADCAST] " + s + "\r\n").c_str()); }

// Yields null when the element's plugin is absent, so callers check the result.
GstElement* Make(const char* factory) { return gst_element_factory_make(factory, nullptr); }

// GStreamer's callbacks hold this object as a bare pointer, so it must stay at its address until
// the pipeline has stopped.
class Graph final : public BroadcastGraph {
public:
    Graph(int mode, std::function<void(long)> onEvent) : mode_(mode), onEvent_(std::move(onEvent)) {}
    ~Graph() override {
        if (pipeline_) {
            // Going to the null state ends the streaming threads, so that no callback reaches the
            // object while its members are destroyed.
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            gst_object_unref(pipeline_);
        }
        audio_.Close();
        HideVideo();
        // The decoders' buffers are free now: give their pages back, so that a player that stays
        // resident between its uses keeps only what it holds.
        ::malloc_trim(0);
    }

    bool Build();

    int Mode() const override { return mode_; }
    HRESULT Deliver(const BYTE* bytes, DWORD count) override;
    HRESULT EnableVideo(BOOL on) override {
        // The valve is created with the video pad, so this fails until the stream has shown a
        // video track, and in radio mode.
        if (!valve_) return E_FAIL;
        // The valve sits behind the decoder, which goes on decoding while pictures are dropped.
        // The picture can therefore return without waiting for a key frame.
        g_object_set(valve_, "drop", on ? FALSE : TRUE, nullptr);
        return S_OK;
    }
    HRESULT GetDLS(WCHAR* buffer128) override {
        std::lock_guard lk(mu_);
        if (mode_ != 1) return E_FAIL;
        // The caller's buffer holds 128 characters: at most 127 of text and the terminating zero.
        std::u16string l = xpad_.Label().substr(0, 127);
        std::memcpy(buffer128, l.c_str(), (l.size() + 1) * sizeof(WCHAR));
        return S_OK;
    }
    HRESULT GetSLS(BYTE* buffer, DWORD size) override {
        std::lock_guard lk(mu_);
        const auto& s = xpad_.Slide();
        // The test for size < 8 must come before the subtraction, which would wrap around in
        // unsigned arithmetic. A slide of 100 bytes needs a buffer of 108.
        if (mode_ != 1 || s.empty() || size < 8 || s.size() > size - 8) return E_FAIL;
        std::memset(buffer, 0, 8);
        const std::uint32_t n = static_cast<std::uint32_t>(s.size());
        // The 8-byte head is four zero bytes and then the slide's length; the slide itself follows
        // from byte 8.
        std::memcpy(buffer + 4, &n, 4);
        std::memcpy(buffer + 8, s.data(), s.size());
        return S_OK;
    }
    HRESULT SetVolumeFactor(int gain) override {
        gain_ = gain;
        return S_OK;
    }
    HRESULT PutVolume(long v) override {
        // The volume is in hundredths of a decibel, from 0 for full level down to -10000 for
        // silence.
        if (v > 0 || v < -10000) return E_INVALIDARG;
        volume_ = v;
        return S_OK;
    }
    long Volume() const override { return volume_; }
    HRESULT PrepareVideo() override { return mode_ == 2 ? S_OK : E_FAIL; }
    HRESULT ShowVideo() override;
    HRESULT HideVideo() override;
    BOOL IsVideoShown() const override {
        std::lock_guard lk(mu_);
        return shown_;
    }
    HRESULT SetDestination(const RECT& r) override;
    HRESULT Run() override {
        // A state change still in progress counts as success; GetState can be used to wait for it.
        return gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ? E_FAIL : S_OK;
    }
    HRESULT Stop() override {
        // An audio callback may be waiting in Write for room in the queue. Flushing lets it
        // return, as the state change has to wait for the streaming threads to finish.
        audio_.SetFlushing(true);
        const bool ok = gst_element_set_state(pipeline_, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
        audio_.SetFlushing(false);
        std::lock_guard lk(mu_);
        // Half a frame from before the stop must not be joined to bytes delivered after a restart.
        pending_.clear();
        return ok ? S_OK : E_FAIL;
    }
    HRESULT GetState(DWORD timeoutMs, int* state) override {
        GstState cur = GST_STATE_NULL, pend = GST_STATE_VOID_PENDING;
        // Waits up to the given time, converted from milliseconds to nanoseconds. When it runs
        // out, the state reached so far is reported and the call still succeeds.
        gst_element_get_state(pipeline_, &cur, &pend, static_cast<GstClockTime>(timeoutMs) * GST_MSECOND);
        *state = cur == GST_STATE_PLAYING ? kGraphRunning : cur == GST_STATE_PAUSED ? kGraphPaused : kGraphStopped;
        return S_OK;
    }
    HRESULT SetNotifyWindow(HWND hwnd, UINT msg, LONG_PTR instance) override {
        // The three values are set under one lock, so that Event cannot pair a new window with an
        // old message.
        std::lock_guard lk(mu_);
        notify_ = hwnd;
        msg_ = msg;
        instance_ = instance;
        return S_OK;
    }
    // Does not wait: the timeout is ignored and an empty queue returns E_ABORT at once.
    HRESULT GetEvent(long* code, LONG_PTR* p1, LONG_PTR* p2, DWORD) override {
        std::lock_guard lk(mu_);
        if (events_.empty()) return static_cast<HRESULT>(0x80004004);  // E_ABORT
        *code = events_.front();
        *p1 = *p2 = 0;
        events_.pop_front();
        return S_OK;
    }
    // Events carry zero in both parameters, so there is nothing to free.
    HRESULT FreeEventParams(long, LONG_PTR, LONG_PTR) override { return S_OK; }
    HRESULT ReconnectAudio() override { return S_OK; }  // the audio branch follows format changes itself
    std::uint32_t FramesShown() const override { return frames_; }
    void VideoSize(int* w, int* h) const override {
        std::lock_guard lk(mu_);
        *w = videoW_;
        *h = videoH_;
    }

private:
    // Copies the target under the lock but posts and calls back after releasing it, so that a
    // handler may call GetEvent or other locking methods without a deadlock.
    void Event(long code) {
        HWND h;
        UINT m;
        LONG_PTR inst;
        {
            std::lock_guard lk(mu_);
            events_.push_back(code);
            // Keeps the newest 64 codes, so that the queue stays bounded when nobody reads it.
            if (events_.size() > 64) events_.pop_front();
            h = notify_;
            m = msg_;
            inst = instance_;
        }
        if (h) PostMessageW(h, m, 0, inst);
        if (onEvent_) onEvent_(code);
    }
    void Push(const BYTE* bytes, std::size_t n) {
        // Copies the bytes, so the caller may reuse its memory at once. The push then takes over
        // the buffer, which is why it is not released here.
        GstBuffer* b = gst_buffer_new_memdup(bytes, n);
        gst_app_src_push_buffer(GST_APP_SRC(src_), b);
    }
    GstElement* AudioBranch(GstElement* first);
    void Activate(std::initializer_list<GstElement*> elements);
    static void OnPadAdded(GstElement*, GstPad* pad, gpointer self);
    static GstFlowReturn OnVideoSample(GstElement* sink, gpointer self);
    static GstFlowReturn OnAudioSample(GstElement* sink, gpointer self);
    static GstBusSyncReply OnBus(GstBus*, GstMessage* msg, gpointer self);

    const int mode_;
    const std::function<void(long)> onEvent_;
    GstElement* pipeline_ = nullptr;
    GstElement* src_ = nullptr;
    GstElement* valve_ = nullptr;
    mutable std::mutex mu_;
    std::deque<long> events_;
    HWND notify_ = nullptr;
    UINT msg_ = 0;
    LONG_PTR instance_ = 0;
    // 720 is a factor of one: 360 halves the samples and 1440 doubles them.
    std::atomic<int> gain_{720};
    // The graph starts silent, until PutVolume sets a level.
    std::atomic<long> volume_{-10000};
    AudioOut audio_;
    bool shown_ = false;
    RECT dest_{0, 0, 0, 0};
    int videoW_ = 0, videoH_ = 0;
    std::atomic<std::uint32_t> frames_{0};
    // Each start event is sent once in the life of the graph, since Stop leaves these flags set.
    std::atomic<bool> firstVideo_{false}, firstAudio_{false};
    bool videoLinked_ = false, audioLinked_ = false;
    // radio: bytes not yet a whole frame, and the frames' X-PAD
    std::vector<std::uint8_t> pending_;
    XPadDecoder xpad_;
};

// Adds the converters and the sink behind first, which must already be in the pipeline. Radio uses
// it while building and the transport stream when its audio pad appears; null means that an
// element or a link failed.
GstElement* Graph::AudioBranch(GstElement* first) {
    GstElement* convert = Make("audioconvert");
    GstElement* resample = Make("audioresample");
    GstElement* caps = Make("capsfilter");
    GstElement* sink = Make("appsink");
    if (!first || !convert || !resample || !caps || !sink) return nullptr;
    // This must match the format AudioOut opens, and OnAudioSample reads the data as 16-bit
    // samples.
    GstCaps* c = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                     "interleaved", "rate", G_TYPE_INT, AudioOut::kRate, "channels", G_TYPE_INT,
                                     AudioOut::kChannels, nullptr);
    g_object_set(caps, "caps", c, nullptr);
    gst_caps_unref(c);
    // The sink does not wait for the clock; the pace comes from AudioOut, whose Write blocks. With
    // 8 buffers and no dropping, a full sink holds back the elements before it instead of losing
    // sound.
    g_object_set(sink, "sync", FALSE, "max-buffers", 8u, "emit-signals", TRUE, "enable-last-sample", FALSE, nullptr);
    g_signal_connect(sink, "new-sample", G_CALLBACK(&Graph::OnAudioSample), this);
    // Elements have to share a bin before they can be linked, so adding comes first.
    gst_bin_add_many(GST_BIN(pipeline_), convert, resample, caps, sink, nullptr);
    if (!gst_element_link_many(first, convert, resample, caps, sink, nullptr)) return nullptr;
    Activate({convert, resample, caps, sink});
    return convert;
}

// Brings a branch added while the graph runs to the graph's state, sink first. The demuxer adds its
// pads as the first data passes, while the graph is still on its way to running: a branch synced to
// the state of that moment would stay paused, its sink waiting to preroll, and block the demuxer.
void Graph::Activate(std::initializer_list<GstElement*> elements) {
    // The target state belongs to the pipeline's own lock, as another thread may be changing it.
    GST_OBJECT_LOCK(pipeline_);
    const GstState target = GST_STATE_TARGET(pipeline_);
    GST_OBJECT_UNLOCK(pipeline_);
    // Going backwards, each element is ready to take data before the one that feeds it starts.
    for (auto it = std::rbegin(elements); it != std::rend(elements); ++it) {
        if (target == GST_STATE_PLAYING) gst_element_set_state(*it, GST_STATE_PLAYING);
        else gst_element_sync_state_with_parent(*it);
    }
}

// Builds the fixed part of the graph and leaves it in the ready state. For a transport stream that
// ends at the demuxer, whose outputs are unknown until data arrives.
bool Graph::Build() {
    if (!StartRuntime(/*playbackWarmUp=*/false)) return false;
    pipeline_ = gst_pipeline_new(mode_ == 2 ? "dmb-graph" : "dab-graph");
    src_ = Make("appsrc");
    if (!pipeline_ || !src_) return false;
    GstCaps* sc = mode_ == 2 ? gst_caps_new_simple("video/mpegts", "systemstream", G_TYPE_BOOLEAN, TRUE, "packetsize",
                                                   G_TYPE_INT, 188, nullptr)
                             : gst_caps_new_simple("audio/mpeg", "mpegversion", G_TYPE_INT, 1, nullptr);
    // With blocking off, Deliver does not wait for the decoders. The cast is required: the call
    // takes variable arguments and reads 64 bits for this property.
    g_object_set(src_, "caps", sc, "is-live", TRUE, "block", FALSE, "max-bytes", static_cast<guint64>(1 << 20), nullptr);
    gst_caps_unref(sc);
    gst_bin_add(GST_BIN(pipeline_), src_);
    if (mode_ == 2) {
        GstElement* demux = Make("tsdemux");
        if (!demux) return false;
        gst_bin_add(GST_BIN(pipeline_), demux);
        if (!gst_element_link(src_, demux)) return false;
        g_signal_connect(demux, "pad-added", G_CALLBACK(&Graph::OnPadAdded), this);
    } else {
        GstElement* parse = Make("mpegaudioparse");
        GstElement* dec = MakeDecoderFor("audio/mpeg, mpegversion=(int)1, layer=(int)2");
        if (!parse || !dec) return false;
        gst_bin_add_many(GST_BIN(pipeline_), parse, dec, nullptr);
        if (!gst_element_link_many(src_, parse, dec, nullptr) || !AudioBranch(dec)) return false;
    }
    GstBus* bus = gst_element_get_bus(pipeline_);
    // The handler runs on the thread that posts the message, so no main loop is needed to receive
    // errors or the end of the stream.
    gst_bus_set_sync_handler(bus, &Graph::OnBus, this, nullptr);
    gst_object_unref(bus);
    return gst_element_set_state(pipeline_, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE;
}

// Runs on a streaming thread for each pad the demuxer adds. The first H.264 and the first AAC
// stream get a branch; other pads stay unlinked.
void Graph::OnPadAdded(GstElement*, GstPad* pad, gpointer p) {
    auto* self = static_cast<Graph*>(p);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    // A new pad may have no caps fixed yet; the query then tells what it can carry.
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* st = caps && gst_caps_get_size(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
    // Copied into a string because the structure belongs to the caps, which are released on the
    // next line.
    const std::string name = st ? gst_structure_get_name(st) : "";
    if (caps) gst_caps_unref(caps);
    GstElement* first = nullptr;
    if (name == "video/x-h264" && !self->videoLinked_) {
        // The queue gives this branch a thread of its own, so that decoding does not run on the
        // demuxer's thread.
        GstElement* q = Make("queue");
        GstElement* parse = Make("h264parse");
        GstElement* dec = MakeDecoderFor("video/x-h264, stream-format=(string)byte-stream, alignment=(string)au");
        self->valve_ = Make("valve");
        GstElement* convert = Make("videoconvert");
        GstElement* capsf = Make("capsfilter");
        GstElement* sink = Make("appsink");
        if (!q || !parse || !dec || !self->valve_ || !convert || !capsf || !sink) return;
        // OnVideoSample hands the data on as 16-bit pixels, so the format must be RGB16.
        GstCaps* c = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGB16", nullptr);
        g_object_set(capsf, "caps", c, nullptr);
        gst_caps_unref(c);
        // Unlike the audio sink, this one drops: when the overlay is slow, the oldest of the two
        // waiting pictures gives way to a newer one and the branch is not held up.
        g_object_set(sink, "sync", FALSE, "max-buffers", 2u, "drop", TRUE, "emit-signals", TRUE, "enable-last-sample", FALSE,
                     nullptr);
        g_signal_connect(sink, "new-sample", G_CALLBACK(&Graph::OnVideoSample), self);
        gst_bin_add_many(GST_BIN(self->pipeline_), q, parse, dec, self->valve_, convert, capsf, sink, nullptr);
        gst_element_link_many(q, parse, dec, self->valve_, convert, capsf, sink, nullptr);
        self->Activate({q, parse, dec, self->valve_, convert, capsf, sink});
        first = q;
        self->videoLinked_ = true;
    } else if (name == "audio/mpeg" && !self->audioLinked_) {
        GstElement* q = Make("queue");
        GstElement* parse = Make("aacparse");
        GstElement* dec = MakeDecoderFor("audio/mpeg, mpegversion=(int)4");
        if (!q || !parse || !dec) return;
        gst_bin_add_many(GST_BIN(self->pipeline_), q, parse, dec, nullptr);
        gst_element_link_many(q, parse, dec, nullptr);
        if (!self->AudioBranch(dec)) return;
        // AudioBranch has already started the rear of the branch, so the front follows it and the
        // sink-first order is kept.
        self->Activate({q, parse, dec});
        first = q;
        self->audioLinked_ = true;
    }
    if (!first) return;
    GstPad* sinkPad = gst_element_get_static_pad(first, "sink");
    // Linked to the demuxer last, when the branch has been started and its elements can take the
    // first buffer.
    if (gst_pad_link(pad, sinkPad) != GST_PAD_LINK_OK) Log("cannot link " + name);
    gst_object_unref(sinkPad);
}

HRESULT Graph::Deliver(const BYTE* bytes, DWORD count) {
    if (!bytes || count == 0) return S_OK;
    if (mode_ == 2) {
        Push(bytes, count);
        return S_OK;
    }
    // Radio: whole Layer II frames, each read for its X-PAD on the way.
    std::vector<std::vector<std::uint8_t>> frames;
    // Collects the flags of all frames in this call, so that several new labels in one delivery
    // give a single event.
    int found = 0;
    {
        std::lock_guard lk(mu_);
        // Frames may be split between calls. With frames of 384 bytes, a first delivery of 1000
        // sends two frames and keeps 232 bytes for the next.
        pending_.insert(pending_.end(), bytes, bytes + count);
        std::size_t pos = 0;
        while (pos + 4 <= pending_.size()) {
            const Mp2Header h = ParseMp2Header(&pending_[pos], pending_.size() - pos);
            if (h.length == 0) {
                ++pos;  // resynchronise
                continue;
            }
            // The frame is not complete, so it stays in pending_ from its header on.
            if (pos + static_cast<std::size_t>(h.length) > pending_.size()) break;
            found |= xpad_.FeedFrame(&pending_[pos], static_cast<std::size_t>(h.length));
            frames.emplace_back(pending_.begin() + static_cast<std::ptrdiff_t>(pos),
                                pending_.begin() + static_cast<std::ptrdiff_t>(pos) + h.length);
            pos += static_cast<std::size_t>(h.length);
        }
        // Removes the frames taken and the bytes skipped in one step, leaving the unfinished tail.
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pos));
        // Limits what can pile up while a frame stays incomplete.
        if (pending_.size() > 8192) pending_.clear();
    }
    // Pushing and reporting happen after the lock is released; Event takes the same lock and would
    // otherwise deadlock.
    for (auto& f : frames) Push(f.data(), f.size());
    if (found & XPadDecoder::kNewLabel) Event(kEcDynamicLabel);
    if (found & XPadDecoder::kNewSlide) Event(kEcSlideShow);
    return S_OK;
}

HRESULT Graph::ShowVideo() {
    if (mode_ != 2) return E_FAIL;
    std::lock_guard lk(mu_);
    // Remembered even while the rectangle is empty. SetDestination then turns the plane on, so the
    // two calls may come in either order.
    shown_ = true;
    if (dest_.right > dest_.left && dest_.bottom > dest_.top) wm::SetOverlayPlane(true, dest_, kKey565);
    return S_OK;
}

HRESULT Graph::HideVideo() {
    std::lock_guard lk(mu_);
    // The plane is switched off only if this graph had shown it, so a second call, as from the
    // destructor, does nothing.
    if (shown_) wm::SetOverlayPlane(false, dest_, kKey565);
    shown_ = false;
    return S_OK;
}

HRESULT Graph::SetDestination(const RECT& r) {
    std::lock_guard lk(mu_);
    dest_ = r;
    if (shown_ && r.right > r.left && r.bottom > r.top) wm::SetOverlayPlane(true, dest_, kKey565);
    return S_OK;
}

GstFlowReturn Graph::OnVideoSample(GstElement* sink, gpointer p) {
    auto* self = static_cast<Graph*>(p);
    GstSample* s = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!s) return GST_FLOW_OK;
    GstVideoInfo info;
    // The buffer belongs to the sample and is valid until the sample is released below.
    GstBuffer* buf = gst_sample_get_buffer(s);
    GstMapInfo map;
    if (buf && gst_video_info_from_caps(&info, gst_sample_get_caps(s)) && gst_buffer_map(buf, &map, GST_MAP_READ)) {
        const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
        // The length of a row in memory, which may be more than the width times 2.
        const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
        bool shown;
        {
            std::lock_guard lk(self->mu_);
            self->videoW_ = w;
            self->videoH_ = h;
            shown = self->shown_ && self->dest_.right > self->dest_.left;
        }
        // Counts a picture when the overlay accepted it; pictures decoded while hidden are not
        // counted.
        if (shown && wm::SetOverlayFrame(reinterpret_cast<const std::uint16_t*>(map.data), w, h, stride)) ++self->frames_;
        gst_buffer_unmap(buf, &map);
        // The exchange lets just the first decoded picture raise the event, whether or not it is
        // shown.
        if (!self->firstVideo_.exchange(true)) self->Event(kEcVideoStarted);
    }
    gst_sample_unref(s);
    return GST_FLOW_OK;
}

GstFlowReturn Graph::OnAudioSample(GstElement* sink, gpointer p) {
    auto* self = static_cast<Graph*>(p);
    GstSample* s = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!s) return GST_FLOW_OK;
    GstBuffer* buf = gst_sample_get_buffer(s);
    GstMapInfo map;
    if (buf && gst_buffer_map(buf, &map, GST_MAP_READ)) {
        const long v = self->volume_;
        // -2000 gives 10 to the power -1 = 0.1, and with a gain of 360 the factor is 0.05, so a
        // sample of 10000 becomes 500. The lowest volume is set to exact zero, as the formula
        // would leave 0.00001.
        const double factor = v <= -10000 ? 0.0 : self->gain_ / 720.0 * std::pow(10.0, v / 2000.0);
        std::vector<std::int16_t> pcm(map.size / 2);
        std::memcpy(pcm.data(), map.data, pcm.size() * 2);
        // A gain above 720 can exceed 16 bits: 20000 doubled is held at 32767 instead of wrapping
        // to a negative value.
        for (auto& x : pcm) x = static_cast<std::int16_t>(std::clamp(std::lround(x * factor), -32768L, 32767L));
        gst_buffer_unmap(buf, &map);
        // May wait for room in the queue, so the buffer is unmapped first and the scaled copy is
        // passed on.
        self->audio_.Write(pcm.data(), pcm.size() * 2);
        if (!self->firstAudio_.exchange(true)) self->Event(kEcAudioStarted);
    }
    gst_sample_unref(s);
    return GST_FLOW_OK;
}

// Turns the end of the stream and errors into graph events, on the thread that posted the message;
// other messages are discarded.
GstBusSyncReply Graph::OnBus(GstBus*, GstMessage* msg, gpointer p) {
    auto* self = static_cast<Graph*>(p);
    switch (GST_MESSAGE_TYPE(msg)) {
        case GST_MESSAGE_EOS: self->Event(kEcComplete); break;
        case GST_MESSAGE_ERROR: {
            GError* err = nullptr;
            // The parsed error is a copy owned by this function and has to be freed.
            gst_message_parse_error(msg, &err, nullptr);
            Log(std::string("error: ") + (err ? err->message : "?"));
            if (err) g_error_free(err);
            self->Event(kEcErrorAbort);
            break;
        }
        default: break;
    }
    // A sync handler that drops a message owns it: unreleased, each message would keep its source
    // (the pipeline itself among them) alive, and with it every element, thread and descriptor.
    gst_message_unref(msg);
    return GST_BUS_DROP;
}

}  // namespace

void BroadcastPluginsOnly() {
    // appsrc and appsink; tsdemux; the audio and H.264 parsers; queue, valve and capsfilter; the
    // converters; the light decoders the graph takes (MakeDecoderFor).
    LimitPlugins({"libgstapp.so", "libgstmpegtsdemux.so", "libgstaudioparsers.so", "libgstvideoparsersbad.so",
                  "libgstcoreelements.so", "libgstvideoconvertscale.so", "libgstaudioconvert.so",
                  "libgstaudioresample.so", "libgstopenh264.so", "libgstfaad.so", "libgstmpg123.so"});
}

std::unique_ptr<BroadcastGraph> CreateBroadcastGraphHere(int mode, std::function<void(long)> onEvent) {
    // Other modes are refused here, because the graph treats whatever is not 2 as radio while
    // building.
    if (mode != 1 && mode != 2) return nullptr;
    KeepHeapsSmall();
    auto g = std::make_unique<Graph>(mode, std::move(onEvent));
    // On failure the destructor takes down whatever part was built, and copes with a pipeline that
    // was not created.
    if (!g->Build()) {
        Log("cannot build the play graph (GStreamer or an element is missing)");
        return nullptr;
    }
    return g;
}

}  // namespace wce::media

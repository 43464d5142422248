// The kit's player: playbin, bus thread, states and events (see player.h and csrmedia.h).
#include "platform/media/player.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/core/pathmap.h"
#include "platform/media/decoder_choice.h"
#include "platform/media/event_pool.h"
#include "platform/media/log.h"
#include "platform/media/published.h"
#include "platform/media/runtime.h"
#include "platform/media/shared_pool.h"
#include "platform/windowing/winuser.h"

namespace wce::media {
namespace {

constexpr std::int64_t kPrerollLimitMs = 8000;

constexpr std::int64_t kFileCheckMs = 500;
constexpr std::int64_t kPublishMs = 100;
constexpr std::int64_t kDurationRepostMs = 1000;
constexpr std::int64_t kDurationCheckMs = 250;
constexpr GstClockTime kBusWait = 50 * GST_MSECOND;
constexpr std::int64_t kLookMs = 20;
// Sound is handed to the mixer this much ahead of its time, about what the mixer keeps queued.
constexpr gint64 kAudioLead = 100 * GST_MSECOND;

constexpr guint kPicturesAhead = 1;

constexpr guint kPlayFlagVideo = 1u << 0;
constexpr guint kPlayFlagAudio = 1u << 1;
// The kit's sink bins convert for themselves: playbin adds no converters of its own before them.
constexpr guint kPlayFlagNativeAudio = 1u << 5;
// The picture goes to the kit's own sink bin as the decoder gives it: without this flag the play
// bin scales it ahead of the bin to the frame bound, and the size seen there (the content size the
// 4:3 fit works from) would be the bound, not the film's.
constexpr guint kPlayFlagNativeVideo = 1u << 6;

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t FileSize(const std::string& host) {
    struct stat st {};
    return ::stat(host.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

GstCaps* VideoCapsBound(int w, int h) {
    return gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGB16", "width", GST_TYPE_INT_RANGE, 1,
                               std::max(w, 1), "height", GST_TYPE_INT_RANGE, 1, std::max(h, 1), nullptr);
}

// Adds elements to a bin, links them in order and gives the bin a sink pad at the first one.
bool BuildChain(GstElement* bin, std::initializer_list<GstElement*> chain) {
    GstElement* prev = nullptr;
    for (GstElement* e : chain) {
        if (!e) return false;
        gst_bin_add(GST_BIN(bin), e);
        if (prev && !gst_element_link(prev, e)) return false;
        prev = e;
    }
    GstPad* target = gst_element_get_static_pad(*chain.begin(), "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", target));
    gst_object_unref(target);
    return true;
}

// A demuxer that has stopped reading (its task paused) without having made a single stream: the
// file can never preroll. Its error does not always reach the bus: the automatic plugger drops the
// errors an element posts while it is still bringing that element up, and a file without its index
// fails that early.
bool DemuxerStoppedEmpty(GstElement* pipeline, std::string* name) {
    bool found = false;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    bool done = false;
    while (!done && !found) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK: {
            auto* e = GST_ELEMENT(g_value_get_object(&item));
            GstElementFactory* f = gst_element_get_factory(e);
            const char* klass = f ? gst_element_factory_get_metadata(f, GST_ELEMENT_METADATA_KLASS) : nullptr;
            if (klass && std::strstr(klass, "Demux")) {
                GST_OBJECT_LOCK(e);
                const bool noStreams = e->numsrcpads == 0;
                GST_OBJECT_UNLOCK(e);
                GstPad* sink = noStreams ? gst_element_get_static_pad(e, "sink") : nullptr;
                if (sink) {
                    if (gst_pad_get_task_state(sink) == GST_TASK_PAUSED) {
                        found = true;
                        if (name) *name = GST_OBJECT_NAME(e);
                    }
                    gst_object_unref(sink);
                }
            }
            g_value_reset(&item);
            break;
        }
        case GST_ITERATOR_RESYNC: gst_iterator_resync(it); break;
        default: done = true; break;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

// The play bin's queue before the picture's sink bin: one decoded picture ahead (it keeps three,
// 0.5 MB each at 720x480, and the decoder's own store holds the pictures it refers to).
void OnVideoQueueAdded(GstBin*, GstBin*, GstElement* e, gpointer) {
    GstElementFactory* f = gst_element_get_factory(e);
    if (f && std::strcmp(GST_OBJECT_NAME(f), "queue") == 0 && std::strcmp(GST_OBJECT_NAME(e), "vqueue") == 0)
        g_object_set(e, "max-size-buffers", kPicturesAhead, nullptr);
}

}  // namespace

bool GetPlayerStats(ICSRPlayer* player, PlayerStats* out) {
    auto* p = dynamic_cast<Player*>(player);
    if (!p || !out) return false;
    *out = p->Stats();
    return true;
}

Player::Player() {
    published_ = AcquirePublished();
    Publish();
}

Player::~Player() {
    Teardown();
    ReleasePublished(published_);
}

HRESULT Player::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_ICSRPlayer)
        *out = static_cast<ICSRPlayer*>(this);
    else if (iid == IID_ICSREvents)
        *out = static_cast<ICSREvents*>(this);
    else if (iid == IID_ICSRVideo)
        *out = static_cast<ICSRVideo*>(this);
    else if (iid == IID_ICSRAudio)
        *out = static_cast<ICSRAudio*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG Player::AddRef() { return ++refs_; }

ULONG Player::Release() {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
}

// ---- opening and closing ----

void Player::Teardown() {
    stop_ = true;
    if (bus_.joinable()) bus_.join();
    stop_ = false;
    GstElement* pipeline = nullptr;
    {
        std::lock_guard lk(mu_);
        pipeline = pipeline_;
        pipeline_ = nullptr;
        videoCaps_ = nullptr;
    }
    if (pipeline) {
        // Writers blocked on a full mixer queue and frames on their way return at once.
        audio_.SetFlushing(true);
        videoFlushing_ = true;
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        audio_.SetFlushing(false);
        videoFlushing_ = false;
    }
    audio_.Close();
    video_.Release();
    // The streaming threads' heaps keep what the pipeline freed (decoded pictures, queues): handed
    // back, so that a closed player is as small as before it played.
    if (pipeline) ::malloc_trim(0);
}

HRESULT Player::Open(LPCWSTR path) {
    std::string host;
    HRESULT hr = ResolveMediaPath(path, &host);
    if (FAILED(hr)) return hr;
    Teardown();

    bool wantVideo = false;
    {
        std::lock_guard lk(mu_);
        HWND w = video_.Window();
        wantVideo = w && IsWindowVisible(w);
    }
    video_.Track();
    int bw = 0, bh = 0;
    video_.MaxFrameSize(&bw, &bh);

    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin) return E_FAIL;
    gchar* uri = gst_filename_to_uri(host.c_str(), nullptr);
    g_object_set(playbin, "uri", uri, "flags",
                 kPlayFlagAudio | kPlayFlagNativeAudio | (wantVideo ? kPlayFlagVideo | kPlayFlagNativeVideo : 0u),
                 nullptr);
    g_free(uri);

    GstElement* vcaps = nullptr;
    if (wantVideo) {
        GstElement* vbin = gst_bin_new("kit-video");
        GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
        GstElement* scale = gst_element_factory_make("videoscale", nullptr);
        vcaps = gst_element_factory_make("capsfilter", nullptr);
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        if (vcaps) {
            GstCaps* c = VideoCapsBound(bw, bh);
            g_object_set(vcaps, "caps", c, nullptr);
            gst_caps_unref(c);
        }
        if (!BuildChain(vbin, {convert, scale, vcaps, sink})) {
            gst_object_unref(vbin);
            gst_object_unref(playbin);
            return E_FAIL;
        }
        g_object_set(sink, "sync", TRUE, "max-buffers", 2u, "enable-last-sample", FALSE, "emit-signals", TRUE, nullptr);
        g_signal_connect(sink, "new-sample", G_CALLBACK(&Player::OnVideoSample), this);
        g_signal_connect(sink, "new-preroll", G_CALLBACK(&Player::OnVideoPreroll), this);
        GstPad* in = gst_element_get_static_pad(convert, "sink");
        gst_pad_add_probe(in, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &Player::OnVideoCaps, this, nullptr);
        gst_object_unref(in);
        // The picture is written straight into buffers the window server shows from.
        GstPad* out = gst_element_get_static_pad(sink, "sink");
        gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, &Player::OnVideoAllocation, nullptr, nullptr);
        gst_object_unref(out);
        g_object_set(playbin, "video-sink", vbin, nullptr);
    } else {
        // No picture: a sink that takes anything (so no display sink is ever tried) and no video
        // decoder at all.
        g_object_set(playbin, "video-sink", gst_element_factory_make("fakesink", nullptr), nullptr);
    }
    ChooseDecoders(playbin, wantVideo);
    if (wantVideo) g_signal_connect(playbin, "deep-element-added", G_CALLBACK(&OnVideoQueueAdded), nullptr);
    {
        GstElement* abin = gst_bin_new("kit-audio");
        GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
        GstElement* resample = gst_element_factory_make("audioresample", nullptr);
        GstElement* acaps = gst_element_factory_make("capsfilter", nullptr);
        GstElement* sink = gst_element_factory_make("appsink", nullptr);
        if (acaps) {
            GstCaps* c = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                             "interleaved", "rate", G_TYPE_INT, AudioOut::kRate, "channels", G_TYPE_INT,
                                             AudioOut::kChannels, nullptr);
            g_object_set(acaps, "caps", c, nullptr);
            gst_caps_unref(c);
        }
        if (!BuildChain(abin, {convert, resample, acaps, sink})) {
            gst_object_unref(abin);
            gst_object_unref(playbin);
            return E_FAIL;
        }
        g_object_set(sink, "sync", TRUE, "ts-offset", -kAudioLead, "max-buffers", 4u, "enable-last-sample", FALSE,
                     "emit-signals", TRUE, nullptr);
        g_signal_connect(sink, "new-sample", G_CALLBACK(&Player::OnAudioSample), this);
        g_signal_connect(sink, "eos", G_CALLBACK(&Player::OnAudioEos), this);
        GstPad* in = gst_element_get_static_pad(sink, "sink");
        gst_pad_add_probe(in, GST_PAD_PROBE_TYPE_EVENT_FLUSH, &Player::OnAudioFlush, this, nullptr);
        gst_object_unref(in);
        g_object_set(playbin, "audio-sink", abin, nullptr);
    }

    std::u16string dev(path);
    audio_.SetName(dev);
    {
        std::lock_guard lk(mu_);
        pipeline_ = playbin;
        videoCaps_ = vcaps;
        boundW_ = bw;
        boundH_ = bh;
        hasVideoBranch_ = wantVideo;
        devicePath_ = dev;
        hostPath_ = host;
        openSize_ = FileSize(host);
        settled_ = CSR_STATE_IDLE;
        target_ = CSR_STATE_PAUSED;
        failed_ = prerolled_ = seeking_ = atEnd_ = false;
        pendingSeek_ = -1;
        lastPos_ = -1;
        durationMs_ = postedDuration_ = -1;
        durationPostedAt_ = 0;
        openedAt_ = lastFileCheck_ = NowMs();
        prerollLimitMs_ = LimitAtLeast(kPrerollLimitMs);
        settledAt_ = -1;
        frames_ = 0;
        firstFrameAt_ = -1;
        lastFrameMs_ = -1;
    }
    PublishPath(published_, dev);
    Publish();
    bus_ = std::thread([this] { BusLoop(); });
    if (gst_element_set_state(playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        std::lock_guard lk(mu_);
        FailLocked(E_FAIL);
    }
    FlushPosts();
    return S_OK;
}

// ---- controls ----

LONG Player::GetState() {
    std::lock_guard lk(mu_);
    return settled_;
}

HRESULT Player::Play() {
    std::lock_guard lk(mu_);
    if (!pipeline_ || failed_) return E_FAIL;
    target_ = CSR_STATE_PLAYING;
    // Before the first preroll the bus thread starts playing once it has settled (and sought).
    if (prerolled_ && pendingSeek_ < 0 && gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return E_FAIL;
    return S_OK;
}

HRESULT Player::Pause() {
    std::lock_guard lk(mu_);
    if (!pipeline_ || failed_) return E_FAIL;
    target_ = CSR_STATE_PAUSED;
    if (prerolled_ && gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return E_FAIL;
    return S_OK;
}

void Player::SeekLocked(LONG ms) {
    // Video seeks to the key frame at or before the target; sound alone lands exactly (A-B repeat).
    GstSeekFlags flags = static_cast<GstSeekFlags>(
        GST_SEEK_FLAG_FLUSH | (hasVideoBranch_ ? (GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE) : GST_SEEK_FLAG_ACCURATE));
    seeking_ = true;
    seekTarget_ = ms;
    atEnd_ = false;
    if (!gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, flags, static_cast<gint64>(ms) * GST_MSECOND)) {
        seeking_ = false;
        Log("seek to %d ms refused", static_cast<int>(ms));
    }
}

HRESULT Player::Seek(LONG ms, LONG /*s: the same target in seconds*/) {
    std::lock_guard lk(mu_);
    if (!pipeline_ || failed_) return E_FAIL;
    if (ms < 0) ms = 0;
    if (!prerolled_ || seeking_) {
        pendingSeek_ = ms;  // applied when the current preroll or seek has settled
        seekTarget_ = ms;
        return S_OK;
    }
    SeekLocked(ms);
    return seeking_ ? S_OK : E_FAIL;
}

LONG Player::QueryPositionLocked() {
    if (!pipeline_ || failed_ || !prerolled_) return CSR_INVALID_TIME;
    if (seeking_ || pendingSeek_ >= 0) return seekTarget_;
    if (atEnd_ && durationMs_ >= 0) return static_cast<LONG>(durationMs_);
    gint64 pos = 0;
    if (!gst_element_query_position(pipeline_, GST_FORMAT_TIME, &pos) || pos < 0) return lastPos_;
    lastPos_ = static_cast<LONG>(std::min<gint64>(pos / GST_MSECOND, 0x7FFFFFFF));
    return lastPos_;
}

LONG Player::GetPosition() {
    std::lock_guard lk(mu_);
    return QueryPositionLocked();
}

LONG Player::GetDuration() {
    std::lock_guard lk(mu_);
    if (!pipeline_ || failed_ || durationMs_ < 0) return CSR_INVALID_TIME;
    return static_cast<LONG>(std::min<std::int64_t>(durationMs_, 0x7FFFFFFF));
}

HRESULT Player::SetNotify(HWND hwnd, UINT message, LPARAM /*reserved*/) {
    if (hwnd && !IsWindow(hwnd)) return E_INVALIDARG;
    std::lock_guard lk(mu_);
    notifyHwnd_ = hwnd;
    notifyMsg_ = message;
    return S_OK;
}

HRESULT Player::SetWindow(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) return E_INVALIDARG;
    video_.SetWindow(hwnd);
    video_.Track();
    return S_OK;
}

HRESULT Player::SetForceAspectRatio(BOOL on) {
    video_.SetForceAspect(on != FALSE);
    video_.Track();
    return S_OK;
}

HRESULT Player::GetVideoSize(LONG* width, LONG* height) {
    if (!width || !height) return E_POINTER;
    int w = 0, h = 0;
    video_.ContentSize(&w, &h);
    *width = w;
    *height = h;
    return w > 0 && h > 0 ? S_OK : E_FAIL;
}

HRESULT Player::Expose() {
    video_.Expose();
    return S_OK;
}

HRESULT Player::SetVolume(DWORD word) {
    audio_.SetVolumeWord(word);
    Publish();
    return S_OK;
}

PlayerStats Player::Stats() {
    PlayerStats s;
    s.frames = frames_;
    s.lastFrameMs = lastFrameMs_;
    std::int64_t ff = firstFrameAt_;
    std::lock_guard lk(mu_);
    s.firstFrameMs = ff >= 0 ? ff - openedAt_ : -1;
    s.settledMs = settledAt_ >= 0 ? settledAt_ - openedAt_ : -1;
    s.overlay = video_.Dest();
    s.videoDecoding = hasVideoBranch_;
    return s;
}

// ---- events ----

void Player::PostLocked(std::uint32_t type, std::uint32_t value, bool badFile) {
    posts_.push_back({type, value, badFile});
}

void Player::FlushPosts() {
    std::vector<Pending> posts;
    HWND hwnd;
    UINT msg;
    {
        std::lock_guard lk(mu_);
        posts.swap(posts_);
        hwnd = notifyHwnd_;
        msg = notifyMsg_;
    }
    if (!hwnd) return;
    for (const Pending& p : posts) {
        CSRMediaEvent* rec = TakeEvent(p.type, p.value);
        if (!PostMessageW(hwnd, msg, reinterpret_cast<WPARAM>(rec), 0)) GiveBackEvent(rec);
        if (p.badFile) PostMessageW(hwnd, WM_PLAYER_BADFILE, 0, 0);
    }
}

void Player::SettleLocked(LONG state) {
    if (settledAt_ < 0) settledAt_ = NowMs();
    if (settled_ == state) return;
    settled_ = state;
    PostLocked(CSR_EVENT_STATE, static_cast<std::uint32_t>(state));
}

void Player::FailLocked(HRESULT why) {
    if (failed_) return;
    failed_ = true;
    settled_ = CSR_STATE_IDLE;
    target_ = CSR_STATE_IDLE;
    Log("playback of %s failed (0x%08X)", hostPath_.c_str(), static_cast<unsigned>(why));
    PostLocked(CSR_EVENT_ERROR, static_cast<std::uint32_t>(why), true);
    if (pipeline_) {
        audio_.SetFlushing(true);
        videoFlushing_ = true;
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        audio_.SetFlushing(false);
    }
}

void Player::UpdateDurationLocked(std::int64_t now, bool atEnd) {
    gint64 d = 0;
    std::int64_t best = durationMs_;
    if (gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &d) && d >= 0)
        best = std::max<std::int64_t>(best, d / GST_MSECOND);
    // Some streams (MPEG program streams) report less than they hold: what has played counts too.
    gint64 pos = 0;
    if (prerolled_ && !seeking_ && gst_element_query_position(pipeline_, GST_FORMAT_TIME, &pos) && pos >= 0 &&
        best >= 0)
        best = std::max<std::int64_t>(best, pos / GST_MSECOND);
    durationMs_ = best;
    if (best < 0 || best == postedDuration_) return;
    if (postedDuration_ >= 0 && !atEnd && now - durationPostedAt_ < kDurationRepostMs) return;
    postedDuration_ = best;
    durationPostedAt_ = now;
    PostLocked(CSR_EVENT_DURATION, static_cast<std::uint32_t>(std::min<std::int64_t>(best, 0x7FFFFFFF)));
}

void Player::HandleLocked(GstMessage* m) {
    const bool fromPipeline = GST_MESSAGE_SRC(m) == GST_OBJECT(pipeline_);
    switch (GST_MESSAGE_TYPE(m)) {
    case GST_MESSAGE_ERROR: {
        GError* err = nullptr;
        gchar* dbg = nullptr;
        gst_message_parse_error(m, &err, &dbg);
        Log("GStreamer error from %s: %s (%s)", GST_OBJECT_NAME(GST_MESSAGE_SRC(m)), err ? err->message : "?",
            dbg ? dbg : "");
        if (err) g_error_free(err);
        g_free(dbg);
        FailLocked(E_FAIL);
        break;
    }
    case GST_MESSAGE_EOS: {
        if (atEnd_ || failed_) break;
        // A file that shrank while it played was cut short: that is no end.
        std::int64_t size = FileSize(hostPath_);
        if (size < openSize_) {
            FailLocked(CSR_E_GONE);
            break;
        }
        std::int64_t now = NowMs();
        UpdateDurationLocked(now, true);
        atEnd_ = true;
        PostLocked(CSR_EVENT_END, 0);
        break;
    }
    case GST_MESSAGE_ASYNC_DONE: {
        if (!fromPipeline || failed_) break;
        if (!prerolled_) {
            prerolled_ = true;
            UpdateDurationLocked(NowMs(), false);
        }
        seeking_ = false;
        if (pendingSeek_ >= 0) {
            LONG ms = pendingSeek_;
            pendingSeek_ = -1;
            SeekLocked(ms);
            if (seeking_) break;  // settles at the next ASYNC_DONE
        }
        if (target_ == CSR_STATE_PLAYING) {
            GstState cur = GST_STATE_VOID_PENDING;
            gst_element_get_state(pipeline_, &cur, nullptr, 0);
            if (cur != GST_STATE_PLAYING) gst_element_set_state(pipeline_, GST_STATE_PLAYING);
        } else {
            SettleLocked(CSR_STATE_PAUSED);
        }
        break;
    }
    case GST_MESSAGE_STATE_CHANGED: {
        if (!fromPipeline || failed_) break;
        GstState oldS, newS, pending;
        gst_message_parse_state_changed(m, &oldS, &newS, &pending);
        if (newS == GST_STATE_PLAYING && target_ == CSR_STATE_PLAYING)
            SettleLocked(CSR_STATE_PLAYING);
        else if (newS == GST_STATE_PAUSED && pending == GST_STATE_VOID_PENDING && prerolled_ && !seeking_ &&
                 pendingSeek_ < 0 && target_ == CSR_STATE_PAUSED)
            SettleLocked(CSR_STATE_PAUSED);
        break;
    }
    case GST_MESSAGE_DURATION_CHANGED:
        if (prerolled_ && !failed_) UpdateDurationLocked(NowMs(), false);
        break;
    default:
        break;
    }
}

void Player::TickLocked(std::int64_t now) {
    if (failed_) return;
    // The limit is the file's: the process's one-time warm-up (see runtime.h) does not count.
    const std::int64_t warm = prerolled_ ? 0 : WarmUpEndedMs();
    if (!prerolled_ && warm >= 0 && now - std::max(openedAt_, warm) > prerollLimitMs_) {
        Log("preroll of %s did not finish in %d ms", hostPath_.c_str(), static_cast<int>(prerollLimitMs_));
        FailLocked(CSR_E_TIMEOUT);
        return;
    }
    if (now - lastFileCheck_ >= kFileCheckMs) {
        lastFileCheck_ = now;
        // The card pulled out or the file removed or cut short: the kit's reads would fail on the device.
        std::string host;
        if (MapPath(devicePath_, PathMust::Exist, &host) != ERROR_SUCCESS || FileSize(hostPath_) < openSize_) {
            FailLocked(CSR_E_GONE);
            return;
        }
    }
    if (prerolled_ && !atEnd_ && settled_ == CSR_STATE_PLAYING && now - lastDurationCheck_ >= kDurationCheckMs) {
        lastDurationCheck_ = now;
        UpdateDurationLocked(now, false);
    }
}

void Player::BoundFrameSize() {
    int w = 0, h = 0;
    video_.MaxFrameSize(&w, &h);
    std::lock_guard lk(mu_);
    if (!videoCaps_ || (w == boundW_ && h == boundH_)) return;
    boundW_ = w;
    boundH_ = h;
    GstCaps* c = VideoCapsBound(w, h);
    g_object_set(videoCaps_, "caps", c, nullptr);
    gst_caps_unref(c);
}

void Player::Publish() {
    PlayerReport r;
    {
        std::lock_guard lk(mu_);
        r.state = static_cast<std::uint32_t>(settled_);
        r.posMs = QueryPositionLocked();
        r.durMs = pipeline_ && !failed_ && durationMs_ >= 0 ? static_cast<std::int32_t>(std::min<std::int64_t>(durationMs_, 0x7FFFFFFF)) : -1;
    }
    r.volume = audio_.VolumeWord();
    VideoRect d = video_.Dest();
    r.overlay[0] = d.x;
    r.overlay[1] = d.y;
    r.overlay[2] = d.width;
    r.overlay[3] = d.height;
    r.frames = frames_;
    UpdatePublished(published_, r);
}

void Player::BusLoop() {
    GstBus* bus = nullptr;
    GstElement* pipeline = nullptr;  // the same until this loop has ended
    int stoppedEmpty = 0;
    std::int64_t lastLook = 0;
    bool video = false;
    int bw = 0, bh = 0;
    {
        std::lock_guard lk(mu_);
        pipeline = pipeline_;
        bus = gst_element_get_bus(pipeline_);
        video = hasVideoBranch_;
        bw = boundW_;
        bh = boundH_;
    }
    if (video) {
        // While the file prerolls: the plane, and the converter's first two frame buffers (RGB565
        // rows of at most the bound, 4-byte aligned), so that the first frame only has to be handed
        // over.
        video_.Prime();
        const std::size_t stride = (static_cast<std::size_t>(std::max(bw, 1)) * 2 + 3) & ~std::size_t{3};
        wm::SharedFrameBuffer::Reserve(stride * static_cast<std::size_t>(std::max(bh, 1)), 2);
    }
    while (!stop_) {
        GstMessage* m = gst_bus_timed_pop(bus, kBusWait);
        std::int64_t now = NowMs();
        bool publish = false;
        {
            std::lock_guard lk(mu_);
            if (m) HandleLocked(m);
            TickLocked(now);
            if (now - lastPublish_ >= kPublishMs) {
                lastPublish_ = now;
                publish = true;
            }
        }
        if (m) gst_message_unref(m);
        FlushPosts();
        // The window, the frame bound and a stuck demuxer are looked at when the bus is quiet, and
        // during a burst of messages (a preroll brings dozens) a few times at most, not after each.
        const bool look = !m || now - lastLook >= kLookMs;
        if (look) lastLook = now;
        bool failed, prerolled;
        {
            std::lock_guard lk(mu_);
            failed = failed_;
            prerolled = prerolled_;
        }
        if (look && !failed && !prerolled) {
            // Seen twice in a row before the file counts as failed.
            std::string demuxer;
            stoppedEmpty = DemuxerStoppedEmpty(pipeline, &demuxer) ? stoppedEmpty + 1 : 0;
            if (stoppedEmpty >= 2) {
                std::lock_guard lk(mu_);
                if (!prerolled_ && !failed_) {
                    Log("%s stopped without a stream in %s", demuxer.c_str(), hostPath_.c_str());
                    FailLocked(E_FAIL);
                }
            }
            FlushPosts();
            std::lock_guard lk(mu_);
            failed = failed_;
        }
        if (failed) video_.Release();  // a failed file leaves the screen
        if (look) {
            video_.Track();
            BoundFrameSize();
        }
        if (publish) Publish();
    }
    gst_object_unref(bus);
    Publish();
}

// ---- streaming threads ----

namespace {
// A frame held mapped, for as long as the overlay path keeps it as its last frame.
// The buffer is held, not the sample: the sink reuses its sample for the next frame, and a sample
// still held elsewhere cannot take the next frame's caps.
struct MappedFrame {
    GstBuffer* buffer = nullptr;
    GstMapInfo map{};
    ~MappedFrame() {
        if (buffer) {
            gst_buffer_unmap(buffer, &map);
            gst_buffer_unref(buffer);
        }
    }
};
}  // namespace

void Player::ShowSample(GstSample* sample) {
    if (!sample || videoFlushing_) return;
    GstVideoInfo info;
    GstBuffer* buf = gst_sample_get_buffer(sample);
    GstCaps* caps = gst_sample_get_caps(sample);
    if (!buf || !caps || !gst_video_info_from_caps(&info, caps)) return;
    const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
    const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    bool shown = false;
    if (auto shared = SharedFrameOf(buf); shared && GST_VIDEO_INFO_PLANE_OFFSET(&info, 0) == 0) {
        // Written where the server shows it from: handed over as it is, held while it is shown.
        std::shared_ptr<const void> keep(gst_buffer_ref(buf), [](const void* b) {
            gst_buffer_unref(static_cast<GstBuffer*>(const_cast<void*>(b)));
        });
        shown = video_.ShowSharedFrame(shared, w, h, stride, std::move(keep));
    } else {
        auto frame = std::make_shared<MappedFrame>();
        if (!gst_buffer_map(buf, &frame->map, GST_MAP_READ)) return;
        frame->buffer = gst_buffer_ref(buf);
        const auto* px = reinterpret_cast<const std::uint16_t*>(frame->map.data);
        shown = frame->map.size >= static_cast<gsize>(stride) * static_cast<gsize>(h) &&
                video_.ShowFrame(px, w, h, stride, std::move(frame));
    }
    if (shown) {
        if (++frames_ == 1) firstFrameAt_ = NowMs();
        const GstSegment* seg = gst_sample_get_segment(sample);
        GstClockTime pts = GST_BUFFER_PTS(buf);
        if (seg && GST_CLOCK_TIME_IS_VALID(pts)) {
            guint64 t = gst_segment_to_stream_time(seg, GST_FORMAT_TIME, pts);
            if (GST_CLOCK_TIME_IS_VALID(t)) lastFrameMs_ = static_cast<std::int64_t>(t / GST_MSECOND);
        }
    }
}

GstFlowReturn Player::OnVideoSample(GstElement* sink, gpointer self) {
    GstSample* s = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    static_cast<Player*>(self)->ShowSample(s);
    if (s) gst_sample_unref(s);
    return GST_FLOW_OK;
}

GstFlowReturn Player::OnVideoPreroll(GstElement* sink, gpointer self) {
    GstSample* s = gst_app_sink_pull_preroll(GST_APP_SINK(sink));
    static_cast<Player*>(self)->ShowSample(s);
    if (s) gst_sample_unref(s);
    return GST_FLOW_OK;
}

GstFlowReturn Player::OnAudioSample(GstElement* sink, gpointer self) {
    GstSample* s = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (!s) return GST_FLOW_OK;
    GstBuffer* buf = gst_sample_get_buffer(s);
    GstMapInfo map;
    if (buf && gst_buffer_map(buf, &map, GST_MAP_READ)) {
        static_cast<Player*>(self)->audio_.Write(map.data, map.size);
        gst_buffer_unmap(buf, &map);
    }
    gst_sample_unref(s);
    return GST_FLOW_OK;
}

void Player::OnAudioEos(GstElement*, gpointer self) {
    // The end is reported once the sound has played, not when it was handed over.
    static_cast<Player*>(self)->audio_.Drain(500);
}

GstPadProbeReturn Player::OnVideoCaps(GstPad*, GstPadProbeInfo* info, gpointer self) {
    GstEvent* ev = GST_PAD_PROBE_INFO_EVENT(info);
    if (ev && GST_EVENT_TYPE(ev) == GST_EVENT_CAPS) {
        GstCaps* caps = nullptr;
        gst_event_parse_caps(ev, &caps);
        GstStructure* st = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
        int w = 0, h = 0;
        if (st && gst_structure_get_int(st, "width", &w) && gst_structure_get_int(st, "height", &h)) {
            auto* p = static_cast<Player*>(self);
            p->video_.SetContentSize(w, h);
            p->video_.Track();
        }
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn Player::OnVideoAllocation(GstPad*, GstPadProbeInfo* info, gpointer) {
    GstQuery* q = GST_PAD_PROBE_INFO_QUERY(info);
    if (!q || GST_QUERY_TYPE(q) != GST_QUERY_ALLOCATION || !ProposeSharedFramePool(q)) return GST_PAD_PROBE_OK;
    return GST_PAD_PROBE_HANDLED;  // answered: the sink itself proposes nothing
}

GstPadProbeReturn Player::OnAudioFlush(GstPad*, GstPadProbeInfo* info, gpointer self) {
    GstEvent* ev = GST_PAD_PROBE_INFO_EVENT(info);
    auto* p = static_cast<Player*>(self);
    if (ev && GST_EVENT_TYPE(ev) == GST_EVENT_FLUSH_START) p->audio_.SetFlushing(true);
    if (ev && GST_EVENT_TYPE(ev) == GST_EVENT_FLUSH_STOP) p->audio_.SetFlushing(false);
    return GST_PAD_PROBE_OK;
}

}  // namespace wce::media

// Media kit benchmarks, each timed beside its floor in the same iteration: inspection beside a raw
// GstDiscoverer; open to first frame (the kit beside a raw playbin with the same video sink, the
// order swapped every other iteration: the one opened second meets what the first left behind);
// seek to the first frame at the target beside the raw playbin's flushing seek, each player seeking
// while the other is paused (two players playing at once would meet each other's load). Runs its
// own device root and window server; the films come from $HU_BENCH_MEDIA (bench/bench_media.sh
// makes them) or are made here with ffmpeg.
#include <benchmark/benchmark.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "platform/core/pathmap.h"
#include "platform/media/csrmedia.h"
#include "platform/media/player.h"
#include "platform/windowing/control.h"
#include "platform/windowing/winuser.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
ICSRMediaFactory* gKit = nullptr;
HWND gWindow = nullptr;
std::string gHostFile;                 // 720x480 H.264, 20 s, a key frame every second
const char16_t* kDevFile = u"\\SDMMC\\h264_720x480.mp4";

double Seconds(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 10000) {
    auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

wce::media::PlayerStats Stats(ICSRPlayer* p) {
    wce::media::PlayerStats s;
    wce::media::GetPlayerStats(p, &s);
    return s;
}

// ---- the raw pipeline: playbin with the kit's sinks, frames counted in the appsink ----

struct Raw {
    GstElement* playbin = nullptr;
    std::atomic<int> frames{0};
    std::atomic<std::int64_t> lastMs{-1};

    static GstFlowReturn OnSample(GstElement* sink, gpointer self, bool preroll) {
        GstSample* s = preroll ? gst_app_sink_pull_preroll(GST_APP_SINK(sink)) : gst_app_sink_pull_sample(GST_APP_SINK(sink));
        if (!s) return GST_FLOW_OK;
        auto* r = static_cast<Raw*>(self);
        GstBuffer* b = gst_sample_get_buffer(s);
        const GstSegment* seg = gst_sample_get_segment(s);
        if (b && seg && GST_BUFFER_PTS_IS_VALID(b))
            r->lastMs = static_cast<std::int64_t>(gst_segment_to_stream_time(seg, GST_FORMAT_TIME, GST_BUFFER_PTS(b)) / GST_MSECOND);
        ++r->frames;
        gst_sample_unref(s);
        return GST_FLOW_OK;
    }
    static GstFlowReturn OnPreroll(GstElement* sink, gpointer self) { return OnSample(sink, self, true); }
    static GstFlowReturn OnNew(GstElement* sink, gpointer self) { return OnSample(sink, self, false); }
    static GstFlowReturn Drop(GstElement* sink, gpointer) {
        GstSample* s = gst_app_sink_pull_sample(GST_APP_SINK(sink));
        if (s) gst_sample_unref(s);
        return GST_FLOW_OK;
    }

    explicit Raw(const std::string& host) {
        playbin = gst_element_factory_make("playbin", nullptr);
        gchar* uri = gst_filename_to_uri(host.c_str(), nullptr);
        GstElement* vbin = gst_parse_bin_from_description(
            "videoconvert ! videoscale ! video/x-raw,format=RGB16,width=[1,800],height=[1,480] ! "
            "appsink name=v sync=true max-buffers=2 emit-signals=true",
            TRUE, nullptr);
        GstElement* abin = gst_parse_bin_from_description(
            "audioconvert ! audioresample ! audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=2 ! "
            "appsink name=a sync=true emit-signals=true",
            TRUE, nullptr);
        GstElement* v = gst_bin_get_by_name(GST_BIN(vbin), "v");
        GstElement* a = gst_bin_get_by_name(GST_BIN(abin), "a");
        g_signal_connect(v, "new-sample", G_CALLBACK(&Raw::OnNew), this);
        g_signal_connect(v, "new-preroll", G_CALLBACK(&Raw::OnPreroll), this);
        g_signal_connect(a, "new-sample", G_CALLBACK(&Raw::Drop), this);
        gst_object_unref(v);
        gst_object_unref(a);
        g_object_set(playbin, "uri", uri, "flags", 0x3u, "video-sink", vbin, "audio-sink", abin, nullptr);
        g_free(uri);
    }
    ~Raw() {
        gst_element_set_state(playbin, GST_STATE_NULL);
        gst_object_unref(playbin);
    }
    bool Settled() {
        return gst_element_get_state(playbin, nullptr, nullptr, 10 * GST_SECOND) == GST_STATE_CHANGE_SUCCESS;
    }
};

// ---- open to first frame ----

// The kit's open to its first frame on the overlay plane; x_playbin against a raw playbin's.
void BM_KitOpenToFirstFrame(benchmark::State& state) {
    auto kit = [] {
        ICSRPlayer* p = nullptr;
        ICSRVideo* v = nullptr;
        gKit->CreatePlayer(&p);
        p->QueryInterface(IID_ICSRVideo, reinterpret_cast<void**>(&v));
        v->SetWindow(gWindow);
        p->Open(kDevFile);
        p->Play();
        const bool ok = WaitFor([&] { return Stats(p).frames >= 1; });
        v->Release();
        p->Release();
        return ok;
    };
    auto raw = [] {
        Raw r(gHostFile);
        gst_element_set_state(r.playbin, GST_STATE_PLAYING);
        return WaitFor([&] { return r.frames >= 1; });
    };
    bench::Paired(state, "x_playbin", kit, raw);
}
BENCHMARK(BM_KitOpenToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// ---- seek to the first frame at the target (key frames every second) ----

constexpr LONG kTargets[] = {15000, 5000, 12000, 3000, 17000, 8000};

bool AtTarget(std::int64_t ms, LONG target) { return ms >= target - 1000 && ms <= target + 200; }

// The kit's seek to the first frame at the target; x_playbin against the raw playbin's flushing
// seek to the same target in the same iteration. Each seeks while playing, the other paused.
void BM_KitSeekToFrame(benchmark::State& state) {
    ICSRPlayer* p = nullptr;
    ICSRVideo* v = nullptr;
    gKit->CreatePlayer(&p);
    p->QueryInterface(IID_ICSRVideo, reinterpret_cast<void**>(&v));
    v->SetWindow(gWindow);
    p->Open(kDevFile);
    p->Play();
    WaitFor([&] { return Stats(p).frames >= 5; });
    p->Pause();
    Raw r(gHostFile);
    gst_element_set_state(r.playbin, GST_STATE_PAUSED);
    r.Settled();
    std::vector<double> ratios;
    int i = 0;
    for (auto _ : state) {
        const LONG target = kTargets[i++ % std::size(kTargets)];
        p->Play();
        WaitFor([&, n = Stats(p).frames] { return Stats(p).frames > n; });
        auto t0 = Clock::now();
        p->Seek(target, target / 1000);
        bool ok = WaitFor([&] { return AtTarget(Stats(p).lastFrameMs, target); });
        const double ours = Seconds(t0);
        p->Pause();
        gst_element_set_state(r.playbin, GST_STATE_PLAYING);
        ok = ok && r.Settled() && WaitFor([&, n = r.frames.load()] { return r.frames > n; });
        t0 = Clock::now();
        gst_element_seek_simple(r.playbin, GST_FORMAT_TIME,
                                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE),
                                static_cast<gint64>(target) * GST_MSECOND);
        ok = ok && WaitFor([&] { return AtTarget(r.lastMs, target); });
        const double theirs = Seconds(t0);
        gst_element_set_state(r.playbin, GST_STATE_PAUSED);
        r.Settled();
        state.SetIterationTime(ours);
        if (!ok) {
            state.SkipWithError("no frame at the target");
            break;
        }
        ratios.push_back(ours / theirs);
        bench::CountLoad(state);
    }
    state.counters["x_playbin"] = bench::Median(ratios);
    v->Release();
    p->Release();
}
BENCHMARK(BM_KitSeekToFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

// ---- inspection ----

// The kit's inspection of the file up to its video caps; false when it failed.
bool KitInspect() {
    ICSRInspector* insp = nullptr;
    ICSRStream* stream = nullptr;
    ICSRCaps* caps = nullptr;
    gKit->CreateInspector(&insp);
    insp->QueryInterface(IID_ICSRStream, reinterpret_cast<void**>(&stream));
    HRESULT hr = insp->Open(kDevFile, 1);
    if (SUCCEEDED(hr)) hr = insp->Wait(8000, nullptr);
    if (SUCCEEDED(hr)) hr = stream->GetCaps(CSR_CAPS_VIDEO, &caps);
    if (caps) caps->Release();
    stream->Release();
    insp->Release();
    return SUCCEEDED(hr);
}

// A raw GstDiscoverer on the same file up to its video streams; false when it failed.
bool RawDiscover() {
    gchar* uri = gst_filename_to_uri(gHostFile.c_str(), nullptr);
    GstDiscoverer* d = gst_discoverer_new(8 * GST_SECOND, nullptr);
    GstDiscovererInfo* info = gst_discoverer_discover_uri(d, uri, nullptr);
    GList* videos = info ? gst_discoverer_info_get_video_streams(info) : nullptr;
    const bool ok = videos != nullptr;
    gst_discoverer_stream_info_list_free(videos);
    if (info) gst_discoverer_info_unref(info);
    g_object_unref(d);
    g_free(uri);
    return ok;
}

// The kit's inspection, then the discoverer's, in every iteration: the iteration's time is the
// kit's, x_discoverer the median of the iterations' ratios.
void BM_KitInspect(benchmark::State& state) {
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const bool kit = KitInspect();
        const double ours = Seconds(t0);
        const auto t1 = Clock::now();
        const bool raw = RawDiscover();
        const double theirs = Seconds(t1);
        if (!kit || !raw) state.SkipWithError("inspection failed");
        state.SetIterationTime(ours);
        ratios.push_back(ours / theirs);
        bench::CountLoad(state);
    }
    state.counters["x_discoverer"] = bench::Median(ratios);
}
BENCHMARK(BM_KitInspect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

LRESULT CALLBACK KeyProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

}  // namespace

int main(int argc, char** argv) {
    std::string root = (fs::temp_directory_path() / "hu-bench-media-XXXXXX").string();
    if (!::mkdtemp(root.data())) return 1;
    ::setenv("DEVICE_ROOT", root.c_str(), 1);
    std::string media;
    if (const char* m = ::getenv("HU_BENCH_MEDIA")) {
        media = m;
    } else {
        media = root + "/.system/cards/bench";
        fs::create_directories(media);
        std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=720x480:rate=25:duration=20 "
                          "-f lavfi -i sine=duration=20 -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p -c:a aac "
                          "-shortest " + media + "/h264_720x480.mp4";
        if (std::system(cmd.c_str()) != 0) return 1;
    }
    gHostFile = media + "/h264_720x480.mp4";
    int rc = 1;
    std::string err;
    int serverPid = 0;
    if (wce::MountVolume(u"SDMMC", media) != ERROR_SUCCESS) {
        std::fprintf(stderr, "bench_media: cannot insert %s as the card\n", media.c_str());
    } else if (!wce::wm::StartServer("headless", &err, &serverPid)) {
        std::fprintf(stderr, "bench_media: %s\n", err.c_str());
    } else if (FAILED(CSRCreateMedia(&gKit))) {
        std::fprintf(stderr, "bench_media: the kit does not start\n");
    } else {
        WNDCLASSW wc{};
        wc.lpfnWndProc = KeyProc;
        wc.lpszClassName = u"BenchMedia";
        RegisterClassW(&wc);
        gWindow = CreateWindowExW(0, u"BenchMedia", u"bench", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr,
                                  nullptr, nullptr);
        // One open of each before timing: the first load of the decoders and the first sound output
        // belong to neither side.
        {
            ICSRPlayer* p = nullptr;
            ICSRVideo* v = nullptr;
            gKit->CreatePlayer(&p);
            p->QueryInterface(IID_ICSRVideo, reinterpret_cast<void**>(&v));
            v->SetWindow(gWindow);
            p->Open(kDevFile);
            p->Play();
            WaitFor([&] { return Stats(p).frames >= 2; });
            v->Release();
            p->Release();
            Raw r(gHostFile);
            gst_element_set_state(r.playbin, GST_STATE_PLAYING);
            WaitFor([&] { return r.frames >= 2; });
        }
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        gKit->Release();
        DestroyWindow(gWindow);
        rc = 0;
    }
    wce::UnmountVolume(u"SDMMC");
    if (serverPid) {
        wce::wm::StopServer();
        int status;
        ::waitpid(serverPid, &status, 0);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return rc;
}

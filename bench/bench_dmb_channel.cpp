// The T-DMB player's channel change on the simulated tuner: from the player frame's StartAirplayThread
// to its WM_TDMB_VIDEO_START (the frame and the hidden window in this process, a window server of its
// own; the television service of c-tdmb-data.eti tuned anew each time: the recordings hold one), beside
// a bare appsrc ! tsdemux ! h264parse ! avdec_h264 ! fakesink pipeline fed the same sub-channel's bytes
// at the recording's pace (time to the first decoded frame), in the same run.
// Goal: the change takes at most twice the bare pipeline's time plus the on-air thread's fixed 100 ms
// pause. Each is reported as the median of 5 repetitions.
#include <benchmark/benchmark.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/afx/afxres.h"
#include "platform/core/files.h"
#include "platform/core/clock.h"
#include "platform/devices/dmb_tuner.h"
#include "platform/devices/eti.h"
#include "platform/windowing/control.h"
#include "platform/windowing/winuser.h"
#include "players/dmb/MainFrame.h"
#include "players/dmb/TDmbBaseMgr.h"
#include "players/dmb/TelvistoApp.h"
#include "players/dmb/TelvistoDoc.h"
#include "players/dmb/player/TDmbMainFrame.h"
#include "players/dmb/player/TDmbUiBuild.h"

namespace fs = std::filesystem;
namespace eti = wce::dev::eti;

namespace {

using Clock = std::chrono::steady_clock;
constexpr DWORD kFreq = 178736;  // c-tdmb-data.eti: "TDMB Video One" in sub-channel 10
constexpr auto kFramePace = std::chrono::milliseconds(24);
constexpr double kLimitSeconds = 30.0;

CMainFrame* g_hidden = nullptr;
CTDmbMainFrame* g_frame = nullptr;
std::vector<std::vector<std::uint8_t>> g_ts;  // the service's bytes of each ETI frame

// Serves this thread's messages until pred holds (or the limit passes).
bool PumpUntil(const std::function<bool()>& pred) {
    const auto end = Clock::now() + std::chrono::duration<double>(kLimitSeconds);
    while (!pred()) {
        MSG m;
        while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&m);
            ::DispatchMessageW(&m);
        }
        if (pred()) return true;
        if (Clock::now() > end) return false;
        ::Sleep(2);
    }
    return true;
}

void BM_ChannelChange(benchmark::State& state) {
    if (!g_frame || g_TDmb.GetChannelCount(1) < 1) {
        state.SkipWithError("no player frame with a television channel");
        return;
    }
    const CHANNELDATA channel = *g_TDmb.GetChannel(1, 0);
    for (auto _ : state) {
        state.PauseTiming();
        PumpUntil([] { return !g_frame->AirplayThreadRunning(); });
        g_Doc.m_bVideoStarted = FALSE;
        state.ResumeTiming();
        g_frame->StartAirplayThread(&channel, nullptr);
        if (!PumpUntil([] { return g_Doc.m_bVideoStarted != FALSE; })) {
            state.SkipWithError("no WM_TDMB_VIDEO_START");
            break;
        }
    }
}
BENCHMARK(BM_ChannelChange)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The floor: a new bare pipeline each time, fed the service's bytes from the recording's start, one
// ETI frame's worth every 24 ms, until its first decoded frame.
void BM_BarePipelineFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        const auto& chunks = g_ts;
        GError* err = nullptr;
        GstElement* pipe = gst_parse_launch(
            "appsrc name=src is-live=true do-timestamp=true caps=video/mpegts,systemstream=true,packetsize=188 ! "
            "tsdemux ! h264parse ! avdec_h264 ! fakesink name=sink signal-handoffs=true sync=false",
            &err);
        if (!pipe) {
            state.SkipWithError(err ? err->message : "no pipeline");
            if (err) g_error_free(err);
            break;
        }
        std::atomic<bool> first{false};
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipe), "sink");
        g_signal_connect(sink, "handoff", G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad*, gpointer done) {
                             static_cast<std::atomic<bool>*>(done)->store(true);
                         }),
                         &first);
        GstElement* src = gst_bin_get_by_name(GST_BIN(pipe), "src");
        gst_element_set_state(pipe, GST_STATE_PLAYING);
        const auto start = Clock::now();
        std::size_t i = 0;
        auto due = start;
        while (!first && Clock::now() - start < std::chrono::duration<double>(kLimitSeconds)) {
            if (Clock::now() >= due) {
                const auto& c = chunks[i++ % chunks.size()];
                GstBuffer* b = gst_buffer_new_allocate(nullptr, c.size(), nullptr);
                gst_buffer_fill(b, 0, c.data(), c.size());
                gst_app_src_push_buffer(GST_APP_SRC(src), b);
                due += kFramePace;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!first) state.SkipWithError("no decoded frame");
        gst_element_set_state(pipe, GST_STATE_NULL);
        gst_object_unref(src);
        gst_object_unref(sink);
        gst_object_unref(pipe);
        if (!first) break;
    }
}
BENCHMARK(BM_BarePipelineFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2)->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The television service's transport stream, frame by frame.
bool LoadStreams(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    for (std::size_t off = 0; off + eti::kFrameSize <= bytes.size(); off += eti::kFrameSize) {
        eti::Frame fr;
        if (!eti::ParseFrame(bytes.data() + off, eti::kFrameSize, &fr).empty()) continue;
        std::size_t n = 0;
        const std::uint8_t* p = eti::StreamBytes(bytes.data() + off, fr, 10, &n);
        if (p && n) g_ts.emplace_back(p, p + n);
    }
    return !g_ts.empty();
}

// The hidden window and the player frame, the tuner opened and the ensemble scanned.
bool StartPlayer() {
    RegisterTelvistoResources();
    InitTelvistoUiOptions();
    CreateDirectoryW(u"\\ResidentFlash", nullptr);
    CreateDirectoryW(u"\\ResidentFlash\\Telvisto", nullptr);
    g_hidden = new CMainFrame;
    if (!g_hidden->LoadFrame(IDR_TDMB_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr)) return false;
    g_frame = new CTDmbMainFrame;
    g_pTDmbMainFrame = g_frame;
    if (!g_frame->Create(nullptr, nullptr, WS_VISIBLE, RECT{0, 0, 800, 480}, nullptr, nullptr)) return false;
    g_Doc.m_Config.m_dwMode = 1;
    g_Doc.m_bActivated = TRUE;
    g_TDmb.Init(g_hidden->m_hWnd);
    if (!g_TDmb.IsInit()) return false;
    g_TDmb.InitTDmb(g_frame->m_hWnd, g_frame->m_wndScreen.m_hWnd);
    g_Doc.m_nScanReason = 1;
    g_Doc.m_nScanCause = 0;
    g_frame->StartChnlScan(0, FALSE);
    // The scan's end comes back as 9028: the frame fills its list and plays the first channel.
    return PumpUntil([] { return !g_TDmb.IsScanning() && g_TDmb.GetChannelCount(1) >= 1 && g_Doc.m_bVideoStarted; });
}

}  // namespace

int main(int argc, char** argv) {
    std::string root = (fs::temp_directory_path() / "hu-bench-dmb-channel-XXXXXX").string();
    if (!mkdtemp(root.data())) return 1;
    setenv("DEVICE_ROOT", root.c_str(), 1);
    gst_init(nullptr, nullptr);
    int rc = 1;
    std::string err;
    int server = 0;
    const std::string file = std::string(HU_DAB_DIR) + "/c-tdmb-data.eti";
    if (!LoadStreams(file)) {
        std::fprintf(stderr, "bench_dmb_channel: %s has no sub-channel 10\n", file.c_str());
    } else if (const std::string why = wce::dev::DmbFeed(kFreq, file); !why.empty()) {
        std::fprintf(stderr, "bench_dmb_channel: %s\n", why.c_str());
    } else if (!wce::wm::StartServer("headless", &err, &server, {}, 5000, true)) {
        std::fprintf(stderr, "bench_dmb_channel: %s\n", err.c_str());
    } else if (!StartPlayer()) {
        std::fprintf(stderr, "bench_dmb_channel: the player did not start playing\n");
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        rc = 0;
    }
    if (g_frame && g_pTDmbMainFrame) {
        g_frame->StopAirplayThread();
        ::DestroyWindow(g_frame->m_hWnd);
    }
    if (g_hidden && g_hidden->m_hWnd) ::DestroyWindow(g_hidden->m_hWnd);
    if (server) wce::wm::StopServer();
    std::error_code ec;
    fs::remove_all(root, ec);
    return rc;
}

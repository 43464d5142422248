// The capture input's video port: frames reaching the overlay plane per second through ddraw.dll with
// the port's test hook running the source unpaced (720 x 480 test pattern, the port's crop, scaled to
// 800 x 448 RGB565), beside the pipeline gst-launch-1.0 runs for the same conversion into a fake sink,
// in the same iteration. Runs its own device root and window server.
#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/pathmap.h"
#include "platform/core/process.h"
#include "platform/devices/capture_input.h"
#include "platform/devices/platform_events.h"
#include "platform/media/ddraw.h"
#include "platform/windowing/control.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFrames = 600;

std::uint32_t FramesShown() {
    const std::string s = wce::dev::CaptureStateText();
    const std::size_t at = s.find("frames shown ");
    return at == std::string::npos ? 0 : static_cast<std::uint32_t>(std::stoul(s.substr(at + 13)));
}

struct Port {
    IDirectDraw* dd = nullptr;
    IDDVideoPortContainer* container = nullptr;
    IDirectDrawSurface* primary = nullptr;
    IDirectDrawSurface* overlay = nullptr;
    IDirectDrawVideoPort* port = nullptr;
    DDPIXELFORMAT input{};

    bool Open(LPDIRECTDRAWCREATE create) {
        if (FAILED(create(nullptr, &dd, nullptr))) return false;
        if (FAILED(dd->QueryInterface(IID_IDDVideoPortContainer, reinterpret_cast<void**>(&container)))) return false;
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = 0x440;
        if (FAILED(dd->CreateSurface(&desc, &primary, nullptr))) return false;
        DDVIDEOPORTDESC vp{};
        vp.dwSize = sizeof vp;
        vp.dwFieldWidth = 720;
        vp.dwFieldHeight = 240;
        vp.dwMicrosecondsPerField = 16000;
        vp.dwMaxPixelsPerSecond = 3456000;
        vp.VideoPortType = DDVIDEOPORTCONNECT{sizeof(DDVIDEOPORTCONNECT), DDVPTYPE_CCIR656, 8, 0};
        if (FAILED(container->CreateVideoPort(DDVPCREATE_VIDEOONLY, &vp, &port, nullptr))) return false;
        DDSURFACEDESC ov{};
        ov.dwSize = sizeof ov;
        ov.dwFlags = 0x1027;
        ov.dwWidth = 800;
        ov.dwHeight = 480;
        ov.dwBackBufferCount = 2;
        ov.ddpfPixelFormat = DDPIXELFORMAT{32, DDPF_RGB, 0, 16, 0xF800, 0x07E0, 0x001F, 0};
        ov.ddsCaps.dwCaps = 0x514;
        if (FAILED(dd->CreateSurface(&ov, &overlay, nullptr))) return false;
        if (FAILED(port->SetTargetSurface(overlay, DDVPTARGET_VIDEO))) return false;
        input = DDPIXELFORMAT{32, DDPF_FOURCC, FOURCC_UYVY, 16, 0, 0, 0, 0};
        return true;
    }
    bool Start() {
        DDVIDEOPORTINFO info{};
        info.dwSize = sizeof info;
        info.dwVPFlags = DDVP_CROP | DDVP_PRESCALE;
        info.rCrop = RECT{8, 0, 712, 240};
        info.dwPrescaleWidth = 800;
        info.dwPrescaleHeight = 448;
        info.lpddpfInputFormat = &input;
        info.dwVBIHeight = 8;
        if (FAILED(port->StartVideo(&info))) return false;
        RECT src{0, 0, 800, 448}, dst{0, 14, 800, 462};
        return SUCCEEDED(overlay->UpdateOverlay(&src, primary, &dst, DDOVER_SHOW, nullptr));
    }
    void Close() {
        for (IUnknown** p : {reinterpret_cast<IUnknown**>(&port), reinterpret_cast<IUnknown**>(&container)})
            if (*p) {
                (*p)->Release();
                *p = nullptr;
            }
        if (overlay) {
            overlay->UpdateOverlay(nullptr, primary, nullptr, DDOVER_HIDE, nullptr);
            overlay->Release();
            overlay = nullptr;
        }
        if (primary) primary->Release();
        if (dd) dd->Release();
        primary = nullptr;
        dd = nullptr;
    }
};

LPDIRECTDRAWCREATE g_create = nullptr;

// Waits (hang guard: 600 s) until pred holds, looking every millisecond; false when it never did.
bool WaitFor(const std::function<bool()>& pred) {
    for (const auto end = Clock::now() + std::chrono::seconds(600); !pred();) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// This process's processor time so far (every thread), in seconds.
double CpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

struct Timing {
    double seconds = 0;  // 0 when it failed
    double cpu = 0;      // this process's processor time over the same frames
};

// The port from its first frame on (the pipeline's start not counted): kFrames frames on the overlay
// plane.
Timing PortRun() {
    Port p;
    Timing t;
    if (p.Open(g_create) && p.Start() && WaitFor([] { return FramesShown() > 0; })) {
        const std::uint32_t first = FramesShown();
        const auto t0 = Clock::now();
        const double c0 = CpuSeconds();
        if (WaitFor([first] { return FramesShown() >= first + kFrames; })) {
            t.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
            t.cpu = CpuSeconds() - c0;
        }
    }
    p.Close();
    return t;
}

// What gst-launch-1.0 runs for the same conversion: the port's source (the test pattern as 720 x 480
// UYVY), its crop and the conversion and scaling to 800 x 448 RGB565, into a fake sink; timed as the
// port is, from its first frame to kFrames later.
struct FloorRun {
    std::atomic<int> frames{0};
    Clock::time_point first, last;
    double cpuFirst = 0, cpuLast = 0;
    static void OnHandoff(GstElement*, GstBuffer*, GstPad*, gpointer data) {
        auto* self = static_cast<FloorRun*>(data);
        const int n = ++self->frames;
        if (n == 1) {
            self->first = Clock::now();
            self->cpuFirst = CpuSeconds();
        }
        if (n == kFrames + 1) {
            self->last = Clock::now();
            self->cpuLast = CpuSeconds();
        }
    }
};
Timing GstFloorRun() {
    const std::string desc = "videotestsrc pattern=smpte num-buffers=" + std::to_string(kFrames + 1) +
                             " ! video/x-raw,format=UYVY,width=720,height=480,framerate=30000/1001 ! "
                             "videocrop left=8 right=8 ! videoconvertscale ! "
                             "video/x-raw,format=RGB16,width=800,height=448 ! fakesink name=sink sync=false signal-handoffs=true";
    GError* err = nullptr;
    GstElement* pipeline = gst_parse_launch(desc.c_str(), &err);
    if (!pipeline || err) {
        if (err) g_error_free(err);
        if (pipeline) gst_object_unref(pipeline);
        return {};
    }
    FloorRun run;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    g_signal_connect(sink, "handoff", G_CALLBACK(&FloorRun::OnHandoff), &run);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* m = gst_bus_timed_pop_filtered(bus, 600 * GST_SECOND,
                                               static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS && run.frames == kFrames + 1;
    if (m) gst_message_unref(m);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (!ok) return {};
    return Timing{std::chrono::duration<double>(run.last - run.first).count(), run.cpuLast - run.cpuFirst};
}

// The port and its floor one after the other in every iteration, so that both meet the same load:
// the iteration's time is the port's, frames_per_s its rate, gst_frames_per_s the floor's, vs_gst
// the median of the iterations' rate ratios (port over floor; goal at least 0.8), and cpu_us and
// gst_cpu_us the processor time a frame took in this process (the window server's not counted).
void BM_PortFramesBesideGst(benchmark::State& state) {
    std::vector<double> ours, theirs, ratios, cpu, gstCpu;
    for (auto _ : state) {
        const Timing port = PortRun();
        const Timing floor = GstFloorRun();
        bench::CountLoad(state);
        if (port.seconds <= 0 || floor.seconds <= 0) {
            state.SkipWithError(port.seconds <= 0 ? "the port did not show its frames" : "the gst pipeline failed");
            break;
        }
        state.SetIterationTime(port.seconds);
        ours.push_back(kFrames / port.seconds);
        theirs.push_back(kFrames / floor.seconds);
        ratios.push_back(floor.seconds / port.seconds);
        cpu.push_back(port.cpu / kFrames * 1e6);
        gstCpu.push_back(floor.cpu / kFrames * 1e6);
    }
    state.counters["frames_per_s"] = bench::Median(ours);
    state.counters["gst_frames_per_s"] = bench::Median(theirs);
    state.counters["vs_gst"] = bench::Median(ratios);
    state.counters["cpu_us"] = bench::Median(cpu);
    state.counters["gst_cpu_us"] = bench::Median(gstCpu);
}
BENCHMARK(BM_PortFramesBesideGst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    std::string tmpl = (fs::temp_directory_path() / "hu-bench-camvista-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    setenv("DEVICE_ROOT", tmpl.c_str(), 1);
    int rc = 1;
    std::string err;
    int server = 0;
    std::error_code ec;
    fs::create_directories(tmpl + "/Windows", ec);
    fs::copy_file(HU_DDRAW_DLL, tmpl + "/Windows/ddraw.dll", ec);
    HMODULE dll = ::LoadLibraryW(u"\\Windows\\ddraw.dll");
    auto setHook = dll ? reinterpret_cast<LPDDRAWSIMSETHOOK>(::GetProcAddress(dll, "DDrawSimSetHook")) : nullptr;
    g_create = dll ? reinterpret_cast<LPDIRECTDRAWCREATE>(::GetProcAddress(dll, "DirectDrawCreate")) : nullptr;
    if (!setHook || !g_create) {
        std::fprintf(stderr, "bench_camvista_port: ddraw.dll cannot be loaded\n");
    } else if (!wce::wm::StartServer("headless", &err, &server, {}, 5000, true)) {
        std::fprintf(stderr, "bench_camvista_port: %s\n", err.c_str());
    } else {
        DDrawSimHook hook{};
        hook.unpaced = TRUE;
        setHook(&hook);
        wce::dev::SignalRearCamera(true);  // the test pattern, not black frames
        gst_init(nullptr, nullptr);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        rc = 0;
    }
    if (server) wce::wm::StopServer();
    fs::remove_all(tmpl, ec);
    return rc;
}

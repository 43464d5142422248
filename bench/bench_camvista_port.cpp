// The capture input's video port: frames reaching the overlay plane per second through ddraw.dll with
// the port's test hook running the source unpaced (720 x 480 test pattern, the port's crop, scaled to
// 800 x 448 RGB565), beside gst-launch-1.0 doing the same conversion into a fake sink, in the same run.
// Runs its own device root and window server.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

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

void BM_PortFramesToOverlay(benchmark::State& state) {
    for (auto _ : state) {
        Port p;
        if (!p.Open(g_create) || !p.Start()) {
            state.SkipWithError("the port did not start");
            p.Close();
            break;
        }
        // From the first frame on, so that the pipeline's start is not counted.
        while (FramesShown() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        const std::uint32_t first = FramesShown();
        const auto t0 = Clock::now();
        while (FramesShown() < first + kFrames) std::this_thread::sleep_for(std::chrono::microseconds(200));
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        state.counters["frames_per_s"] = kFrames / s;
        p.Close();
    }
}
BENCHMARK(BM_PortFramesToOverlay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GstLaunchFloor(benchmark::State& state) {
    const std::string cmd = "gst-launch-1.0 -q videotestsrc num-buffers=" + std::to_string(kFrames) +
                            " ! video/x-raw,width=720,height=480 ! videoconvert ! videoscale ! "
                            "video/x-raw,format=RGB16,width=800,height=448 ! fakesink sync=false >/dev/null 2>&1";
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const int st = std::system(cmd.c_str());
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        state.counters["frames_per_s"] = kFrames / s;
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
            state.SkipWithError("gst-launch-1.0 failed");
            break;
        }
    }
}
BENCHMARK(BM_GstLaunchFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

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
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        rc = 0;
    }
    if (server) wce::wm::StopServer();
    fs::remove_all(tmpl, ec);
    return rc;
}

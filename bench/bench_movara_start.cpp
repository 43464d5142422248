// Starting a file in the video player: the play manager's sequence of a play command (inspection,
// open, the readiness poll, placement, run) up to the first frame on the overlay as the kit publishes
// it for `devicectl media`, beside gst-play-1.0 on the same file (video only, one buffer into a fake
// sink) as the floor timed in the same iteration. Runs its own device root and window server; the film
// is made here with ffmpeg.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"
#include "platform/media/published.h"
#include "platform/windowing/control.h"
#include "platform/windowing/winuser.h"
#include "players/video/SRPlayMgr.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
std::string g_root, g_film;
const char16_t kDevFilm[] = u"\\SDMMC\\start_720x480.mp4";
HWND g_owner = nullptr, g_screen = nullptr;

void Drain() {
    MSG m;
    while (::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&m);
}

std::uint32_t FramesShown() {
    for (const auto& e : wce::media::ListPublished())
        if (e.pid == static_cast<int>(::getpid())) return e.report.frames;
    return 0;
}

// gst-play-1.0 on the same file up to its first buffer into a fake sink: its wall time (its process
// start included), -1 when it failed.
double GstPlaySeconds() {
    const std::string cmd = "gst-play-1.0 --no-interactive --flags=1 --videosink='fakesink num-buffers=1' '" + g_film +
                            "' >/dev/null 2>&1";
    const auto t0 = Clock::now();
    const int st = std::system(cmd.c_str());
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    return WIFEXITED(st) && WEXITSTATUS(st) == 0 ? s : -1;
}

// The play manager's start, then gst-play-1.0's, in every iteration: the iteration's time is the
// manager's, x_gst_play the median of the iterations' ratios (the manager's time over gst-play's).
void BM_MovaraFileStart(benchmark::State& state) {
    CSRPlayMgr mgr;
    mgr.SetWindows(g_screen, g_owner);
    // One start of each before timing: the plugin registry of the fresh device root is made here,
    // gst-play's registry and the file cache there.
    if (mgr.Open(kDevFilm) == S_OK) mgr.Stop();
    Drain();
    if (GstPlaySeconds() < 0) {
        state.SkipWithError("gst-play-1.0 failed");
        return;
    }
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const HRESULT hr = mgr.Open(kDevFilm);
        if (hr != S_OK) {
            state.SkipWithError("the kit did not open the film");
            break;
        }
        mgr.Pause();
        mgr.SetVideoWindowSize(24, 64, 396, 285, 2);
        mgr.Run();
        mgr.SetVolume(16);
        while (FramesShown() == 0) {
            if (Clock::now() - t0 > std::chrono::seconds(15)) {
                state.SkipWithError("no frame on the overlay");
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const double ours = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(ours);
        mgr.Stop();
        Drain();
        if (const double floor = GstPlaySeconds(); floor > 0) ratios.push_back(ours / floor);
        bench::CountLoad(state);
    }
    state.counters["x_gst_play"] = bench::Median(ratios);
}
BENCHMARK(BM_MovaraFileStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    std::string tmpl = (fs::temp_directory_path() / "hu-bench-movara-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    g_root = tmpl;
    setenv("DEVICE_ROOT", g_root.c_str(), 1);
    const std::string card = wce::SystemDir() + "/cards/bench";
    fs::create_directories(card);
    g_film = card + "/start_720x480.mp4";
    const std::string make = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=720x480:rate=25:"
                             "duration=10 -c:v libx264 -preset veryfast -g 25 -pix_fmt yuv420p '" + g_film + "'";
    int rc = 1;
    std::string err;
    int server = 0;
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "bench_movara_start: ffmpeg could not make the film\n");
    } else if (!wce::wm::StartServer("headless", &err, &server, {}, 5000, true)) {
        std::fprintf(stderr, "bench_movara_start: %s\n", err.c_str());
    } else if (wce::MountVolume(u"SDMMC", card) != 0) {
        std::fprintf(stderr, "bench_movara_start: cannot mount the card\n");
    } else {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"MovaraBench";
        RegisterClassW(&wc);
        g_owner = CreateWindowExW(0, u"MovaraBench", u"Movara", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr,
                                  nullptr, nullptr);
        g_screen = CreateWindowExW(0, u"MovaraBench", u"", WS_CHILD | WS_VISIBLE, 22, 62, 400, 289, g_owner, nullptr,
                                   nullptr, nullptr);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        ::DestroyWindow(g_owner);
        rc = 0;
    }
    wce::UnmountVolume(u"SDMMC");
    if (server) wce::wm::StopServer();
    std::error_code ec;
    fs::remove_all(g_root, ec);
    return rc;
}

// The screen capture: one capture of the composed 800x480 screen to a BMP file on the card, beside
// the platform's screenshot of the same screen to a file (what `devicectl screenshot` does, in this
// process) timed in the same iteration (vs_screenshot, the median of the iterations' ratios; goal at
// most 1.5). Runs in a device root of its own over a window server.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"
#include "platform/registry/registry.h"
#include "platform/windowing/control.h"
#include "platform/windowing/winuser.h"
#include "utilities/snapgrab/CapMsg.h"

namespace wce {
void ShutdownDeviceRootForTests();
}

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string gRoot;

// A capture, then a screenshot to a file, in every iteration: the iteration's time is the capture's.
void BM_CaptureToCard(benchmark::State& state) {
    CCapMsg cap;
    cap.Init();
    const std::string path = gRoot + "/shot.png";
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const int r = cap.Capture();
        const auto t1 = Clock::now();
        std::string err;
        const bool shot = wce::wm::Screenshot(path, &err);
        const auto t2 = Clock::now();
        if (r != CAP_SAVED || !shot) {
            state.SkipWithError(r != CAP_SAVED ? "the capture was not saved" : "the screenshot failed");
            break;
        }
        const double capture = std::chrono::duration<double>(t1 - t0).count();
        ratios.push_back(capture / std::chrono::duration<double>(t2 - t1).count());
        state.SetIterationTime(capture);
    }
    bench::CountLoad(state);
    if (!ratios.empty()) state.counters["vs_screenshot"] = bench::Median(ratios);
}
BENCHMARK(BM_CaptureToCard)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_Screenshot(benchmark::State& state) {
    const std::string path = gRoot + "/shot.png";
    for (auto _ : state) {
        std::string err;
        if (!wce::wm::Screenshot(path, &err)) {
            state.SkipWithError(err.c_str());
            break;
        }
    }
}
BENCHMARK(BM_Screenshot)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    gRoot = (fs::temp_directory_path() / "hu-bench-snapgrab-XXXXXX").string();
    if (!::mkdtemp(gRoot.data())) return 1;
    ::setenv("DEVICE_ROOT", gRoot.c_str(), 1);
    const std::string card = wce::SystemDir() + "/cards/bench";
    fs::create_directories(card);
    if (wce::MountVolume(u"SDMMC", card) != ERROR_SUCCESS) return 1;
    wce::reg::SetString(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\SDMemory", u"Folder", u"\\SDMMC");
    std::string err;
    int serverPid = 0;
    if (!wce::wm::StartServer("headless", &err, &serverPid)) {
        std::fprintf(stderr, "bench_snapgrab: %s\n", err.c_str());
        return 1;
    }
    // Something on the screen: a window painted with a pattern of colours.
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_PAINT) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            for (int i = 0; i < 16; ++i) {
                HBRUSH b = CreateSolidBrush(RGB(i * 16, 255 - i * 16, (i * 40) & 0xFF));
                RECT rc{i * 50, 0, i * 50 + 50, 480};
                FillRect(dc, &rc, b);
                DeleteObject(b);
            }
            EndPaint(h, &ps);
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    };
    wc.lpszClassName = u"BenchScreen";
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, u"BenchScreen", u"bench", WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr, nullptr,
                             nullptr);
    int rc = 1;
    if (w) {
        UpdateWindow(w);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        rc = 0;
        DestroyWindow(w);
    }
    wce::wm::StopServer();
    int status;
    ::waitpid(serverPid, &status, 0);
    wce::ShutdownDeviceRootForTests();
    std::error_code ec;
    fs::remove_all(gRoot, ec);
    return rc;
}

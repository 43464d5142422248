// The vehicle log: loading its image table (356 PNG files, each decoded) beside ImageMagick's convert reading the
// same files to null in one process (vs_convert; goal at most 1x), and painting each page into the
// 800x480 memory picture beside one full-screen BitBlt of the platform (vs_blit; goal at most 20x),
// each floor timed in the same iteration as the work and the ratio the median of the iterations'.
// Runs in a device root of its own with the skin of the build's image.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/core/clock.h"
#include "platform/core/devroot.h"
#include "platform/core/process.h"
#include "platform/windowing/control.h"
#include "vehiclelog/app/MainWnd.h"
#include "vehiclelog/app/OdolineApp.h"
#include "vehiclelog/app/Resources.h"

extern char** environ;

namespace wce {
void ShutdownDeviceRootForTests();
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path gRes;  // the device root's RES folder
CMainWnd* gMain = nullptr;

std::vector<std::string> ImageFiles() {
    std::vector<std::string> files;
    for (int n = 0; n < kImageCount; ++n) {
        const std::u16string name = CImageTable::FileName(n);
        std::string rel(name.begin(), name.end());  // the names are ASCII
        for (char& c : rel)
            if (c == '\\') c = '/';
        files.push_back((gRes / rel).string());
    }
    return files;
}

double RunConvertOnce();

// The table's load, then convert on the same files, in every iteration: the iteration's time is the
// load's, vs_convert the median of the iterations' ratios (without convert: no ratio).
void BM_ImageTableLoad(benchmark::State& state) {
    CImageTable table;
    std::vector<double> ratios;
    for (auto _ : state) {
        auto t0 = Clock::now();
        table.Load();
        // The table decodes a picture when it is first measured or drawn: every one of them here.
        for (int k = 0; k < kImageCount; ++k) benchmark::DoNotOptimize(table.Get(k).Width());
        const double load = std::chrono::duration<double>(Clock::now() - t0).count();
        table.Release();
        const double convert = RunConvertOnce();
        if (convert > 0) ratios.push_back(load / convert);
        state.SetIterationTime(load);
        bench::CountLoad(state);
    }
    if (!ratios.empty()) state.counters["vs_convert"] = bench::Median(ratios);
}
BENCHMARK(BM_ImageTableLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The same files read by one convert process: its wall time (0 when convert cannot run).
double RunConvertOnce() {
    std::vector<std::string> args = {"convert"};
    for (auto& f : ImageFiles()) args.push_back(f);
    args.push_back("null:");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // ImageMagick's own program when it is there (not a wrapper in front of it).
    const char* program = fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
    auto t0 = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv.data(), environ) != 0) return 0;
    int st = 0;
    waitpid(pid, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return 0;
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_ConvertReadsTheSameFiles(benchmark::State& state) {
    for (auto _ : state) {
        double s = RunConvertOnce();
        if (s == 0) {
            state.SkipWithError("convert is not installed");
            break;
        }
        state.SetIterationTime(s);
    }
}
BENCHMARK(BM_ConvertReadsTheSameFiles)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_FullScreenBlit(benchmark::State& state) {
    HDC screen = GetDC(gMain->Handle());
    HDC a = CreateCompatibleDC(screen), b = CreateCompatibleDC(screen);
    HBITMAP ba = CreateCompatibleBitmap(screen, 800, 480), bb = CreateCompatibleBitmap(screen, 800, 480);
    SelectObject(a, ba);
    SelectObject(b, bb);
    for (auto _ : state) BitBlt(a, 0, 0, 800, 480, b, 0, 0, SRCCOPY);
    DeleteDC(a);
    DeleteDC(b);
    DeleteObject(ba);
    DeleteObject(bb);
    ReleaseDC(gMain->Handle(), screen);
}
BENCHMARK(BM_FullScreenBlit)->Unit(benchmark::kMicrosecond);

// Page n drawn into an 800x480 memory picture (the background, the page, the bars, the strip), then
// one full-screen copy between two memory pictures, its floor, in every iteration: the iteration's
// time is the page's, vs_blit the median of the iterations' ratios.
void BM_PagePaint(benchmark::State& state) {
    const int page = static_cast<int>(state.range(0));
    const LPARAM value = page == 17 ? -1 : (page == 3 || page == 4 || page == 15) ? 1 : 0;
    SendMessageW(gMain->Handle(), WM_ODOLINE_SHOW_PAGE, static_cast<WPARAM>(page | (page == 15 ? 1 << 16 : 0)), value);
    HDC screen = GetDC(gMain->Handle());
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 800, 480);
    SelectObject(mem, bmp);
    SetBkMode(mem, TRANSPARENT);
    HDC a = CreateCompatibleDC(screen), b = CreateCompatibleDC(screen);
    HBITMAP ba = CreateCompatibleBitmap(screen, 800, 480), bb = CreateCompatibleBitmap(screen, 800, 480);
    SelectObject(a, ba);
    SelectObject(b, bb);
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        gMain->Page()->Draw(mem);
        CMainWnd::DrawStatusBar(mem, 0);
        const auto t1 = Clock::now();
        BitBlt(a, 0, 0, 800, 480, b, 0, 0, SRCCOPY);
        const auto t2 = Clock::now();
        const double page = std::chrono::duration<double>(t1 - t0).count();
        const double blit = std::chrono::duration<double>(t2 - t1).count();
        if (blit > 0) ratios.push_back(page / blit);
        state.SetIterationTime(page);
    }
    bench::CountLoad(state);
    DeleteDC(a);
    DeleteDC(b);
    DeleteObject(ba);
    DeleteObject(bb);
    DeleteDC(mem);
    DeleteObject(bmp);
    ReleaseDC(gMain->Handle(), screen);
    state.counters["vs_blit"] = bench::Median(ratios);
}
BENCHMARK(BM_PagePaint)->DenseRange(0, 18)->Unit(benchmark::kMicrosecond)->UseManualTime();

bool InstallSkin(const fs::path& image, const fs::path& root) {
    const fs::path from = image / "ResidentFlash/OdolinePlus/RES";
    if (!fs::exists(from)) return false;
    fs::create_directories(root / "ResidentFlash/OdolinePlus/RES");
    fs::copy(from, root / "ResidentFlash/OdolinePlus/RES", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::create_directories(root / "OdolinePlusData");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = 0;
    const fs::path image = fs::path(self).parent_path().parent_path() / "image";
    std::string root = (fs::temp_directory_path() / "hu-bench-odoline-XXXXXX").string();
    if (!::mkdtemp(root.data())) return 1;
    ::setenv("DEVICE_ROOT", root.c_str(), 1);
    if (!InstallSkin(image, root)) {
        std::fprintf(stderr, "bench_odoline: no vehicle-log skin in %s (build device_skin)\n", image.c_str());
        return 1;
    }
    gRes = fs::path(root) / "ResidentFlash/OdolinePlus/RES";
    std::string err;
    int serverPid = 0;
    if (!wce::wm::StartServer("headless", &err, &serverPid)) {
        std::fprintf(stderr, "bench_odoline: %s\n", err.c_str());
        return 1;
    }
    g_hInstance = GetModuleHandleW(nullptr);
    CreateSharedGdiObjects();
    CoInitializeEx(nullptr, 0);
    GetLocalTime(&g_stLocalTime);
    g_TextTable.Load();
    g_ImageTable.Load();
    g_CDataList.Load();
    gMain = new CMainWnd;
    int rc = 1;
    if (gMain->CreateModeless(0, kOdolineClass, kOdolineClass, WS_VISIBLE, 0, 0, 800, 480, nullptr, nullptr,
                              g_hInstance)) {
        gMain->ShowPage(1, 0, FALSE);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        rc = 0;
    }
    delete gMain;
    wce::wm::StopServer();
    int status;
    ::waitpid(serverPid, &status, 0);
    wce::ShutdownDeviceRootForTests();
    std::error_code ec;
    fs::remove_all(root, ec);
    return rc;
}

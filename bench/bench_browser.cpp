// The shared browser's folder on a card of 100, 1,000 and 10,000 files: reading the folder (the
// floor, linear in the files) and reading it and filling the left list as the browser shows it;
// x_floor is the fill's time over the read's, which stays flat when the fill is linear.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"
#include "players/common/BrowserConfig.h"
#include "players/common/BrowserScan.h"
#include "players/common/FileBrowser.h"

namespace wce {
void ShutdownDeviceRootForTests();  // removes the root's shared memory
}

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Set once in main before any benchmark runs; the card's host folder is this path with "-card"
// added, so it lies beside the root, not inside it.
std::string g_root;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Takes a copy, so sorting leaves the caller's samples in order. An even count gives the upper
// middle: 1, 2, 3, 4 yields 3.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// \SDMMC\N holds N video files.
CString Folder(int n) {
    const std::string host = g_root + "-card/" + std::to_string(n);
    // The library may call a benchmark several times for one size, so the files are made only the
    // first time, outside the timed spans.
    if (!fs::exists(host)) {
        fs::create_directories(host);
        for (int i = 0; i < n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/clip%05d.avi", i);
            std::ofstream(host + name) << "x";
        }
    }
    return CString((u"\\SDMMC\\" + std::u16string(std::to_string(n).begin(), std::to_string(n).end())).c_str());
}

void BM_BrowserFolderFill(benchmark::State& state) {
    const CString folder = Folder(static_cast<int>(state.range(0)));
    const FileBrowserConfig cfg = VideoBrowserConfig();
    std::vector<double> read, fill;
    for (auto _ : state) {
        auto t0 = Clock::now();
        CEFileList list;
        const int n = fb::ScanFolder(cfg, folder, &list);
        auto t1 = Clock::now();
        // Built between t1 and t2, so the constructor's cost counts in neither the read nor the
        // fill.
        CFileBrowser browser(nullptr, cfg);
        auto t2 = Clock::now();
        browser.ReadFolder(folder);
        browser.RefreshFolderList();
        auto t3 = Clock::now();
        // Both counts must equal N, or a short read would pass as a fast one; this check falls
        // after t3 and is not timed.
        if (n != state.range(0) || browser.FolderList().GetCount() != n) {
            state.SkipWithError("the folder does not read whole");
            return;
        }
        read.push_back(Ms(t0, t1));
        fill.push_back(Ms(t2, t3));
        // The library wants seconds, hence the division: 5 ms is passed as 0.005.
        state.SetIterationTime(Ms(t2, t3) / 1e3);
    }
    state.counters["read_ms"] = Median(read);
    state.counters["fill_ms"] = Median(fill);
    // The lower bound keeps the division defined when the read's median is 0. A fill of 3 ms over
    // a read of 2 ms gives 1.5.
    state.counters["x_floor"] = Median(fill) / std::max(Median(read), 1e-6);
}
BENCHMARK(BM_BrowserFolderFill)->Arg(100)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // mkdtemp overwrites the six X's in place, so the path must be a writable string.
    std::string dir = (fs::temp_directory_path() / "hu-bench-browser-XXXXXX").string();
    if (!::mkdtemp(dir.data())) return 1;
    g_root = dir;
    ::setenv("DEVICE_ROOT", g_root.c_str(), 1);
    fs::create_directories(g_root + "-card");
    int rc = 1;
    if (wce::MountVolume(u"SDMMC", g_root + "-card") == ERROR_SUCCESS) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        rc = 0;
    }
    wce::UnmountVolume(u"SDMMC");
    wce::ShutdownDeviceRootForTests();
    // With an error code, remove_all reports a failure without throwing, so the result in rc still
    // stands.
    std::error_code ec;
    fs::remove_all(g_root, ec);
    fs::remove_all(g_root + "-card", ec);
    return rc;
}

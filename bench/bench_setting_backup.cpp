// The settings program's backup of the navigation data (CSettingManager::BackupFolder: copy into
// the next numbered folder, then delete the source) on a generated tree of 1,000 files and 100 MB,
// beside `cp -a` of the same tree timed in the same iteration. Goal: the backup within 1.5 times
// cp -a, sync -f and rm -rf (the same work, made as durable).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/core/devroot.h"
#include "setting/SettingManager.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 10, kFilesPerFolder = 100;
constexpr std::size_t kFileBytes = 100 * 1024 + 480;  // 1,000 files, 100 MB in all

std::string Host(const std::string& rel) { return wce::DeviceRoot() + "/" + rel; }

// The tree \Bench\TarvoData (made once, kept between runs by moving it back).
void MakeTree() {
    if (fs::exists(Host("Bench/TarvoData"))) return;
    std::vector<char> bytes(kFileBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + 7);
    for (int d = 0; d < kFolders; ++d) {
        const std::string folder = Host("Bench/TarvoData/map" + std::to_string(d));
        fs::create_directories(folder);
        for (int f = 0; f < kFilesPerFolder; ++f) {
            bytes[0] = static_cast<char>(f);
            std::ofstream(folder + "/tile" + std::to_string(f) + ".bin", std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
    }
}

void DropBackups() {
    for (const auto& e : fs::directory_iterator(Host("Bench")))
        if (e.path().filename().string().rfind("TarvoData_Backup_", 0) == 0) fs::remove_all(e.path());
}

// cp -a of the tree; move: then rm -rf of the source; sync: sync -f of the copy (one flush of its
// file system) before the removal. The tree is put back as it was. Its wall time, -1 when it failed.
double CpSeconds(bool move, bool sync) {
    const std::string cmd = "cp -a '" + Host("Bench/TarvoData") + "' '" + Host("Bench/CpCopy") + "'" +
                            (sync ? " && sync -f '" + Host("Bench/CpCopy") + "'" : std::string()) +
                            (move ? " && rm -rf '" + Host("Bench/TarvoData") + "'" : std::string());
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system(cmd.c_str());
    const auto end = std::chrono::steady_clock::now();
    if (move) fs::rename(Host("Bench/CpCopy"), Host("Bench/TarvoData"));
    else fs::remove_all(Host("Bench/CpCopy"));
    return rc == 0 ? std::chrono::duration<double>(end - start).count() : -1;
}

// The backup, then its floor (cp -a, sync -f, rm -rf), in every iteration: the iteration's time is
// the backup's, x_floor the median of the iterations' ratios (goal at most 1.5).
void BM_BackupFolder(benchmark::State& state) {
    MakeTree();
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int r = CSettingManager::BackupFolder(TRUE, u"\\Bench\\TarvoData", u"\\Bench\\TarvoData_Backup_%s");
        const auto end = std::chrono::steady_clock::now();
        if (r != 1 || fs::exists(Host("Bench/TarvoData"))) state.SkipWithError("the backup did not move the tree");
        const double ours = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(ours);
        // The next run starts from the same tree.
        fs::rename(Host("Bench/TarvoData_Backup_1"), Host("Bench/TarvoData"));
        DropBackups();
        if (const double floor = CpSeconds(true, true); floor > 0) ratios.push_back(ours / floor);
        bench::CountLoad(state);
    }
    state.counters["x_floor"] = bench::Median(ratios);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFolders * kFilesPerFolder * kFileBytes);
}
BENCHMARK(BM_BackupFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The copy alone (what cp -a does), without the source's deletion, then cp -a and cp -a with
// sync -f in every iteration: x_cp and x_cp_sync are the medians of the iterations' ratios.
void BM_CopyFolder(benchmark::State& state) {
    MakeTree();
    std::vector<double> plain, synced;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int r = CSettingManager::CopyFolder(u"\\Bench\\TarvoData", u"\\Bench\\Copy");
        const auto end = std::chrono::steady_clock::now();
        if (r != 1) state.SkipWithError("the copy failed");
        const double ours = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(ours);
        fs::remove_all(Host("Bench/Copy"));
        if (const double cp = CpSeconds(false, false); cp > 0) plain.push_back(ours / cp);
        if (const double cp = CpSeconds(false, true); cp > 0) synced.push_back(ours / cp);
        bench::CountLoad(state);
    }
    state.counters["x_cp"] = bench::Median(plain);
    state.counters["x_cp_sync"] = bench::Median(synced);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFolders * kFilesPerFolder * kFileBytes);
}
BENCHMARK(BM_CopyFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The floors alone: cp -a of the same tree; then_rm:1 adds rm -rf of the source; sync:1 adds sync -f
// of the copy before the removal, the floor of a backup that survives a power cut.
void BM_CpA(benchmark::State& state) {
    MakeTree();
    const bool move = state.range(0) == 1, sync = state.range(1) == 1;
    for (auto _ : state) {
        const double s = CpSeconds(move, sync);
        if (s < 0) state.SkipWithError("cp -a failed");
        state.SetIterationTime(std::max(s, 0.0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFolders * kFilesPerFolder * kFileBytes);
}
BENCHMARK(BM_CpA)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"then_rm", "sync"})
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// The benchmarks run against a fresh device root of their own, removed at the end.
int main(int argc, char** argv) {
    std::string root = (fs::temp_directory_path() / "hu-bench-setting-XXXXXX").string();
    if (!mkdtemp(root.data())) return 1;
    setenv("DEVICE_ROOT", root.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    int rc = 0;
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        rc = 1;
    } else {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return rc;
}

// The settings program's backup of the navigation data (CSettingManager::BackupFolder: copy into
// the next numbered folder, then delete the source) on a generated tree of 1,000 files and 100 MB,
// beside `cp -a` of the same tree in the same run. Goal: the backup within 1.5 times cp -a, sync -f
// and rm -rf (the same work, made as durable).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

void BM_BackupFolder(benchmark::State& state) {
    MakeTree();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int r = CSettingManager::BackupFolder(TRUE, u"\\Bench\\TarvoData", u"\\Bench\\TarvoData_Backup_%s");
        const auto end = std::chrono::steady_clock::now();
        if (r != 1 || fs::exists(Host("Bench/TarvoData"))) state.SkipWithError("the backup did not move the tree");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // The next run starts from the same tree.
        fs::rename(Host("Bench/TarvoData_Backup_1"), Host("Bench/TarvoData"));
        DropBackups();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFolders * kFilesPerFolder * kFileBytes);
}
BENCHMARK(BM_BackupFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The copy alone (what cp -a does), without the source's deletion.
void BM_CopyFolder(benchmark::State& state) {
    MakeTree();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int r = CSettingManager::CopyFolder(u"\\Bench\\TarvoData", u"\\Bench\\Copy");
        const auto end = std::chrono::steady_clock::now();
        if (r != 1) state.SkipWithError("the copy failed");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        fs::remove_all(Host("Bench/Copy"));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFolders * kFilesPerFolder * kFileBytes);
}
BENCHMARK(BM_CopyFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// cp -a of the same tree; then_rm:1 adds rm -rf of the source; sync:1 adds sync -f of the copy (one
// flush of its file system) before the removal, the floor of a backup that survives a power cut.
void BM_CpA(benchmark::State& state) {
    MakeTree();
    const bool move = state.range(0) == 1, sync = state.range(1) == 1;
    const std::string cmd = "cp -a '" + Host("Bench/TarvoData") + "' '" + Host("Bench/CpCopy") + "'" +
                            (sync ? " && sync -f '" + Host("Bench/CpCopy") + "'" : std::string()) +
                            (move ? " && rm -rf '" + Host("Bench/TarvoData") + "'" : std::string());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int rc = std::system(cmd.c_str());
        const auto end = std::chrono::steady_clock::now();
        if (rc != 0) state.SkipWithError("cp -a failed");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (move) fs::rename(Host("Bench/CpCopy"), Host("Bench/TarvoData"));
        else fs::remove_all(Host("Bench/CpCopy"));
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

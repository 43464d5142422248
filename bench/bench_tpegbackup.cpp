// The traffic-data backup's start-up check: the word sum of a 50 MB durable folder beside cksum of
// the same bytes timed in the same iteration (goal: at most 1.5 times cksum's time; the launcher
// waits at most 5 s for it).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "utilities/tpegbackup/TpegCrc.h"

namespace fs = std::filesystem;

namespace wce {
void ShutdownDeviceRootForTests();
}

namespace {

std::string g_root;
constexpr std::size_t kFiles = 10, kFileBytes = 5u << 20;  // 50 MB in ten files

void MakeFolder() {
    const fs::path folder = fs::path(g_root) / "DataFlash/VxSDI_OPS/Backup";
    fs::create_directories(folder);
    std::vector<char> bytes(kFileBytes);
    std::uint32_t seed = 11;
    for (auto& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<char>(seed >> 24);
    }
    for (std::size_t i = 0; i < kFiles; ++i) {
        bytes[0] = static_cast<char>(i);
        std::ofstream((folder / ("tpeg" + std::to_string(i) + ".dat")).string(), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

// cksum over the same files (its start-up included).
bool Cksum() {
    const std::string cmd = "cksum '" + g_root + "'/DataFlash/VxSDI_OPS/Backup/*.dat >/dev/null";
    return std::system(cmd.c_str()) == 0;
}

// The sum, then cksum, in every iteration: the iteration's time is the sum's, x_cksum the median of
// the iterations' ratios (the sum's time over cksum's).
void BM_TpegStartupSum(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(tpegbackup::GetFolderSum(u"\\DataFlash\\VxSDI_OPS\\Backup"));
        const auto t1 = Clock::now();
        const bool ok = Cksum();
        const auto t2 = Clock::now();
        const double sum = std::chrono::duration<double>(t1 - t0).count();
        if (ok) ratios.push_back(sum / std::chrono::duration<double>(t2 - t1).count());
        state.SetIterationTime(sum);
    }
    bench::CountLoad(state);
    if (!ratios.empty()) state.counters["x_cksum"] = bench::Median(ratios);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFiles * kFileBytes));
}
BENCHMARK(BM_TpegStartupSum)->Unit(benchmark::kMillisecond)->UseManualTime();

// cksum alone.
void BM_Cksum(benchmark::State& state) {
    for (auto _ : state) {
        if (!Cksum()) {
            state.SkipWithError("cksum failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFiles * kFileBytes));
}
BENCHMARK(BM_Cksum)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::string dir = (fs::temp_directory_path() / "hu-bench-tpeg-XXXXXX").string();
    if (!::mkdtemp(dir.data())) return 1;
    g_root = dir;
    ::setenv("DEVICE_ROOT", g_root.c_str(), 1);
    MakeFolder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wce::ShutdownDeviceRootForTests();
    std::error_code ec;
    fs::remove_all(g_root, ec);
    return 0;
}

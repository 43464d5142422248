// The traffic-data backup's start-up check: the word sum of a 50 MB durable folder beside cksum of
// the same bytes (goal: at most 1.5 times cksum's time; the launcher waits at most 5 s for it).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

void BM_TpegStartupSum(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(tpegbackup::GetFolderSum(u"\\DataFlash\\VxSDI_OPS\\Backup"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFiles * kFileBytes));
}
BENCHMARK(BM_TpegStartupSum)->Unit(benchmark::kMillisecond);

// cksum over the same files (its start-up included).
void BM_Cksum(benchmark::State& state) {
    const std::string cmd = "cksum '" + g_root + "'/DataFlash/VxSDI_OPS/Backup/*.dat >/dev/null";
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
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

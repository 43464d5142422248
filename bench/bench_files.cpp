// File open through the layer: CreateFileW + ReadFile + CloseHandle of a small file on the built-in
// flash and on the card, each beside its floor (open, read and close of the same host file) timed in
// the same loop; x_floor is the layer's time over the floor's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"

namespace wce {
void ShutdownDeviceRootForTests();  // removes the root's shared memory
}

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kFileBytes = 4096;
std::string g_root;

double Micro(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::micro>(b - a).count(); }

void WriteHost(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(kFileBytes, 'x');
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One open, read and close of the host file; false when it fails.
bool HostOnce(const std::string& host, char* buf) {
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t n = ::read(fd, buf, kFileBytes * 2);
    ::close(fd);
    return n == static_cast<ssize_t>(kFileBytes);
}

bool DeviceOnce(const char16_t* path, char* buf) {
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    BOOL ok = ReadFile(h, buf, kFileBytes * 2, &n, nullptr);
    CloseHandle(h);
    return ok && n == kFileBytes;
}

void Compare(benchmark::State& state, const char16_t* device, const std::string& host) {
    std::vector<char> buf(kFileBytes * 2);
    std::vector<double> ours, floor;
    for (auto _ : state) {
        auto t0 = Clock::now();
        bool ok = DeviceOnce(device, buf.data());
        auto t1 = Clock::now();
        ok = HostOnce(host, buf.data()) && ok;
        auto t2 = Clock::now();
        if (!ok) {
            state.SkipWithError("the file does not open");
            return;
        }
        ours.push_back(Micro(t0, t1));
        floor.push_back(Micro(t1, t2));
        state.SetIterationTime(Micro(t0, t1) / 1e6);
    }
    state.counters["floor_us"] = Median(floor);
    state.counters["layer_us"] = Median(ours);
    state.counters["x_floor"] = Median(ours) / std::max(Median(floor), 1e-3);
}

void BM_OpenReadCloseResidentFlash(benchmark::State& state) {
    Compare(state, u"\\ResidentFlash\\Skin\\Home\\bench.bin", g_root + "/ResidentFlash/Skin/Home/bench.bin");
}
BENCHMARK(BM_OpenReadCloseResidentFlash)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_OpenReadCloseCard(benchmark::State& state) {
    Compare(state, u"\\SDMMC\\Music\\Album\\bench.bin", g_root + "-card/Music/Album/bench.bin");
}
BENCHMARK(BM_OpenReadCloseCard)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same name spelt in another case than on disk, as programs often do.
void BM_OpenReadCloseOtherCase(benchmark::State& state) {
    Compare(state, u"\\residentflash\\SKIN\\home\\BENCH.BIN", g_root + "/ResidentFlash/Skin/Home/bench.bin");
}
BENCHMARK(BM_OpenReadCloseOtherCase)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    std::string dir = (fs::temp_directory_path() / "hu-bench-files-XXXXXX").string();
    if (!::mkdtemp(dir.data())) return 1;
    g_root = dir;
    ::setenv("DEVICE_ROOT", g_root.c_str(), 1);
    WriteHost(g_root + "/ResidentFlash/Skin/Home/bench.bin");
    WriteHost(g_root + "-card/Music/Album/bench.bin");
    int rc = 1;
    if (wce::MountVolume(u"SDMMC", g_root + "-card") == ERROR_SUCCESS) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        rc = 0;
    }
    wce::UnmountVolume(u"SDMMC");
    wce::ShutdownDeviceRootForTests();
    std::error_code ec;
    fs::remove_all(g_root, ec);
    fs::remove_all(g_root + "-card", ec);
    return rc;
}

// The T-DMB engine: the FIC parse of the shared recordings' FIBs beside a pass that only checks their
// CRCs with a table-driven CRC-16, timed in the same iteration (goal: at most twice its time), and a
// channel scan of the 21 band frequencies with three fed beside a loop that makes the same driver
// calls and waits as a scan step without parsing, in the same iteration (goal: at most 1.1 times).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/clock.h"
#include "platform/core/sync.h"
#include "platform/devices/dmb_ioctl.h"
#include "platform/devices/dmb_tuner.h"
#include "platform/devices/eti.h"
#include "players/dmb/FCDMBDevice.h"
#include "players/dmb/FicParser.h"
#include "players/dmb/FreqTable.h"

namespace fs = std::filesystem;
namespace eti = wce::dev::eti;

namespace {

const char* const kFiles[3] = {"a-simple.eti", "b-multi.eti", "c-tdmb-data.eti"};
const DWORD kFed[3] = {175280, 193280, 214736};

std::vector<std::uint8_t> Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Every FIB of the three recordings, in order.
std::vector<std::uint8_t> g_fibs;

void LoadFibs() {
    for (const char* name : kFiles) {
        const auto bytes = Read(std::string(HU_DAB_DIR) + "/" + name);
        for (std::size_t off = 0; off + eti::kFrameSize <= bytes.size(); off += eti::kFrameSize) {
            eti::Frame f;
            if (!eti::ParseFrame(bytes.data() + off, eti::kFrameSize, &f).empty()) continue;
            g_fibs.insert(g_fibs.end(), bytes.begin() + static_cast<std::ptrdiff_t>(off + f.ficOffset),
                          bytes.begin() + static_cast<std::ptrdiff_t>(off + f.ficOffset + eti::kFicSize));
        }
    }
}

// The floor: each FIB's CRC checked with a table-driven CRC-16 (one table step per byte), nothing
// parsed. Returns how many FIBs passed.
constexpr std::array<std::uint16_t, 256> kCrcTable = [] {
    std::array<std::uint16_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        std::uint16_t c = static_cast<std::uint16_t>(i << 8);
        for (int b = 0; b < 8; ++b) c = (c & 0x8000) ? static_cast<std::uint16_t>(c << 1 ^ 0x1021) : static_cast<std::uint16_t>(c << 1);
        t[static_cast<std::size_t>(i)] = c;
    }
    return t;
}();

int CrcFloorPass() {
    int good = 0;
    for (std::size_t off = 0; off + 32 <= g_fibs.size(); off += 32) {
        const std::uint8_t* f = g_fibs.data() + off;
        std::uint16_t crc = 0xFFFF;
        for (int i = 0; i < 30; ++i) crc = static_cast<std::uint16_t>(crc << 8 ^ kCrcTable[(crc >> 8 ^ f[i]) & 0xFF]);
        good += static_cast<std::uint16_t>(~crc) == (f[30] << 8 | f[31]);
    }
    return good;
}

// The parse (database reset, every FIB) and the floor's CRC pass one after the other in every
// iteration, so that both meet the same load: the iteration's time is the parse's, vs_crc_table the
// median of the iterations' ratios (goal: at most 2).
void BM_FicParse(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ResetFicDatabase();
        benchmark::DoNotOptimize(ParseFic(g_fibs.data(), static_cast<DWORD>(g_fibs.size())));
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        const int good = CrcFloorPass();
        benchmark::DoNotOptimize(good);
        const auto t2 = Clock::now();
        if (good != static_cast<int>(g_fibs.size() / 32)) state.SkipWithError("a FIB CRC failed");
        const double parseNs = std::chrono::duration<double, std::nano>(t1 - t0).count();
        const double floorNs = std::chrono::duration<double, std::nano>(t2 - t1).count();
        if (floorNs > 0) ratios.push_back(parseNs / floorNs);
        state.SetIterationTime(parseNs * 1e-9);
    }
    if (GetFicEnsemble()->valid != kFicInUse) state.SkipWithError("no ensemble parsed");
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
        state.counters["vs_crc_table"] = ratios[ratios.size() / 2];
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_fibs.size()));
}
BENCHMARK(BM_FicParse)->Unit(benchmark::kMicrosecond)->UseManualTime();

// The floor beside itself.
void BM_FicCrcFloor(benchmark::State& state) {
    for (auto _ : state) {
        const int good = CrcFloorPass();
        benchmark::DoNotOptimize(good);
        if (good != static_cast<int>(g_fibs.size() / 32)) state.SkipWithError("a FIB CRC failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_fibs.size()));
}
BENCHMARK(BM_FicCrcFloor)->Unit(benchmark::kMicrosecond);

class Progress : public IDmbScanProgress {
public:
    void ScanProgress(WORD, WORD, int) override {}
};

// The engine's part: the FIC bytes into the parser.
class FicSink : public IDmbStreamSink {
public:
    void OnFicBytes(const BYTE* b, DWORD n) override { ParseFic(b, n); }
    void DeliverVideo(const BYTE*, DWORD) override {}
    void DeliverAudio(const BYTE*, DWORD) override {}
    void AddTpegData(const BYTE*, DWORD) override {}
};

DWORD Call(HANDLE h, DWORD code, const void* arg = nullptr) {
    DWORD status = 1;
    DeviceIoControl(h, code, const_cast<void*>(arg), 0, nullptr, 0, &status, nullptr);
    return status;
}

// The floor: per frequency the scan step's driver calls (tune, scan status; where a multiplex
// answers: the FIC handle, select, 1.2 s, deselect, close) and its waits, no reads, no parsing.
// The multiplexes found.
int FloorScan(const DWORD* freqs, int n) {
    HANDLE ctl = CreateFileW(u"DMB1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const DWORD one = 1;
    Call(ctl, DMB_POWERON);
    Call(ctl, DMB_INIT);
    Call(ctl, DMB_TUNER_SELECT, &one);
    Call(ctl, DMB_PROBE);
    int found = 0;
    for (int i = 0; i < n; ++i) {
        Call(ctl, DMB_TUNER_SET, &freqs[i]);
        if (Call(ctl, IOCTL_DMB_SCAN_STATUS) != 0) {
            Sleep(100);
            continue;
        }
        HANDLE fic = CreateFileW(u"DMB1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        Call(fic, DMB_FIC_SELECT);
        Sleep(1200);
        Call(fic, DMB_FIC_DESELECT);
        CloseHandle(fic);
        ++found;
    }
    Call(ctl, DMB_DEINIT);
    Call(ctl, DMB_POWEROFF);
    CloseHandle(ctl);
    return found;
}

// The engine's scan, then the floor, in every iteration: the iteration's time is the scan's,
// vs_floor the median of the iterations' ratios.
void BM_Scan21(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    DWORD freqs[kFreqCount];
    const int n = GetFreqTableFromScanRegion(0, freqs);
    auto info = std::make_unique<DMBChInfo>();
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        CFCDMBDevice dev;
        FicSink sink;
        if (!dev.FCDMB_Initialize(&sink)) {
            state.SkipWithError("the tuner does not start");
            break;
        }
        Progress p;
        dev.FCDMB_Scan(&p, n, freqs, info.get());
        if (info->ChannelCount != 3) state.SkipWithError("not three ensembles found");
        dev.FCDMB_Close();
        const auto t1 = Clock::now();
        if (FloorScan(freqs, n) != 3) state.SkipWithError("not three multiplexes found");
        const auto t2 = Clock::now();
        const double scan = std::chrono::duration<double>(t1 - t0).count();
        ratios.push_back(scan / std::chrono::duration<double>(t2 - t1).count());
        state.SetIterationTime(scan);
        bench::CountLoad(state);
    }
    state.counters["vs_floor"] = bench::Median(ratios);
}
BENCHMARK(BM_Scan21)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// The floor alone.
void BM_Scan21Floor(benchmark::State& state) {
    DWORD freqs[kFreqCount];
    const int n = GetFreqTableFromScanRegion(0, freqs);
    for (auto _ : state)
        if (FloorScan(freqs, n) != 3) state.SkipWithError("not three multiplexes found");
}
BENCHMARK(BM_Scan21Floor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    std::string root = (fs::temp_directory_path() / "hu-bench-dmb-XXXXXX").string();
    if (!mkdtemp(root.data())) return 1;
    setenv("DEVICE_ROOT", root.c_str(), 1);
    LoadFibs();
    int rc = 1;
    std::string why;
    for (int i = 0; i < 3 && why.empty(); ++i) why = wce::dev::DmbFeed(kFed[i], std::string(HU_DAB_DIR) + "/" + kFiles[i]);
    if (g_fibs.empty() || !why.empty()) {
        std::fprintf(stderr, "bench_dmb: the shared recordings cannot be read %s\n", why.c_str());
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        rc = 0;
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return rc;
}

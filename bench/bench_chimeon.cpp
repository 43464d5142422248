// The time signal's IMA ADPCM decoder on a megabyte, alone and beside sox's decoding of the same bytes
// (goal: at least as fast).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "utilities/chimeon/TimeSignal.h"

namespace {
std::vector<std::uint8_t> Input() {
    std::vector<std::uint8_t> in(1 << 20);
    std::uint32_t seed = 7;
    for (auto& b : in) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return in;
}

void BM_DecodeImaAdpcm(benchmark::State& state) {
    const auto in = Input();
    std::vector<std::int16_t> out(2 * in.size());
    for (auto _ : state) {
        chimeon::DecodeImaAdpcm(in.data(), in.size(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_DecodeImaAdpcm)->Unit(benchmark::kMillisecond);

bool Sox(const std::string& file) {
    return std::system(("sox -t ima -r 16000 -c 1 " + file + " -t s16 /dev/null").c_str()) == 0;
}

// The decoder beside sox's own decoding of the same bytes as raw IMA ADPCM into 16-bit samples, in
// the same iteration. sox's part is its run on the megabyte less its run on 1 KB (its process start,
// format set-up and end), so both sides are the decoding alone; x_sox is the median of the
// iterations' ratios (at most 1 is the goal).
void BM_DecodeBesideSox(benchmark::State& state) {
    const auto in = Input();
    std::vector<std::int16_t> out(2 * in.size());
    const std::string file = "/tmp/bench_chimeon_" + std::to_string(::getpid()) + ".ima";
    const std::string small = file + ".1k";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(in.data()), static_cast<std::streamsize>(in.size()));
    std::ofstream(small, std::ios::binary).write(reinterpret_cast<const char*>(in.data()), 1024);
    using Clock = std::chrono::steady_clock;
    auto secs = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
    std::vector<double> ratios;
    double ours = 0, sox = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        chimeon::DecodeImaAdpcm(in.data(), in.size(), out.data());
        benchmark::DoNotOptimize(out.data());
        const auto t1 = Clock::now();
        const bool ok = Sox(small);
        const auto t2 = Clock::now();
        const bool ok2 = Sox(file);
        const auto t3 = Clock::now();
        if (!ok || !ok2) {
            state.SkipWithError("sox failed");
            break;
        }
        const double a = secs(t0, t1), b = secs(t2, t3) - secs(t1, t2);
        ours += a;
        sox += b;
        if (b > 0) ratios.push_back(a / b);
    }
    std::sort(ratios.begin(), ratios.end());
    const double n = static_cast<double>(state.iterations());
    state.counters["decode_ms"] = ours / n * 1e3;
    state.counters["sox_decode_ms"] = sox / n * 1e3;
    state.counters["x_sox"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    std::remove(file.c_str());
    std::remove(small.c_str());
}
BENCHMARK(BM_DecodeBesideSox)->Unit(benchmark::kMillisecond)->Iterations(20);
}  // namespace

BENCHMARK_MAIN();

// The time signal's IMA ADPCM decoder beside sox decoding the same megabyte (goal: at least as fast).
#include <benchmark/benchmark.h>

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

// sox reading the same bytes as raw IMA ADPCM into 16-bit samples (its start-up included).
void BM_SoxDecode(benchmark::State& state) {
    const auto in = Input();
    const std::string file = "/tmp/bench_chimeon.ima";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(in.data()), static_cast<std::streamsize>(in.size()));
    for (auto _ : state) {
        if (std::system(("sox -t ima -r 16000 -c 1 " + file + " -t s16 /dev/null").c_str()) != 0) {
            state.SkipWithError("sox failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
    std::remove(file.c_str());
}
BENCHMARK(BM_SoxDecode)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();

// The program box's merge of found games with the stored order at 100, 1,000 and 10,000 games,
// beside a floor timed in the same iteration: one pass reading every record's key and listing the
// found entries (what any merge must at least do).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "programbox/BoxCatalog.h"

namespace {

constexpr std::size_t kKey = 60;  // the games tab's key (the program file name)

std::unique_ptr<BOXENTRY> Game(std::size_t i) {
    auto e = std::make_unique<BOXENTRY>(box::ZeroEntry());
    std::snprintf(reinterpret_cast<char*>(e->raw) + kKey, 40, "Game%06zu.exe", i);
    return e;
}

void BM_MergeStoredOrder(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    // Found in folder order; stored in reverse, with a tenth of them gone from the card and a
    // tenth of the found ones new.
    std::vector<std::unique_ptr<BOXENTRY>> found;
    for (std::size_t i = 0; i < n; ++i) found.push_back(Game(i));
    std::vector<BOXENTRY> stored;
    for (std::size_t i = n + n / 10; i-- > n / 10;) stored.push_back(*Game(i));
    double merge = 0, floor = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::vector<BOXENTRY*> list;
        list.reserve(found.size());
        std::size_t keys = 0;
        for (const BOXENTRY& s : stored) keys += ::strnlen(reinterpret_cast<const char*>(s.raw) + kKey, 40);
        for (const auto& e : found) {
            keys += ::strnlen(reinterpret_cast<const char*>(e->raw) + kKey, 40);
            list.push_back(e.get());
        }
        benchmark::DoNotOptimize(keys);
        benchmark::DoNotOptimize(list.data());
        auto t1 = std::chrono::steady_clock::now();
        std::vector<BOXENTRY*> merged = box::MergeOrder(found, stored, kKey, kKey);
        benchmark::DoNotOptimize(merged.data());
        auto t2 = std::chrono::steady_clock::now();
        if (merged.size() != n) state.SkipWithError("merge lost or added entries");
        const double f = std::chrono::duration<double>(t1 - t0).count();
        const double m = std::chrono::duration<double>(t2 - t1).count();
        floor += f;
        merge += m;
        ratios.push_back(m / f);
    }
    std::sort(ratios.begin(), ratios.end());
    const double iters = static_cast<double>(state.iterations());
    state.counters["merge_us"] = merge / iters * 1e6;
    state.counters["floor_us"] = floor / iters * 1e6;
    state.counters["ns_per_game"] = merge / iters / static_cast<double>(n) * 1e9;
    state.counters["x_floor"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
}
BENCHMARK(BM_MergeStoredOrder)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Screen composition speed, each beside a memcpy of the screen measured in the same run (the
// vs_memcpy counter: a memcpy follows the operation in every iteration; BM_MemcpyScreen is the
// floor beside itself): full-screen composition of one and three full-screen windows (goal:
// 1.2x for one), and a new video frame on a full-screen overlay plane, at the screen's size and
// scaled up from 640 x 360 (goal: 4x), with and without presenting it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/windowing/display/display.h"

namespace {

using namespace wce::display;
using Clock = std::chrono::steady_clock;

constexpr RECT kFull{0, 0, kScreenWidth, kScreenHeight};
constexpr std::size_t kBytes = static_cast<std::size_t>(kScreenPixels) * 2;

std::vector<std::uint16_t> Filled(std::uint16_t v) { return std::vector<std::uint16_t>(kScreenPixels, v); }

// Times the benchmark's operation beside a memcpy of the screen, one of each in turn in every
// iteration, so that both meet the same load: the iteration's time is the operation's, and
// vs_memcpy is the median of the per-iteration ratios (a preempted iteration does not count more
// than any other).
class BesideMemcpy {
public:
    BesideMemcpy() : src_(kScreenPixels, 0x1234), dst_(kScreenPixels, 0) {}
    template <class Op>
    void Iteration(benchmark::State& state, Op&& op) {
        const auto t0 = Clock::now();
        op();
        const auto t1 = Clock::now();
        std::memcpy(dst_.data(), src_.data(), kBytes);
        benchmark::DoNotOptimize(dst_.data());
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double opNs = std::chrono::duration<double, std::nano>(t1 - t0).count();
        const double floorNs = std::chrono::duration<double, std::nano>(t2 - t1).count();
        if (floorNs > 0) ratios_.push_back(opNs / floorNs);
        state.SetIterationTime(opNs * 1e-9);
    }
    void Report(benchmark::State& state) {
        if (!ratios_.empty()) {
            std::nth_element(ratios_.begin(), ratios_.begin() + ratios_.size() / 2, ratios_.end());
            state.counters["vs_memcpy"] = ratios_[ratios_.size() / 2];
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
    }

private:
    std::vector<std::uint16_t> src_, dst_;
    std::vector<double> ratios_;
};

void BM_MemcpyScreen(benchmark::State& state) {
    auto src = Filled(0x1234), dst = Filled(0);
    BesideMemcpy floor;
    for (auto _ : state)
        floor.Iteration(state, [&] {
            std::memcpy(dst.data(), src.data(), kBytes);
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        });
    floor.Report(state);
}
BENCHMARK(BM_MemcpyScreen)->UseManualTime();

void BM_ComposeFullScreen(benchmark::State& state) {
    std::vector<std::vector<std::uint16_t>> surfaces;
    std::vector<Layer> layers;
    for (int i = 0; i < state.range(0); ++i) surfaces.push_back(Filled(static_cast<std::uint16_t>(0x1111 * (i + 1))));
    for (auto& s : surfaces) {
        Layer l;
        l.screenRect = kFull;
        l.pixels = s.data();
        l.strideBytes = kScreenWidth * 2;
        layers.push_back(l);
    }
    Compositor c;
    BesideMemcpy floor;
    for (auto _ : state)
        floor.Iteration(state, [&] {
            c.Compose(layers, kFull);
            benchmark::DoNotOptimize(c.Composed());
            benchmark::ClobberMemory();
        });
    floor.Report(state);
}
BENCHMARK(BM_ComposeFullScreen)->Arg(1)->Arg(3)->UseManualTime();

// A player's full-screen window of the colour key, the overlay over the whole screen, and a new
// frame (of range(0) x range(1) pixels, alternating between two buffers as the server's slots do)
// each iteration: what the server does per video frame before presenting the changed area.
// With range(2) = 1 the changed area is also presented on a headless display (one more copy of
// it), as the server does after each frame.
void BM_VideoFrame(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const bool present = state.range(2) != 0;
    auto display = CreateDisplay("headless");
    auto window = Filled(0xF81F);
    std::vector<std::uint16_t> video[2] = {std::vector<std::uint16_t>(static_cast<std::size_t>(w) * h, 0x07E0),
                                           std::vector<std::uint16_t>(static_cast<std::size_t>(w) * h, 0x001F)};
    Layer l;
    l.screenRect = kFull;
    l.pixels = window.data();
    l.strideBytes = kScreenWidth * 2;
    Compositor c;
    c.Compose({l}, kFull);
    c.SetOverlay(true, kFull, 0xF81F);
    c.Final();
    BesideMemcpy floor;
    int slot = 0;
    for (auto _ : state)
        floor.Iteration(state, [&] {
            c.SetOverlayFrameView(OverlayFrame{video[slot].data(), w, h, w * 2});
            slot ^= 1;
            RECT changed;
            const std::uint16_t* frame = c.Final(&changed);
            if (present) display->Present(frame, changed);
            benchmark::DoNotOptimize(frame);
            benchmark::ClobberMemory();
        });
    floor.Report(state);
}
BENCHMARK(BM_VideoFrame)
    ->Args({800, 480, 0})
    ->Args({640, 360, 0})
    ->Args({800, 480, 1})
    ->Args({640, 360, 1})
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();

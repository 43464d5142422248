// Screen composition speed: full-screen composition of one and three full-screen windows beside a
// memcpy of the screen (goal: within 2x of it), and the shown frame with an overlay.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/windowing/display/display.h"

namespace {

using namespace wce::display;

constexpr RECT kFull{0, 0, kScreenWidth, kScreenHeight};
constexpr std::size_t kBytes = static_cast<std::size_t>(kScreenPixels) * 2;

std::vector<std::uint16_t> Filled(std::uint16_t v) { return std::vector<std::uint16_t>(kScreenPixels, v); }

void BM_MemcpyScreen(benchmark::State& state) {
    auto src = Filled(0x1234), dst = Filled(0);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), kBytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_MemcpyScreen);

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
    for (auto _ : state) {
        c.Compose(layers, kFull);
        benchmark::DoNotOptimize(c.Composed());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_ComposeFullScreen)->Arg(1)->Arg(3);

void BM_FinalFrameWithOverlay(benchmark::State& state) {
    auto window = Filled(0xF81F), video = std::vector<std::uint16_t>(640 * 360, 0x07E0), out = Filled(0);
    Layer l;
    l.screenRect = kFull;
    l.pixels = window.data();
    l.strideBytes = kScreenWidth * 2;
    Compositor c;
    c.Compose({l}, kFull);
    c.SetOverlay(true, kFull, 0xF81F);
    c.SetOverlayFrame(OverlayFrame{video.data(), 640, 360, 1280});
    for (auto _ : state) {
        c.FinalFrame(out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_FinalFrameWithOverlay);

}  // namespace

BENCHMARK_MAIN();

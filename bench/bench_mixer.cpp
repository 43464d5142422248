// The mixer's rate conversion: N streams of 16 kHz mono mixed into one second of 44.1 kHz stereo in
// 10-ms periods, by the windowed-sinc resampler, timed beside the linear interpolation it replaced in
// the same iteration.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "platform/devices/sound/resampler.h"

namespace {

constexpr int kIn = 16000, kOut = 44100, kPeriod = kOut / 100;

std::vector<float> Voice() {
    std::vector<float> v(kIn);
    for (int i = 0; i < kIn; ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(8000 * std::sin(0.37 * i) + 3000 * std::sin(1.9 * i));
    return v;
}

// A stream read from the looped test sound.
struct Source {
    const std::vector<float>* v;
    std::size_t pos = 0;
    bool operator()(float f[2]) {
        f[0] = f[1] = (*v)[pos];
        pos = pos + 1 == v->size() ? 0 : pos + 1;
        return true;
    }
};

// The former converter: the frames at k and k + 1 and the position between.
struct Linear {
    double step = static_cast<double>(kIn) / kOut, frac = 0;
    float a[2] = {}, b[2] = {};
    bool started = false;
    int Process(float* dst, int frames, Source& src) {
        if (!started) {
            src(a);
            src(b);
            started = true;
        }
        for (int n = 0; n < frames; ++n) {
            for (int c = 0; c < 2; ++c) dst[2 * n + c] = a[c] + (b[c] - a[c]) * static_cast<float>(frac);
            frac += step;
            while (frac >= 1.0) {
                frac -= 1.0;
                a[0] = b[0];
                a[1] = b[1];
                src(b);
            }
        }
        return frames;
    }
};

// One second of sound: 100 periods of every stream converted and summed.
template <class Conv, class Run>
struct Mixer {
    std::vector<Conv> convs;
    Run run;
    const std::vector<float>* voice;
    std::vector<Source> srcs;
    std::vector<float> acc = std::vector<float>(2 * kPeriod), tmp = std::vector<float>(2 * kPeriod);
    Mixer(std::vector<Conv> c, Run r, const std::vector<float>& v)
        : convs(std::move(c)), run(r), voice(&v), srcs(convs.size(), Source{&v}) {}
    bool Second() {
        for (int p = 0; p < 100; ++p) {
            std::fill(acc.begin(), acc.end(), 0.0f);
            for (std::size_t s = 0; s < convs.size(); ++s) {
                const int n = run(convs[s], tmp.data(), srcs[s]);
                for (int i = 0; i < 2 * n; ++i) acc[static_cast<std::size_t>(i)] += tmp[static_cast<std::size_t>(i)];
            }
            benchmark::DoNotOptimize(acc.data());
        }
        return true;
    }
};

// N streams mixed by the windowed-sinc resampler; x_linear against the linear interpolation.
void BM_MixSinc(benchmark::State& state) {
    const std::vector<float> voice = Voice();
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<wce::sound::Resampler> rs(n);
    for (auto& r : rs) r.Setup(kIn, kOut);
    auto sincRun = [](wce::sound::Resampler& r, float* dst, Source& src) { return r.Process(dst, kPeriod, src); };
    auto linearRun = [](Linear& l, float* dst, Source& src) { return l.Process(dst, kPeriod, src); };
    Mixer sinc(std::move(rs), sincRun, voice);
    Mixer linear(std::vector<Linear>(n), linearRun, voice);
    bench::Paired(state, "x_linear", [&] { return sinc.Second(); }, [&] { return linear.Second(); });
    // Seconds of sound mixed per second of the sinc's work.
    state.counters["realtime_x"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixSinc)->Arg(1)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

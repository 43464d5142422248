// The mixer's rate converter: sine tones at the usual rates beside the exact tone at 44100 Hz, the
// same sound rendered at once and in periods of any size, and the length and end of a sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/devices/sound/resampler.h"

namespace {

using wce::sound::Resampler;

constexpr double kPi = 3.14159265358979323846;
constexpr int kOut = 44100;
constexpr double kAmp = 0.5 * 32767;

std::vector<float> Sine(int rate, double freq, int frames) {
    std::vector<float> v(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) v[static_cast<std::size_t>(i)] = static_cast<float>(kAmp * std::sin(2 * kPi * freq * i / rate));
    return v;
}

// Renders the mono input through a fresh converter in calls of the sizes given (cycled), until the
// sound has ended; returns the left channel (and checks that the right one equals it).
std::vector<float> Convert(int rate, const std::vector<float>& in, const std::vector<int>& chunks) {
    Resampler rs;
    rs.Setup(rate, kOut);
    std::size_t next = 0;
    auto pull = [&](float f[2]) {
        if (next >= in.size()) return false;
        f[0] = f[1] = in[next++];
        return true;
    };
    std::vector<float> out, buf;
    for (std::size_t c = 0;; ++c) {
        const int want = chunks[c % chunks.size()];
        buf.assign(2 * static_cast<std::size_t>(want), 0.0f);
        const int n = rs.Process(buf.data(), want, pull);
        for (int i = 0; i < n; ++i) {
            out.push_back(buf[2 * i]);
            EXPECT_EQ(buf[2 * i], buf[2 * i + 1]);
        }
        if (n < want) break;
    }
    EXPECT_FALSE(rs.Active());
    return out;
}

TEST(Resampler, TonesBesideTheExactToneAtTheMixingRate) {
    struct Case {
        int rate;
        double freq;
    } cases[] = {
        {8000, 100},    {8000, 1000},    {8000, 3200},                     //
        {11025, 440},   {11025, 2500},   {11025, 4400},                    //
        {16000, 440},   {16000, 3000},   {16000, 6000},  {16000, 6900},    //
        {22050, 1000},  {22050, 5000},   {22050, 6900},                    //
        {32000, 440},   {32000, 6900},                                     //
        {44100, 1000},  {44100, 6900},                                     //
        {48000, 440},   {48000, 3000},   {48000, 6900},
    };
    for (const Case& c : cases) {
        const std::vector<float> out = Convert(c.rate, Sine(c.rate, c.freq, c.rate), {441});
        ASSERT_GE(out.size(), static_cast<std::size_t>(kOut) - 1) << c.rate << " Hz";
        // The first and last 50 ms hold the start and end of the tone, not the tone. The filter
        // rejects about 70 dB outside its pass band: every case reaches 73 dB or more (the least:
        // 6.9 kHz at 16 kHz, near the edge of the pass band).
        double sig = 0, err = 0;
        for (int j = kOut / 20; j < kOut - kOut / 20; ++j) {
            const double ref = kAmp * std::sin(2 * kPi * c.freq * j / kOut);
            sig += ref * ref;
            err += (out[static_cast<std::size_t>(j)] - ref) * (out[static_cast<std::size_t>(j)] - ref);
        }
        const double snr = 10 * std::log10(sig / err);
        std::printf("%6d Hz in, %6.0f Hz tone: SNR %.1f dB\n", c.rate, c.freq, snr);
        EXPECT_GE(snr, 70.0) << c.rate << " Hz in, " << c.freq << " Hz tone";
    }
}

TEST(Resampler, PeriodsOfAnySizeRenderTheSameAsOneCall) {
    for (int rate : {8000, 16000, 22050, 48000}) {
        // A sweep, so that every phase and history position matters.
        std::vector<float> in(static_cast<std::size_t>(rate / 2));
        for (std::size_t i = 0; i < in.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            in[i] = static_cast<float>(kAmp * std::sin(2 * kPi * (200 + 6000 * t) * t));
        }
        const std::vector<float> whole = Convert(rate, in, {1 << 20});
        for (const std::vector<int>& chunks : {std::vector<int>{441}, {1}, {7, 300, 1, 441, 13}}) {
            const std::vector<float> parts = Convert(rate, in, chunks);
            ASSERT_EQ(parts.size(), whole.size()) << rate;
            std::size_t differ = 0;
            for (std::size_t i = 0; i < whole.size(); ++i) differ += parts[i] != whole[i];
            EXPECT_EQ(differ, 0u) << rate << " Hz in, first chunk " << chunks[0];
        }
    }
}

TEST(Resampler, ASoundRendersToItsLengthAtTheMixingRateThenStops) {
    struct Case {
        int rate, frames;
    } cases[] = {{16000, 16000}, {16000, 1}, {8000, 123}, {48000, 4800}, {44100, 500}, {22050, 1}};
    for (const Case& c : cases) {
        std::vector<float> in(static_cast<std::size_t>(c.frames), 1000.0f);
        const std::vector<float> out = Convert(c.rate, in, {441});
        // Output frame j stands at input time j * rate / 44100: those before the sound's end.
        const std::size_t expect = (static_cast<std::uint64_t>(c.frames) * kOut + c.rate - 1) / c.rate;
        EXPECT_EQ(out.size(), expect) << c.rate << " Hz, " << c.frames << " frames";
    }
    // At the mixing rate itself the frames pass unchanged.
    std::vector<float> in = Sine(kOut, 1234.5, 2000);
    EXPECT_EQ(Convert(kOut, in, {441}), in);
}

TEST(Resampler, FramesArrivingLateReplaceTheSilenceOfTheTail) {
    // Rendered a frame per call, the input runs dry at frame 1600 for ten calls, then the rest
    // comes: the sound goes on without a restart, and only the frames rendered while it was dry
    // (with silence ahead of them) differ from the sound that never ran dry.
    const int rate = 16000;
    const std::vector<float> in = Sine(rate, 1000, 3200);
    const std::vector<float> whole = Convert(rate, in, {441});
    Resampler rs;
    rs.Setup(rate, kOut);
    std::size_t next = 0, avail = 0;
    auto pull = [&](float f[2]) {
        if (next >= avail) return false;
        f[0] = f[1] = in[next++];
        return true;
    };
    std::vector<float> out;
    int dryCalls = 0;
    for (;;) {
        avail = next >= 1600 && dryCalls < 10 ? 1600 : in.size();
        dryCalls += avail == 1600;
        float f[2];
        if (rs.Process(f, 1, pull) == 0) break;
        out.push_back(f[0]);
    }
    ASSERT_EQ(dryCalls, 10);
    ASSERT_EQ(out.size(), whole.size());
    int differ = 0;
    for (std::size_t i = 0; i < out.size(); ++i) differ += out[i] != whole[i];
    EXPECT_GT(differ, 0);
    EXPECT_LE(differ, 10);
}

}  // namespace

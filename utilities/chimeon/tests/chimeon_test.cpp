// Chimeon: the clip list of each hour and the extra-announcement rules, the ADPCM decoder beside
// sox's reading of the same clips, the voice file's head refusing clips outside the file, the
// assembled wave from the build's voice file with and without the card's extra clip, malformed files,
// the wave player's buffers, its end event and limits, and the switches (TimeSignal, TarvoOnly,
// ChimeonUse) that decide whether the hour is spoken and with the extra clip.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/ui/RegHelpers.h"
#include "platform/core/clock.h"
#include "platform/core/devroot.h"
#include "platform/windowing/tests/support.h"
#include "tests/support/background.h"
#include "platform/windowing/winuser.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/registry/registry.h"
#include "platform/windowing/control.h"
#include "tests/support/child.h"
#include "utilities/chimeon/MainFrame.h"
#include "utilities/chimeon/TimeSignal.h"
#include "utilities/chimeon/WavePlayer.h"

namespace fs = std::filesystem;
using namespace chimeon;

namespace {

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void WriteAll(const std::string& path, const std::vector<std::uint8_t>& b) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void PutU32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The voice file of the build, installed in this test's device root.
class VoiceFile : public ::testing::Test {
protected:
    void SetUp() override {
        voice_ = ReadAll(HU_TIMESIG);
        ASSERT_GT(voice_.size(), kTimesigHead);
        WriteAll(wce::DeviceRoot() + "/ResidentFlash/Chimeon/timesig.dat", voice_);
        head_ = *ParseTimesigHead(voice_.data(), voice_.size(), voice_.size());
    }
    std::uint32_t Len(int clip) const { return head_.clips[clip].length; }
    // An extra-announcement file on the device with the records given and one clip of `clipBytes`.
    void WriteAd(const std::vector<AdRecord>& recs, std::size_t clipBytes) {
        std::vector<std::uint8_t> b;
        b.push_back(static_cast<std::uint8_t>(recs.size()));
        const std::uint32_t clipAt = static_cast<std::uint32_t>(1 + recs.size() * kAdRecordSize);
        for (AdRecord r : recs) {
            PutU32(b, r.offset == 0 ? clipAt : r.offset);
            PutU32(b, r.length);
            PutU32(b, r.hour);
            PutU32(b, r.lastYear);
            PutU32(b, r.lastMonth);
            b.push_back(r.mode);
        }
        for (std::size_t i = 0; i < clipBytes; ++i) b.push_back(static_cast<std::uint8_t>(0x17 + i));
        WriteAll(wce::DeviceRoot() + "/ad/timesigad.dat", b);
    }
    std::vector<std::uint8_t> voice_;
    TimesigHeader head_{};
};

std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

}  // namespace

TEST(TimeSignal, ClipsOfTheHours) {
    const struct {
        int hour;
        std::vector<int> clips;
    } rows[] = {
        {15, {0, 1, 3, 6, 16}}, {0, {0, 1, 2, 15, 16}}, {12, {0, 1, 3, 15, 16}},
        {11, {0, 1, 2, 14, 16}}, {23, {0, 1, 3, 14, 16}}, {1, {0, 1, 2, 4, 16}},
    };
    for (const auto& r : rows) EXPECT_EQ(ClipList(r.hour), r.clips) << r.hour;
    for (int h : {6, 7, 8, 9, 12, 18, 19, 20, 21}) EXPECT_TRUE(ConsultsAdFile(h, true)) << h;
    for (int h : {0, 5, 10, 11, 13, 17, 22, 23}) EXPECT_FALSE(ConsultsAdFile(h, true)) << h;
    EXPECT_FALSE(ConsultsAdFile(8, false));
}

TEST(TimeSignal, AdRecordChoice) {
    const std::vector<AdRecord> recs = {
        {100, 10, 20, 2026, 12, 1}, {100, 10, 20, 2030, 1, 0}, {100, 10, 8, 2025, 6, 0}, {100, 10, 9, 2027, 1, 0}};
    EXPECT_EQ(PickAdRecord(recs, 20, 2026, 12)->mode, 1);  // valid until this month
    EXPECT_FALSE(PickAdRecord(recs, 20, 2027, 1));         // the first match has expired: none
    EXPECT_FALSE(PickAdRecord(recs, 8, 2026, 1));
    EXPECT_TRUE(PickAdRecord(recs, 9, 2026, 12));
    EXPECT_FALSE(PickAdRecord(recs, 21, 2026, 1));  // no record for the hour
    // Records pointing outside the file are dropped; a head shorter than its count is refused.
    std::vector<std::uint8_t> b = {1};
    PutU32(b, 50);
    PutU32(b, 1000);
    PutU32(b, 20);
    PutU32(b, 2030);
    PutU32(b, 1);
    b.push_back(1);
    auto parsed = ParseAdRecords(b.data(), b.size(), 60);
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(PickAdRecord(*parsed, 20, 2026, 1));
    EXPECT_FALSE(ParseAdRecords(b.data(), 10, 60));
}

// The voice file's head, checked against the file's size: a clip is refused when it starts past the
// end, ends past the end (also when offset + length overflows 32 bits), or is longer than the bound;
// one that ends exactly at the end is taken.
TEST(TimeSignal, HeadRefusesClipsOutsideTheFile) {
    constexpr std::uint64_t kSize = 100000;
    auto head = [](std::uint32_t offset, std::uint32_t length) {
        std::vector<std::uint8_t> b = {static_cast<std::uint8_t>(kClipCount)};
        for (int i = 0; i < kClipCount; ++i) {
            PutU32(b, i == 6 ? offset : 200);
            PutU32(b, i == 6 ? length : 10);
        }
        b.resize(kTimesigHead, 0);
        return b;
    };
    const struct {
        const char* what;
        std::uint32_t offset, length;
        bool taken;
    } rows[] = {
        {"inside", 1000, 500, true},
        {"ends at the end", kSize - 500, 500, true},
        {"ends one byte past the end", kSize - 499, 500, false},
        {"starts past the end", kSize + 10, 1, false},
        {"offset and length overflow 32 bits", 0xFFFFFF00u, 0x200, false},
        {"longer than a clip may be", 0, kMaxClipBytes + 1, false},
    };
    for (const auto& r : rows) {
        const auto b = head(r.offset, r.length);
        EXPECT_EQ(ParseTimesigHead(b.data(), b.size(), kSize).has_value(), r.taken) << r.what;
    }
    // The extra file's records by the same rule: one outside its file matches no hour.
    for (const auto& r : rows) {
        if (r.length > kMaxClipBytes) continue;
        std::vector<std::uint8_t> b = {1};
        for (std::uint32_t v : {r.offset, r.length, 20u, 2030u, 1u}) PutU32(b, v);
        b.push_back(1);
        const auto recs = ParseAdRecords(b.data(), b.size(), kSize);
        ASSERT_TRUE(recs) << r.what;
        EXPECT_EQ(PickAdRecord(*recs, 20, 2026, 1).has_value(), r.taken) << r.what;
    }
}

TEST_F(VoiceFile, DecoderBesideSox) {
    for (int clip : {0, 1, 9}) {
        const ClipEntry c = head_.clips[clip];
        const std::string ima = wce::DeviceRoot() + "/clip.ima", raw = wce::DeviceRoot() + "/clip.raw";
        WriteAll(ima, std::vector<std::uint8_t>(voice_.begin() + c.offset, voice_.begin() + c.offset + c.length));
        ASSERT_EQ(std::system(("sox -t ima -r 16000 -c 1 '" + ima + "' -t s16 -e signed-integer '" + raw + "'").c_str()), 0);
        const std::vector<std::uint8_t> sox = ReadAll(raw);
        std::vector<std::int16_t> ours(2 * c.length);
        DecodeImaAdpcm(voice_.data() + c.offset, c.length, ours.data());
        ASSERT_EQ(sox.size(), ours.size() * 2) << clip;
        // sox adds the exact (2n + 1) x step / 8 where the decoder adds shifted steps: the two drift
        // apart by rounding only, far below the signal.
        int worst = 0;
        double signal = 0, noise = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const int s = static_cast<std::int16_t>(sox[2 * i] | sox[2 * i + 1] << 8);
            worst = std::max(worst, std::abs(s - ours[i]));
            signal += static_cast<double>(s) * s;
            noise += static_cast<double>(s - ours[i]) * (s - ours[i]);
        }
        const double snr = noise > 0 ? 10 * std::log10(signal / noise) : 99;
        // The drift weighs most in quiet speech: the build's own voice file (made without dither, the
        // same every build) stands at 22.9 dB for clip 1; a decoder that went wrong falls far below.
        EXPECT_GE(snr, 20) << "clip " << clip << ", largest difference " << worst;
        EXPECT_LE(worst, 400) << "clip " << clip;
    }
}

TEST_F(VoiceFile, WaveOfAnHourWithAndWithoutTheExtraClip) {
    std::vector<std::uint8_t> w = BuildTimeSignalWave(15, 2026, 12, true);
    std::uint32_t size = 4 * (Len(0) + Len(1) + Len(3) + Len(6) + Len(16));
    ASSERT_EQ(w.size(), 44 + size);
    EXPECT_EQ(std::memcmp(w.data(), "RIFF", 4), 0);
    EXPECT_EQ(U32At(w, 4), size + 36);
    EXPECT_EQ(U32At(w, 40), size);
    EXPECT_EQ(U32At(w, 24), 16000u);
    // The first clip decoded as the decoder makes it.
    std::vector<std::int16_t> first(2 * Len(0));
    DecodeImaAdpcm(voice_.data() + head_.clips[0].offset, Len(0), first.data());
    EXPECT_EQ(std::memcmp(w.data() + 44, first.data(), first.size() * 2), 0);

    const std::u16string ad = u"\\ad\\timesigad.dat";
    // 20:00, mode 1, valid until this month: 0, extra, 3, 11, 16.
    WriteAd({{0, 300, 20, 2026, 12, 1}}, 300);
    w = BuildTimeSignalWave(20, 2026, 12, true, kTimesigPath, ad.c_str());
    EXPECT_EQ(w.size(), 44 + 4 * (Len(0) + 300 + Len(3) + Len(11) + Len(16)));
    // Not allowed: the plain text.
    w = BuildTimeSignalWave(20, 2026, 12, false, kTimesigPath, ad.c_str());
    EXPECT_EQ(w.size(), 44 + 4 * (Len(0) + Len(1) + Len(3) + Len(11) + Len(16)));
    // 08:00, mode 0: the opening and the extra clip only.
    WriteAd({{0, 200, 8, 2026, 12, 0}}, 200);
    w = BuildTimeSignalWave(8, 2026, 12, true, kTimesigPath, ad.c_str());
    EXPECT_EQ(w.size(), 44 + 4 * (Len(0) + 200));
    // 10:00 never consults the file.
    WriteAd({{0, 200, 10, 2026, 12, 0}}, 200);
    w = BuildTimeSignalWave(10, 2026, 12, true, kTimesigPath, ad.c_str());
    EXPECT_EQ(w.size(), 44 + 4 * (Len(0) + Len(1) + Len(2) + Len(13) + Len(16)));
    // A record whose clip runs past its file: the plain text.
    WriteAd({{0, 5000, 8, 2026, 12, 0}}, 200);
    w = BuildTimeSignalWave(8, 2026, 12, true, kTimesigPath, ad.c_str());
    EXPECT_EQ(w.size(), 44 + 4 * (Len(0) + Len(1) + Len(2) + Len(11) + Len(16)));
}

TEST_F(VoiceFile, MalformedVoiceFilesStaySilent) {
    const std::string path = wce::DeviceRoot() + "/bad.dat";
    auto build = [&](std::vector<std::uint8_t> b) {
        WriteAll(path, b);
        return BuildTimeSignalWave(15, 2026, 1, false, u"\\bad.dat").size();
    };
    std::vector<std::uint8_t> b = voice_;
    b[0] = 16;
    EXPECT_EQ(build(b), 0u);
    b = voice_;
    b.resize(b.size() - 10);  // the last clip runs past the end
    EXPECT_EQ(build(b), 0u);
    b = voice_;
    b[1 + 8 * 6 + 4] = 0xFF;  // clip 6's length far past the file
    b[1 + 8 * 6 + 5] = 0xFF;
    b[1 + 8 * 6 + 6] = 0xFF;
    EXPECT_EQ(build(b), 0u);
    EXPECT_EQ(build({17}), 0u);
    EXPECT_EQ(BuildTimeSignalWave(15, 2026, 1, false, u"\\missing.dat").size(), 0u);
}

TEST(WavePlayer, BuffersEndEventAndLimits) {
    HANDLE end = ::CreateEventW(nullptr, TRUE, FALSE, kWaveEndEvent);
    ASSERT_NE(end, nullptr);
    // A 20000-byte 16 kHz mono wave.
    std::vector<std::uint8_t> w = {'R', 'I', 'F', 'F'};
    PutU32(w, 36 + 20000);
    for (char c : std::string("WAVEfmt ")) w.push_back(static_cast<std::uint8_t>(c));
    PutU32(w, 16);
    w.push_back(1), w.push_back(0), w.push_back(1), w.push_back(0);
    PutU32(w, 16000);
    PutU32(w, 32000);
    w.push_back(2), w.push_back(0), w.push_back(16), w.push_back(0);
    for (char c : std::string("data")) w.push_back(static_cast<std::uint8_t>(c));
    PutU32(w, 20000);
    w.resize(44 + 20000, 0);
    {
        CWavePlayer p;
        EXPECT_EQ(p.AddWave(w.data(), w.size()), 1);
        EXPECT_EQ(p.Play(1), -1);
        EXPECT_EQ(p.Play(0), 1);
        EXPECT_EQ(::WaitForSingleObject(end, 30000), WAIT_OBJECT_0);
        EXPECT_EQ(p.WrittenLengths(), (std::vector<DWORD>{8192, 8192, 3616}));
        p.Stop();
    }
    {
        CWavePlayer p;
        for (int i = 1; i <= 10; ++i) EXPECT_EQ(p.AddWave(w.data(), w.size()), i);
        EXPECT_EQ(p.AddWave(w.data(), w.size()), -1);
        std::vector<std::uint8_t> bad = w;
        bad[20] = 2;  // not PCM
        CWavePlayer q;
        EXPECT_EQ(q.AddWave(bad.data(), bad.size()), -1);
        q.Stop();  // never started
        p.Stop();
    }
    ::CloseHandle(end);
}

// 1727 lowers the signal while the navigation speaks, 1728 restores it: the output of a wave in
// progress follows at once, and a wave started while lowered opens lowered.
TEST(WavePlayer, LoweredWhileTheNavigationSpeaks) {
    std::vector<std::uint8_t> w = {'R', 'I', 'F', 'F'};
    const std::uint32_t bytes = 16000 * 2 * 20;  // 20 s: still playing while it is checked
    PutU32(w, 36 + bytes);
    for (char c : std::string("WAVEfmt ")) w.push_back(static_cast<std::uint8_t>(c));
    PutU32(w, 16);
    w.push_back(1), w.push_back(0), w.push_back(1), w.push_back(0);
    PutU32(w, 16000);
    PutU32(w, 32000);
    w.push_back(2), w.push_back(0), w.push_back(16), w.push_back(0);
    for (char c : std::string("data")) w.push_back(static_cast<std::uint8_t>(c));
    PutU32(w, bytes);
    w.resize(44 + bytes, 0);
    {
        CWavePlayer p;
        ASSERT_EQ(p.AddWave(w.data(), w.size()), 1);
        ASSERT_EQ(p.Play(0), 1);
        ASSERT_TRUE(wmtest::WaitUntil([&] { return p.OutputVolume() != 0; }));
        EXPECT_EQ(p.OutputVolume(), kVolumeFull);
        p.SetLowered(true);
        EXPECT_EQ(p.OutputVolume(), kVolumeLowered);
        p.SetLowered(false);
        EXPECT_EQ(p.OutputVolume(), kVolumeFull);
        p.Stop();
    }
    {
        CWavePlayer p;
        p.SetLowered(true);
        ASSERT_EQ(p.AddWave(w.data(), w.size()), 1);
        ASSERT_EQ(p.Play(0), 1);
        ASSERT_TRUE(wmtest::WaitUntil([&] { return p.OutputVolume() != 0; }));
        EXPECT_EQ(p.OutputVolume(), kVolumeLowered);
        p.Stop();
    }
}

namespace {
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Dc(const std::vector<std::string>& args) {
    std::string cmd = Quote(HU_DEVICECTL);
    for (const auto& a : args) cmd += " " + Quote(a);
    const std::string file = wce::SystemDir() + "/chimeon-out";
    std::system((cmd + " >" + Quote(file) + " 2>&1 </dev/null").c_str());
    std::ifstream f(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// A devicectl run left going (the replay of a drive), ended with the test's device.
bool WaitLong(const std::function<bool()>& pred) { return wmtest::PumpUntil(pred, 90000); }

// The left channel of a 16-bit stereo WAV file (the capture's and sox's format); empty when the
// file is not one.
std::vector<float> LeftOfStereoWav(const std::string& path) {
    const std::vector<std::uint8_t> b = ReadAll(path);
    std::vector<float> v;
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || b[22] != 2 || b[34] != 16) return v;
    for (std::size_t at = 44; at + 4 <= b.size(); at += 4) v.push_back(static_cast<float>(static_cast<std::int16_t>(b[at] | b[at + 1] << 8)));
    return v;
}

// Residual energy of cap against exp over exp[from, from + n) with cap shifted by lag; the energy
// of exp there goes to *sig.
double Residual(const std::vector<float>& exp, const std::vector<float>& cap, std::size_t from, std::size_t n, long lag, double* sig = nullptr) {
    double e = 0, s = 0;
    for (std::size_t i = from; i < from + n; ++i) {
        const long j = static_cast<long>(i) + lag;
        const double c = j >= 0 && j < static_cast<long>(cap.size()) ? cap[static_cast<std::size_t>(j)] : 0.0;
        e += (c - exp[i]) * (c - exp[i]);
        s += static_cast<double>(exp[i]) * exp[i];
    }
    if (sig) *sig = s;
    return e;
}

// The lag in [lo, hi] with the least residual over exp[from, from + n).
long BestLag(const std::vector<float>& exp, const std::vector<float>& cap, std::size_t from, std::size_t n, long lo, long hi) {
    long best = lo;
    double least = -1;
    for (long lag = lo; lag <= hi; ++lag) {
        const double e = Residual(exp, cap, from, n, lag);
        if (least < 0 || e < least) least = e, best = lag;
    }
    return best;
}

struct SpeechMatch {
    int blocks = 0, passed = 0;
    double median = 0, whole = 0;  // dB: the median block, all speech blocks together
    std::string failures;
};

// The capture beside the expected sound, in blocks of 50 ms. The global offset comes from the
// 10-ms energy envelopes (cross-correlated over every lag) refined sample by sample around the
// loudest half second. Each block that carries speech (RMS within 30 dB of the loudest block and
// at least 100) is then aligned on its own within 10 ms of the offset the block before it found,
// so that a gap in the capture (an underrun of a loaded machine adds silence, it never drops
// sound) costs only the blocks it falls in; a block that does not match there is looked for up to
// 1 s further on. The SNR of a block is its expected energy over the energy of the difference, with
// no gain fitted; blocks under 30 dB are listed.
SpeechMatch CompareSpeech(const std::vector<float>& exp, const std::vector<float>& cap) {
    SpeechMatch m;
    constexpr std::size_t kEnv = 441, kBlock = 2205;
    auto envelope = [](const std::vector<float>& v) {
        std::vector<double> e(v.size() / kEnv);
        for (std::size_t i = 0; i < e.size(); ++i)
            for (std::size_t k = 0; k < kEnv; ++k) e[i] += std::fabs(v[i * kEnv + k]);
        return e;
    };
    const std::vector<double> ee = envelope(exp), ce = envelope(cap);
    if (ee.empty() || ce.empty()) return m;
    long coarse = 0;
    double bestCorr = -1;
    for (long lag = -static_cast<long>(ee.size()) + 1; lag < static_cast<long>(ce.size()); ++lag) {
        double c = 0;
        for (std::size_t i = 0; i < ee.size(); ++i) {
            const long j = static_cast<long>(i) + lag;
            if (j >= 0 && j < static_cast<long>(ce.size())) c += ee[i] * ce[static_cast<std::size_t>(j)];
        }
        if (c > bestCorr) bestCorr = c, coarse = lag;
    }
    std::size_t loud = 0;
    double loudest = 0;
    for (std::size_t i = 0; i + 50 <= ee.size(); ++i) {
        double s = 0;
        for (std::size_t k = 0; k < 50; ++k) s += ee[i + k];
        if (s > loudest) loudest = s, loud = i;
    }
    const std::size_t half = std::min<std::size_t>(50 * kEnv, exp.size() - loud * kEnv);
    long offset = BestLag(exp, cap, loud * kEnv, half, coarse * static_cast<long>(kEnv) - 2 * static_cast<long>(kEnv),
                          coarse * static_cast<long>(kEnv) + 2 * static_cast<long>(kEnv));

    std::vector<double> rms;
    for (std::size_t b = 0; (b + 1) * kBlock <= exp.size(); ++b) {
        double s = 0;
        for (std::size_t i = b * kBlock; i < (b + 1) * kBlock; ++i) s += static_cast<double>(exp[i]) * exp[i];
        rms.push_back(std::sqrt(s / kBlock));
    }
    const double top = rms.empty() ? 0 : *std::max_element(rms.begin(), rms.end());
    std::vector<double> snrs;
    double sigAll = 0, errAll = 0;
    for (std::size_t b = 0; b < rms.size(); ++b) {
        if (rms[b] < top / 31.6 || rms[b] < 100) continue;
        const std::size_t from = b * kBlock;
        long lag = BestLag(exp, cap, from, kBlock, offset - 441, offset + 441);
        double sig = 0, err = Residual(exp, cap, from, kBlock, lag, &sig);
        if (10 * std::log10(sig / std::max(err, 1e-9)) < 30) {
            // A gap before this block: find its first 10 ms further on, then the block around it.
            const long far = BestLag(exp, cap, from, kEnv, offset, offset + 44100);
            const long again = BestLag(exp, cap, from, kBlock, far - 64, far + 64);
            double sig2 = 0, err2 = Residual(exp, cap, from, kBlock, again, &sig2);
            if (err2 < err) lag = again, err = err2;
        }
        const double snr = 10 * std::log10(sig / std::max(err, 1e-9));
        ++m.blocks;
        snrs.push_back(snr);
        sigAll += sig;
        errAll += err;
        if (snr >= 30) {
            ++m.passed;
            offset = lag;
        } else {
            char line[96];
            std::snprintf(line, sizeof line, "  block at %.2f s: %.1f dB (lag %ld)\n", from / 44100.0, snr, lag);
            m.failures += line;
        }
    }
    if (!snrs.empty()) {
        std::sort(snrs.begin(), snrs.end());
        m.median = snrs[snrs.size() / 2];
        m.whole = 10 * std::log10(sigAll / std::max(errAll, 1e-9));
    }
    return m;
}
}  // namespace

// On a booted device: the clock at 14:59:58, a GPS fix and a stand-in navigation window: at 15:00
// the hour is spoken at speaker level 20 (0 dB), and the mixer's capture matches the spoken wave
// resampled by sox (block by block, see CompareSpeech).
TEST(ChimeonDevice, SpeaksTheHourAfterAFix) {
    Dc({"init"});
    const std::string capture = wce::DeviceRoot() + "/capture";
    fs::create_directories(capture);
    // The receiver streams from power-on; the replay ends with the test, however it ends.
    hu::test::BackgroundProcess replay({HU_DEVICECTL, "gps", "replay", "--sample"});
    ASSERT_TRUE(replay.Started());
    Dc({"boot", "--display", "headless"});
    ASSERT_TRUE(WaitLong([] { return wmtest::ProgramLog("Launcher").find(" TIMER_AUTORUN ") != std::string::npos; }));
    ASSERT_TRUE(WaitLong([] { return ::FindWindowW(nullptr, u"Chimeon") != nullptr; }));
    wmtest::RegisterRecorder(u"ChimeonTarvo");
    HWND tarvo = wmtest::MakeWindow(u"ChimeonTarvo", u"Tarvo", WS_POPUP, RECT{0, 0, 1, 1});
    ASSERT_NE(tarvo, nullptr);
    Dc({"audio", "capture", capture});
    ASSERT_TRUE(WaitLong([] { return wmtest::ProgramLog("Chimeon").find("first fix") != std::string::npos; })) << wmtest::ProgramLog("Chimeon");
    // 14:59:58, set again whenever the clock is elsewhere (the launcher sets it from the first RMC).
    auto nearTheHour = [] {
        SYSTEMTIME now;
        ::GetLocalTime(&now);
        const int s = now.wHour == 14 && now.wMinute == 59 ? now.wSecond - 60 : now.wHour == 15 && now.wMinute == 0 ? now.wSecond : 999;
        if (s >= -10 && s <= 5) return;
        char when[32];
        std::snprintf(when, sizeof when, "%04u-%02u-%02u 14:59:58", now.wYear, now.wMonth, now.wDay);
        Dc({"clock", "set", when});
    };
    EXPECT_TRUE(WaitLong([&] {
        if (wmtest::ProgramLog("Chimeon").find("announced 15 o'clock") != std::string::npos) return true;
        nearTheHour();
        return false;
    })) << wmtest::ProgramLog("Chimeon");
    EXPECT_NE(Dc({"audio"}).find("audio levels: speaker 20,"), std::string::npos) << Dc({"audio"});

    // What should have been heard: the wave Chimeon plays, resampled by sox to the capture's rate
    // and format.
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    const std::vector<std::uint8_t> wave = BuildTimeSignalWave(15, now.wYear, now.wMonth, false);
    ASSERT_GT(wave.size(), 44u);
    const std::string work = wce::DeviceRoot() + "/expect";
    WriteAll(work + "/16k.wav", wave);
    ASSERT_EQ(std::system(("sox -D " + Quote(work + "/16k.wav") + " -c 2 -b 16 -e signed-integer " + Quote(work + "/44k.wav") + " rate 44100").c_str()), 0);
    const std::vector<float> expected = LeftOfStereoWav(work + "/44k.wav");
    ASSERT_GT(expected.size(), 44100u);
    // The capture: its files in order, once none is open and they hold at least the wave's frames
    // (the mixer renders every frame; gaps add silence).
    std::vector<float> captured;
    ASSERT_TRUE(WaitLong([&] {
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(capture)) {
            if (e.path().extension() == ".part") return false;
            files.push_back(e.path().string());
        }
        std::sort(files.begin(), files.end());
        captured.clear();
        for (const auto& f : files) {
            const std::vector<float> v = LeftOfStereoWav(f);
            captured.insert(captured.end(), v.begin(), v.end());
        }
        return captured.size() >= expected.size();
    })) << captured.size() << " frames captured, " << expected.size() << " expected";
    Dc({"audio", "capture", "off"});
    // Most blocks of speech match the expected sound at 30 dB or better (see CompareSpeech).
    const SpeechMatch m = CompareSpeech(expected, captured);
    std::printf("speech blocks: %d, passed %d, median SNR %.1f dB, all speech %.1f dB\n%s", m.blocks, m.passed, m.median,
                m.whole, m.failures.c_str());
    ASSERT_GT(m.blocks, 20);
    EXPECT_GE(m.passed * 10, m.blocks * 9) << m.failures;
    EXPECT_GE(m.median, 30.0);
    ::DestroyWindow(tarvo);
    Dc({"stop"});
}

namespace {

// The rows of the switches' table in a program of its own, with a window server of its own (this
// test program has met the booted device's server, gone by now): the number of rows that failed.
HU_CHILD(chimeon_switches) {
    std::string err;
    int server = 0;
    if (!wce::wm::StartServer("headless", &err, &server, {}, 5000, true)) {
        std::fprintf(stderr, "no window server: %s\n", err.c_str());
        return 100;
    }
    constexpr DWORD kMissing = 0xFFFFFFFFu;
    const WCHAR* key = u"SoftWare\\Vantelric\\TimeSignal";
    const struct {
        DWORD timeSignal, tarvoOnly, chimeonUse;
        bool tarvo;
        bool spoken, extra;
    } rows[] = {
        {kMissing, kMissing, kMissing, true, true, true},
        {kMissing, kMissing, kMissing, false, false, true},
        {1, 1, 1, true, true, true},
        {0, 1, 1, true, false, true},
        {0, 0, 1, false, false, true},
        {1, 1, 1, false, false, true},
        {1, 0, 1, false, true, true},
        {1, 0, 0, false, true, false},
        {1, 1, 0, true, true, false},
        {2, 2, 2, false, true, false},  // only 1 (or missing) means "only with the navigation" and "allowed"
    };
    wmtest::RegisterRecorder(u"ChimeonSettingsTarvo");
    int failed = 0;
    for (const auto& r : rows) {
        ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, key);
        if (r.timeSignal != kMissing) SetRegDWORD(HKEY_LOCAL_MACHINE, key, u"TimeSignal", r.timeSignal, TRUE);
        if (r.tarvoOnly != kMissing) SetRegDWORD(HKEY_LOCAL_MACHINE, key, u"TarvoOnly", r.tarvoOnly, TRUE);
        if (r.chimeonUse != kMissing) SetRegDWORD(HKEY_LOCAL_MACHINE, key, u"ChimeonUse", r.chimeonUse, TRUE);
        HWND tarvo = r.tarvo ? wmtest::MakeWindow(u"ChimeonSettingsTarvo", u"Tarvo", WS_POPUP, RECT{0, 0, 1, 1}) : nullptr;
        const bool spoken = CMainFrame::SignalAllowed(), extra = CMainFrame::ExtraAllowed();
        if (spoken != r.spoken || extra != r.extra) {
            std::fprintf(stderr, "row TimeSignal %d TarvoOnly %d ChimeonUse %d, Tarvo %d: spoken %d (want %d), extra %d (want %d)\n",
                         static_cast<int>(r.timeSignal), static_cast<int>(r.tarvoOnly), static_cast<int>(r.chimeonUse), r.tarvo,
                         spoken, r.spoken, extra, r.extra);
            ++failed;
        }
        if (tarvo) ::DestroyWindow(tarvo);
    }
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, key);
    return failed;
}

}  // namespace

// The switches as the settings program stores them, read at the hour: "TimeSignal" 0 silences the
// signal; "TarvoOnly" 1 (or missing) speaks only while the navigation's window "Tarvo" exists, 0 also
// without it; "ChimeonUse" 1 (or missing) allows the extra clip, 0 does not.
TEST(ChimeonSettings, SwitchesDecideTheSignalAndTheExtraClip) {
    EXPECT_EQ(hu::StartChild("chimeon_switches").Wait(), 0) << "rows failed (listed above)";
}

// Chimeon: the clip list of each hour and the extra-announcement rules, the ADPCM decoder beside
// sox's reading of the same clips, the assembled wave from the build's voice file with and without
// the card's extra clip, malformed files, and the wave player's buffers, its end event and limits.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/devroot.h"
#include "platform/windowing/tests/support.h"
#include "platform/windowing/winuser.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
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
void DcBackground(const std::vector<std::string>& args) {
    std::string cmd = Quote(HU_DEVICECTL);
    for (const auto& a : args) cmd += " " + Quote(a);
    std::system((cmd + " >/dev/null 2>&1 </dev/null &").c_str());
}

bool WaitLong(const std::function<bool()>& pred) { return wmtest::PumpUntil(pred, 90000); }
}  // namespace

// On a booted device: the clock at 14:59:58, a GPS fix and a stand-in navigation window: at 15:00
// the hour is spoken (the mixer's capture holds it).
TEST(ChimeonDevice, SpeaksTheHourAfterAFix) {
    Dc({"init"});
    const std::string capture = wce::DeviceRoot() + "/capture";
    fs::create_directories(capture);
    // The receiver streams from power-on.
    DcBackground({"gps", "replay", "--sample"});
    Dc({"boot", "--display", "headless"});
    ASSERT_TRUE(WaitLong([] { return Dc({"log", "Launcher"}).find(" TIMER_AUTORUN ") != std::string::npos; }));
    ASSERT_TRUE(WaitLong([] { return ::FindWindowW(nullptr, u"Chimeon") != nullptr; }));
    wmtest::RegisterRecorder(u"ChimeonTarvo");
    HWND tarvo = wmtest::MakeWindow(u"ChimeonTarvo", u"Tarvo", WS_POPUP, RECT{0, 0, 1, 1});
    ASSERT_NE(tarvo, nullptr);
    Dc({"audio", "capture", capture});
    ASSERT_TRUE(WaitLong([] { return Dc({"log", "Chimeon"}).find("first fix") != std::string::npos; })) << Dc({"log", "Chimeon"});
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
        if (Dc({"log", "Chimeon"}).find("announced 15 o'clock") != std::string::npos) return true;
        nearTheHour();
        return false;
    })) << Dc({"log", "Chimeon"});
    Dc({"audio", "capture", "off"});
    bool wav = false;
    for (const auto& e : fs::directory_iterator(capture)) wav = wav || fs::file_size(e.path()) > 44 + 16000;
    EXPECT_TRUE(wav) << "the spoken hour reached the mixer";
    ::DestroyWindow(tarvo);
    Dc({"stop"});
}

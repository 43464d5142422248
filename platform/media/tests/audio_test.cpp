// The kit's sound through the device's mixer, measured on the mixer's capture (devicectl audio
// capture) with sox: the players' volume words, the speaker level and the system mute all apply to
// it, and silence is silence.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <regex>

#include "platform/devices/mmsystem.h"
#include "platform/media/tests/media_support.h"
#include "platform/media/volume_word.h"

namespace fs = std::filesystem;
using namespace mediatest;

namespace {

// A 1 kHz tone at -6 dBFS peak, 16-bit PCM.
std::u16string Tone() {
    return Make("Music/tone1k.wav", "-f lavfi -i 'aevalsrc=0.5*sin(2*PI*1000*t):s=44100:d=0.8' -c:a pcm_s16le");
}

// The capture files written so far, in the order the mixer numbered them (cap-<n>-<pid>.wav).
std::vector<std::string> Captures(const std::string& dir) {
    std::vector<std::pair<int, std::string>> files;
    for (auto& e : fs::directory_iterator(dir)) {
        int n = 0;
        if (e.path().extension() == ".wav" && std::sscanf(e.path().filename().c_str(), "cap-%d-", &n) == 1)
            files.push_back({n, e.path().string()});
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> out;
    for (auto& f : files) out.push_back(f.second);
    return out;
}

// RMS level (dB) of the steady middle of a capture.
double RmsDb(const std::string& wav) {
    std::string out = Shell("sox " + Quote(wav) + " -n trim 0.15 0.4 stats 2>&1");
    std::smatch m;
    static const std::regex rms(R"(RMS lev dB\s+(-?[0-9.]+|-inf))");
    if (!std::regex_search(out, m, rms)) return 1000;
    return m[1] == "-inf" ? -1000 : std::stod(m[1]);
}

class Audio : public MediaSuite {
protected:
    Kit kit;
};

TEST_F(Audio, VolumeWordsSpeakerLevelAndMuteApplyThroughTheMixer) {
    std::u16string tone = Tone();
    const double full = 20 * std::log10(0.5 / std::sqrt(2.0));  // RMS of the tone: -9.03 dB
    struct Case {
        const char* what;
        DWORD word;
        DWORD speaker;
        bool mute;
        double gainDb;  // expected against full scale; below -90 means silence
    } cases[] = {
        {"level 20", 0xFFFFFFFF, 20, false, 0.0},
        {"level 16", 0xE8ECE8EC, 20, false, -5.907},
        {"level 4", 0xA3B3A3B3, 20, false, -23.628},
        {"level 1", 0x92659265, 20, false, -28.058},
        {"speaker level 10", 0xFFFFFFFF, 10, false, -15.0},
        {"level 0", 0x00000000, 20, false, -300},
        {"muted", 0xFFFFFFFF, 20, true, -300},
    };
    std::string dir = CardDir() + "/../capture";
    fs::create_directories(dir);
    int rc = -1;
    Shell(std::string(HU_DEVICECTL) + " audio capture " + Quote(dir) + " 2>&1", &rc);
    ASSERT_EQ(rc, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t before = Captures(dir).size();
        ASSERT_EQ(waveOutMessage(nullptr, WODM_SET_SPEAKER_VOLUME, c.speaker, 0), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutMessage(nullptr, c.mute ? WODM_SET_MUTE_ON : WODM_SET_MUTE_OFF, 0, 0), MMSYSERR_NOERROR);
        {
            EventSink sink(kit.factory);
            TestPlayer p(kit.factory, sink);
            ASSERT_EQ(p.audio->SetVolume(c.word), S_OK);
            ASSERT_EQ(p.player->Open(tone.c_str()), S_OK);
            ASSERT_EQ(p.player->Play(), S_OK);
            EXPECT_TRUE(sink.Until([&] { return sink.HasType(CSR_EVENT_END); }, 15000)) << sink.Text();
        }
        // A capture file is complete 200 ms after the sound stopped; silence writes none.
        if (c.gainDb < -90) {
            wmtest::Pump(500);
            auto files = Captures(dir);
            for (std::size_t i = before; i < files.size(); ++i) EXPECT_LT(RmsDb(files[i]), -90.0);
        } else {
            ASSERT_TRUE(wmtest::PumpUntil([&] { return Captures(dir).size() > before; }));
            EXPECT_NEAR(RmsDb(Captures(dir).back()) - full, c.gainDb, 0.5);
        }
    }
    Shell(std::string(HU_DEVICECTL) + " audio capture off 2>&1", &rc);
    waveOutMessage(nullptr, WODM_SET_MUTE_OFF, 0, 0);
    waveOutMessage(nullptr, WODM_SET_SPEAKER_VOLUME, 20, 0);
}

TEST(VolumeWord, HalvesReadAsDecibels) {
    using wce::media::HalfGainDb;
    // The players' table: level 1 sits 28 dB under full scale, each step about 1.5 dB, and the
    // announcement level 4 is 17.7 dB under level 16.
    EXPECT_NEAR(HalfGainDb(0x9265), -28.058, 1e-9);
    EXPECT_NEAR(HalfGainDb(0xE8EC) - HalfGainDb(0xA3B3), 17.721, 1e-9);
    EXPECT_NEAR(HalfGainDb(0x982A) - HalfGainDb(0x9265), 1.477, 1e-9);
    EXPECT_DOUBLE_EQ(HalfGainDb(0xFFFF), 0.0);
    EXPECT_EQ(wce::media::LinearWordOf(0xFFFFFFFF), 0xFFFFFFFFu);
    EXPECT_EQ(wce::media::LinearWordOf(0), 0u);
    // Each half on its own: left full, right silent.
    EXPECT_EQ(wce::media::LinearWordOf(0x0000FFFF), 0x0000FFFFu);
}

}  // namespace

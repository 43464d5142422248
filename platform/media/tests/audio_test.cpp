// The kit's sound through the device's mixer, measured on the mixer's capture (devicectl audio
// capture) with sox: the players' volume words, the speaker level and the system mute all apply to
// it, and silence is silence.
#include <chrono>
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

// RMS level (dB) of the steady middle of what was captured in dir; -200 when nothing was captured.
double CapturedRmsDb(const std::string& dir) {
    std::string wav;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".wav") wav = e.path().string();
    if (wav.empty()) return -200;
    std::string out = Shell("sox " + Quote(wav) + " -n trim 0.15 0.4 stats 2>&1");
    std::smatch m;
    static const std::regex rms(R"(RMS lev dB\s+(-?[0-9.]+|-inf))");
    if (!std::regex_search(out, m, rms)) return -200;
    return m[1] == "-inf" ? -200 : std::stod(m[1]);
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
        {"level 0", 0x00000000, 20, false, -300},
        {"speaker level 10", 0xFFFFFFFF, 10, false, -15.0},
        {"muted", 0xFFFFFFFF, 20, true, -300},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = CardDir() + "/../capture-" + std::to_string(n++);
        fs::create_directories(dir);
        ASSERT_EQ(waveOutMessage(nullptr, WODM_SET_SPEAKER_VOLUME, c.speaker, 0), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutMessage(nullptr, c.mute ? WODM_SET_MUTE_ON : WODM_SET_MUTE_OFF, 0, 0), MMSYSERR_NOERROR);
        int rc = -1;
        Shell(std::string(HU_DEVICECTL) + " audio capture " + Quote(dir) + " 2>&1", &rc);
        ASSERT_EQ(rc, 0);
        {
            EventSink sink(kit.factory);
            TestPlayer p(kit.factory, sink);
            ASSERT_EQ(p.audio->SetVolume(c.word), S_OK);
            ASSERT_EQ(p.player->Open(tone.c_str()), S_OK);
            ASSERT_EQ(p.player->Play(), S_OK);
            EXPECT_TRUE(sink.Until([&] { return sink.HasType(CSR_EVENT_END); }, 15000)) << sink.Text();
        }
        Shell(std::string(HU_DEVICECTL) + " audio capture off 2>&1", &rc);  // the file is finished and closed
        double db = CapturedRmsDb(dir);
        if (c.gainDb < -90)
            EXPECT_LT(db, -90.0);
        else
            EXPECT_NEAR(db - full, c.gainDb, 0.5);
    }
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

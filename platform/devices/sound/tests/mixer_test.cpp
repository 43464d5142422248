// What a listener hears: levels, mute, the earphone route, dual output and volume words applied to
// played sound, measured on the captured output of the null sink.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/devices/mmsystem.h"
#include "platform/devices/sound/mixer_state.h"
#include "platform/devices/sound/tests/support.h"
#include "platform/registry/registry.h"

namespace {

using soundtest::Capture;
using soundtest::Heard;

constexpr double kAmp = 0.5;
constexpr int kFrames = 8820;  // 200 ms at 44100 Hz, 441 Hz: a whole number of periods and cycles

void SetJack(DWORD earJack, DWORD dual) {
    ASSERT_EQ(wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"EarJack", earJack), ERROR_SUCCESS);
    ASSERT_EQ(wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"DualSndOut", dual), ERROR_SUCCESS);
}

// Plays the file to its end and returns what the capture recorded.
Heard PlayAndHear(const char16_t* path) {
    Capture cap;
    EXPECT_TRUE(PlaySoundW(path, nullptr, SND_FILENAME | SND_SYNC));
    auto files = cap.WaitFiles(1);
    Heard h;
    EXPECT_EQ(files.size(), 1u);
    if (files.size() == 1) {
        EXPECT_TRUE(soundtest::ReadCapture(files[0], &h));
    }
    return h;
}

// RMS of the test tone (amplitude kAmp) after a gain in dB.
double Expected(double db) { return kAmp / std::sqrt(2.0) * std::pow(10.0, db / 20.0); }

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        soundtest::ResetMixer();
        soundtest::WriteDeviceFile(u"\\ResidentFlash\\tone.wav", soundtest::SineWav(44100, 1, 16, kFrames, kAmp));
    }
    void TearDown() override { soundtest::ResetMixer(); }
};

TEST_F(MixerTest, LevelInForceMuteAndRouteFollowTheDecibelMapping) {
    struct Case {
        const char* name;
        DWORD speaker, headset;
        bool mute;
        DWORD earJack;
        double db;  // NAN: silent
    } cases[] = {
        {"speaker at 20 is unity", 20, 14, false, 0, 0.0},
        {"speaker at 14", 14, 20, false, 0, -9.0},
        {"speaker at 1", 1, 20, false, 0, -28.5},
        {"speaker at 0 is silent", 0, 20, false, 0, NAN},
        {"mute silences full level", 20, 20, true, 0, NAN},
        {"earphone plugged: the headset level is in force", 20, 10, false, 1, -15.0},
        {"earphone plugged, headset at 0", 20, 0, false, 1, NAN},
        {"earphone unplugged: the headset level is not used", 17, 0, false, 0, -4.5},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetJack(c.earJack, 0);
        ASSERT_EQ(waveOutMessage(nullptr, WODM_SET_SPEAKER_VOLUME, c.speaker, 0), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutMessage(nullptr, WODM_SET_HEADSET_VOLUME, c.headset, 0), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutMessage(nullptr, c.mute ? WODM_SET_MUTE_ON : WODM_SET_MUTE_OFF, 0, 0), MMSYSERR_NOERROR);
        Heard h = PlayAndHear(u"\\ResidentFlash\\tone.wav");
        EXPECT_EQ(h.rate, 44100);
        EXPECT_EQ(h.channels, 2);
        EXPECT_EQ(h.Frames(), static_cast<std::size_t>(kFrames));
        if (std::isnan(c.db)) {
            EXPECT_EQ(h.Peak(), 0);
        } else {
            EXPECT_NEAR(h.Rms(0), Expected(c.db), Expected(c.db) * 0.01);
            EXPECT_NEAR(h.Rms(1), Expected(c.db), Expected(c.db) * 0.01);
        }
    }
}

TEST_F(MixerTest, DualOutputChangesBothLevelsTogether) {
    SetJack(1, 1);
    ASSERT_EQ(waveOutMessage(nullptr, WODM_SET_SPEAKER_VOLUME, 8, 0), MMSYSERR_NOERROR);
    wce::sound::MixerShared s = wce::sound::Snapshot();
    EXPECT_EQ(s.speakerLevel, 8u);
    EXPECT_EQ(s.headsetLevel, 8u);
    // The earphone is plugged in: the (shared) headset level is what plays, on both outputs.
    Heard h = PlayAndHear(u"\\ResidentFlash\\tone.wav");
    EXPECT_NEAR(h.Rms(0), Expected(-18.0), Expected(-18.0) * 0.01);
    s = wce::sound::Snapshot();
    EXPECT_EQ(s.history[s.historySeq % wce::sound::kHistorySize].route,
              static_cast<std::uint32_t>(wce::sound::Route::Both));

    ASSERT_EQ(waveOutMessage(nullptr, WODM_SET_HEADSET_VOLUME, 12, 0), MMSYSERR_NOERROR);
    s = wce::sound::Snapshot();
    EXPECT_EQ(s.speakerLevel, 12u);
    EXPECT_EQ(s.headsetLevel, 12u);

    // Without dual output each message sets its own level only.
    SetJack(1, 0);
    ASSERT_EQ(waveOutMessage(nullptr, WODM_SET_SPEAKER_VOLUME, 3, 0), MMSYSERR_NOERROR);
    s = wce::sound::Snapshot();
    EXPECT_EQ(s.speakerLevel, 3u);
    EXPECT_EQ(s.headsetLevel, 12u);
}

TEST_F(MixerTest, EightBitAndOtherRatesPlayAtTheRightLoudnessAndLength) {
    soundtest::WriteDeviceFile(u"\\ResidentFlash\\low.wav", soundtest::SineWav(22050, 2, 8, kFrames / 2, kAmp));
    Heard h = PlayAndHear(u"\\ResidentFlash\\low.wav");
    EXPECT_NEAR(static_cast<double>(h.Frames()), kFrames, 2.0);
    EXPECT_NEAR(h.Rms(0), Expected(0), Expected(0) * 0.02);
    EXPECT_NEAR(h.Rms(1), Expected(0), Expected(0) * 0.02);
}

TEST_F(MixerTest, VolumeWordsScaleEachChannel) {
    // Device volume: left half, right full; the output's own: left full, right a quarter.
    ASSERT_EQ(waveOutSetVolume(nullptr, 0xFFFF8000u), MMSYSERR_NOERROR);
    DWORD v = 0;
    ASSERT_EQ(waveOutGetVolume(nullptr, &v), MMSYSERR_NOERROR);
    EXPECT_EQ(v, 0xFFFF8000u);
    WAVEFORMATEX f = soundtest::Pcm(44100, 1, 16);
    std::vector<std::uint8_t> pcm = soundtest::SinePcm(44100, 1, 16, kFrames, kAmp);
    Capture cap;
    HWAVEOUT h = nullptr;
    ASSERT_EQ(waveOutOpen(&h, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutSetVolume(h, 0x4000FFFFu), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutGetVolume(h, &v), MMSYSERR_NOERROR);
    EXPECT_EQ(v, 0x4000FFFFu);
    WAVEHDR hdr{};
    hdr.lpData = reinterpret_cast<LPSTR>(pcm.data());
    hdr.dwBufferLength = static_cast<DWORD>(pcm.size());
    ASSERT_EQ(waveOutPrepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    auto files = cap.WaitFiles(1);
    EXPECT_TRUE(hdr.dwFlags & WHDR_DONE);
    ASSERT_EQ(waveOutUnprepareHeader(h, &hdr, sizeof hdr), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
    ASSERT_EQ(files.size(), 1u);
    Heard heard;
    ASSERT_TRUE(soundtest::ReadCapture(files[0], &heard));
    EXPECT_NEAR(heard.Rms(0), Expected(0) * 0x8000 / 65535.0, 0.003);
    EXPECT_NEAR(heard.Rms(1), Expected(0) * 0x4000 / 65535.0, 0.003);
}

TEST_F(MixerTest, OutputsAreSummedAndClippedNotWrapped) {
    // Two outputs of a constant 0.8 of full scale: the sum clips at the top, it never wraps round.
    WAVEFORMATEX f = soundtest::Pcm(44100, 1, 16);
    std::vector<std::int16_t> dc(4410, 26214);
    Capture cap;
    HWAVEOUT h[2] = {};
    WAVEHDR hdr[2] = {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(waveOutOpen(&h[i], 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        hdr[i].lpData = reinterpret_cast<LPSTR>(dc.data());
        hdr[i].dwBufferLength = static_cast<DWORD>(dc.size() * 2);
        ASSERT_EQ(waveOutPrepareHeader(h[i], &hdr[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    for (int i = 0; i < 2; ++i) ASSERT_EQ(waveOutWrite(h[i], &hdr[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    auto files = cap.WaitFiles(1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(waveOutUnprepareHeader(h[i], &hdr[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        EXPECT_EQ(waveOutClose(h[i]), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(files.size(), 1u);
    Heard heard;
    ASSERT_TRUE(soundtest::ReadCapture(files[0], &heard));
    // Where both play the sum is clipped to full scale; one output alone (the mixer may start
    // before the second write) plays as it is. Nothing else, negative values above all, may appear.
    std::size_t clipped = 0;
    for (auto s : heard.samples) {
        ASSERT_TRUE(s == 32767 || s == 26214) << s;
        clipped += s == 32767;
    }
    EXPECT_GE(clipped, heard.samples.size() * 3 / 4);
}

TEST_F(MixerTest, CaptureOffWritesNothing) {
    Capture cap;
    ASSERT_EQ(wce::sound::SetCaptureDir(""), ERROR_SUCCESS);
    EXPECT_TRUE(PlaySoundW(u"\\ResidentFlash\\tone.wav", nullptr, SND_FILENAME | SND_SYNC));
    EXPECT_TRUE(cap.WaitFiles(1, 500).empty());
    EXPECT_EQ(wce::sound::SetCaptureDir(cap.Dir() + "/missing"), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace

// PCM streams of the layer's other parts (the media kit): what is written plays exactly, in order,
// through the same levels, mute, output limit and history as the programs' sounds.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/devices/mmsystem.h"
#include "platform/devices/sound/mixer_state.h"
#include "platform/devices/sound/pcm_stream.h"
#include "platform/devices/sound/tests/support.h"

namespace {

using wce::sound::PcmStream;

// The stereo frames of the samples that are not silent.
std::vector<std::int16_t> Audible(const std::vector<std::int16_t>& s) {
    std::vector<std::int16_t> out;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        if (s[i] == 0 && s[i + 1] == 0) continue;
        out.push_back(s[i]);
        out.push_back(s[i + 1]);
    }
    return out;
}

class PcmStreamTest : public ::testing::Test {
protected:
    void SetUp() override { soundtest::ResetMixer(); }
    void TearDown() override { soundtest::ResetMixer(); }
    WAVEFORMATEX fmt_ = soundtest::Pcm(44100, 2, 16);
};

TEST_F(PcmStreamTest, BytesWrittenInAnyPiecesPlayExactlyAndInOrder) {
    std::vector<std::uint8_t> pcm = soundtest::SinePcm(44100, 2, 16, 13230, 0.4, 523.0);
    soundtest::Capture cap;
    MMRESULT rc = 0;
    auto s = PcmStream::Open(u"\\SDMMC\\Music\\01.mp3", fmt_, &rc);
    ASSERT_TRUE(s) << rc;
    // Pieces that cut frames and samples anywhere.
    std::size_t sizes[] = {1, 3, 1001, 2, 4097, 7, 10000};
    std::size_t at = 0;
    for (int i = 0; at < pcm.size(); ++i) {
        std::size_t n = std::min(sizes[i % 7], pcm.size() - at);
        ASSERT_EQ(s->Write(pcm.data() + at, n), MMSYSERR_NOERROR);
        at += n;
    }
    ASSERT_TRUE(s->Drain(5000));
    EXPECT_EQ(s->PlayedFrames(), 13230u);
    s.reset();
    auto files = cap.WaitFiles(1);
    ASSERT_EQ(files.size(), 1u);
    soundtest::Heard h;
    ASSERT_TRUE(soundtest::ReadCapture(files[0], &h));
    // At level 20 the samples come out as they went in. The writer may fall behind the mixer
    // between pieces, which the capture keeps as silence: compare the sound without silent frames.
    std::vector<std::int16_t> in(pcm.size() / 2);
    std::memcpy(in.data(), pcm.data(), pcm.size());
    EXPECT_EQ(Audible(h.samples), Audible(in));
    EXPECT_GE(h.samples.size(), in.size());
    wce::sound::MixerShared st = wce::sound::Snapshot();
    const auto& e = st.history[st.historySeq % wce::sound::kHistorySize];
    EXPECT_EQ(std::u16string(e.name), u"\\SDMMC\\Music\\01.mp3");
    EXPECT_EQ(e.kind, static_cast<std::uint32_t>(wce::sound::OutputKind::Stream));
    EXPECT_EQ(e.state, static_cast<std::uint32_t>(wce::sound::PlayState::Ended));
}

TEST_F(PcmStreamTest, WritesWaitWhileTheQueueIsFullAndFlushDropsIt) {
    std::vector<std::uint8_t> second = soundtest::SinePcm(44100, 2, 16, 44100, 0.4);
    auto s = PcmStream::Open(u"stream", fmt_, nullptr);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->Write(second.data(), second.size()), MMSYSERR_NOERROR);
    // A whole second is queued, far over the limit: a write that may not wait queues nothing.
    EXPECT_EQ(s->Write(second.data(), 4, 0), static_cast<MMRESULT>(WAVERR_STILLPLAYING));
    EXPECT_EQ(s->QueuedBytes(), second.size());
    s->Flush();
    EXPECT_EQ(s->QueuedBytes(), 0u);
    std::uint64_t played = s->PlayedFrames();
    EXPECT_LT(played, 44100u);
    EXPECT_TRUE(s->Drain(0));
    EXPECT_EQ(s->Write(second.data(), 400, 0), MMSYSERR_NOERROR);
    EXPECT_TRUE(s->Drain(2000));
    EXPECT_EQ(s->PlayedFrames(), played + 100);
}

TEST_F(PcmStreamTest, MuteLevelsAndTheOutputLimitApplyToStreams) {
    ASSERT_EQ(waveOutMessage(nullptr, WODM_SET_MUTE_ON, 0, 0), MMSYSERR_NOERROR);
    std::vector<std::uint8_t> pcm = soundtest::SinePcm(44100, 2, 16, 4410, 0.4);
    {
        soundtest::Capture cap;
        auto s = PcmStream::Open(u"muted", fmt_, nullptr);
        ASSERT_TRUE(s);
        ASSERT_EQ(s->Write(pcm.data(), pcm.size()), MMSYSERR_NOERROR);
        ASSERT_TRUE(s->Drain(5000));
        s.reset();
        auto files = cap.WaitFiles(1);
        ASSERT_EQ(files.size(), 1u);
        soundtest::Heard h;
        ASSERT_TRUE(soundtest::ReadCapture(files[0], &h));
        EXPECT_EQ(h.Frames(), 4410u);
        EXPECT_EQ(h.Peak(), 0);
    }
    std::vector<std::unique_ptr<PcmStream>> open;
    for (int i = 0; i < wce::sound::kMaxOutputs; ++i) {
        open.push_back(PcmStream::Open(u"s", fmt_, nullptr));
        ASSERT_TRUE(open.back());
    }
    MMRESULT rc = 0;
    EXPECT_FALSE(PcmStream::Open(u"one too many", fmt_, &rc));
    EXPECT_EQ(rc, static_cast<MMRESULT>(MMSYSERR_ALLOCATED));
    WAVEFORMATEX bad = fmt_;
    bad.nBlockAlign = 3;
    open.pop_back();
    EXPECT_FALSE(PcmStream::Open(u"bad", bad, &rc));
    EXPECT_EQ(rc, static_cast<MMRESULT>(WAVERR_BADFORMAT));
}

}  // namespace

// PlaySound and sndPlaySound: synchronous and asynchronous play, SND_NOSTOP, stopping, memory
// images, refused files, as the mixer's history records them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/core/process.h"
#include "platform/core/utf.h"
#include "platform/devices/mmsystem.h"
#include "platform/devices/sound/mixer_state.h"
#include "platform/devices/sound/tests/support.h"

namespace {

using wce::sound::HistoryEntry;
using wce::sound::PlayState;

// Read straight after a play call, this gives the history number of the sound just started; a call
// that starts nothing leaves it unchanged, which the tests use to show a refusal.
std::uint32_t LastSeq() { return wce::sound::Snapshot().historySeq; }

// The history is a ring: sound number seq sits in slot seq % kHistorySize until a later one takes
// that slot. The check on e.seq catches a slot that holds another sound. The entry is a copy, so a
// caller must fetch it again to see progress.
HistoryEntry Entry(std::uint32_t seq) {
    wce::sound::MixerShared s = wce::sound::Snapshot();
    HistoryEntry e = s.history[seq % wce::sound::kHistorySize];
    EXPECT_EQ(e.seq, seq);
    return e;
}

// Makes a string so that comparisons look at the text, not at pointers.
std::u16string NameOf(const HistoryEntry& e) { return std::u16string(e.name); }

// Waits until the entry has left the Playing state.
HistoryEntry WaitEnded(std::uint32_t seq) {
    // The limit is longer than the longest test file (3 s). On timeout the entry comes back still
    // Playing, so the caller's state check fails instead of the test hanging.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    HistoryEntry e = Entry(seq);
    while (e.state == static_cast<std::uint32_t>(PlayState::Playing) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        e = Entry(seq);
    }
    return e;
}

constexpr const char16_t* kLong = u"\\ResidentFlash\\SND\\long.wav";      // 3 s, stopped early
constexpr const char16_t* kMedium = u"\\ResidentFlash\\SND\\medium.wav";  // 1 s
constexpr const char16_t* kShort = u"\\ResidentFlash\\SND\\short.wav";    // 200 ms

class PlaySoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        soundtest::ResetMixer();
        // Lengths follow from frames / rate: 66150 / 22050 = 3 s, 22050 / 22050 = 1 s, 4410 /
        // 22050 = 0.2 s. The checks on playedFrames below use these same counts.
        soundtest::WriteDeviceFile(kLong, soundtest::SineWav(22050, 1, 16, 66150, 0.3));
        soundtest::WriteDeviceFile(kMedium, soundtest::SineWav(22050, 1, 16, 22050, 0.3));
        soundtest::WriteDeviceFile(kShort, soundtest::SineWav(22050, 1, 16, 4410, 0.3));
    }
    // Some tests return while an asynchronous sound is still playing; stopping it here keeps it
    // out of the next test.
    void TearDown() override { PlaySoundW(nullptr, nullptr, 0); }
};

TEST_F(PlaySoundTest, AsyncReturnsWhileTheSoundPlaysAndItPlaysToTheEnd) {
    ASSERT_TRUE(PlaySoundW(kMedium, nullptr, SND_FILENAME | SND_ASYNC));
    std::uint32_t seq = LastSeq();
    HistoryEntry e = Entry(seq);
    // Holds only if read within the second that the file lasts.
    EXPECT_EQ(e.state, static_cast<std::uint32_t>(PlayState::Playing));
    EXPECT_EQ(e.kind, static_cast<std::uint32_t>(wce::sound::OutputKind::PlaySound));
    EXPECT_EQ(NameOf(e), kMedium);
    EXPECT_EQ(e.rate, 22050u);
    EXPECT_EQ(e.level, 20u);
    EXPECT_EQ(e.mute, 0u);
    e = WaitEnded(seq);
    EXPECT_EQ(e.state, static_cast<std::uint32_t>(PlayState::Ended));
    // Frames are counted at the file's own rate: one second gives 22050, not the 44100 of the
    // mixing rate.
    EXPECT_EQ(e.playedFrames, 22050u);
}

TEST_F(PlaySoundTest, SyncReturnsOnceTheSoundHasPlayed) {
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PlaySoundW(kShort, nullptr, SND_FILENAME | SND_SYNC));
    // The file lasts 200 ms; the bound leaves 10 ms of slack. An asynchronous return would come
    // far sooner.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
    HistoryEntry e = Entry(LastSeq());
    EXPECT_EQ(e.state, static_cast<std::uint32_t>(PlayState::Ended));
    EXPECT_EQ(e.playedFrames, 4410u);
}

TEST_F(PlaySoundTest, NoStopLeavesThePlayingSoundAloneOtherwiseTheNewSoundReplacesIt) {
    ASSERT_TRUE(PlaySoundW(kLong, nullptr, SND_FILENAME | SND_ASYNC));
    std::uint32_t first = LastSeq();
    // The settings page's click: file name, asynchronous, no stop (0x20011).
    EXPECT_FALSE(PlaySoundW(kShort, nullptr, 0x20011));
    EXPECT_EQ(LastSeq(), first);
    EXPECT_EQ(Entry(first).state, static_cast<std::uint32_t>(PlayState::Playing));

    ASSERT_TRUE(PlaySoundW(kShort, nullptr, SND_FILENAME | SND_ASYNC));
    std::uint32_t second = LastSeq();
    // The refused click used up no number, so the replacement directly follows the first sound.
    EXPECT_EQ(second, first + 1);
    HistoryEntry e = Entry(first);
    // Stopped, as opposed to Ended, marks a sound cut short, and its frame count stays below the
    // file's 66150.
    EXPECT_EQ(e.state, static_cast<std::uint32_t>(PlayState::Stopped));
    EXPECT_LT(e.playedFrames, 66150u);
    EXPECT_EQ(Entry(second).state, static_cast<std::uint32_t>(PlayState::Playing));

    // A NULL name stops the program's sound.
    ASSERT_TRUE(PlaySoundW(nullptr, nullptr, 0));
    // The short file lasts 200 ms, so the stop has to arrive before then for the state to be
    // Stopped and not Ended.
    EXPECT_EQ(Entry(second).state, static_cast<std::uint32_t>(PlayState::Stopped));
    // Once nothing plays, SND_NOSTOP plays.
    EXPECT_TRUE(PlaySoundW(kShort, nullptr, 0x20011));
    EXPECT_EQ(WaitEnded(LastSeq()).state, static_cast<std::uint32_t>(PlayState::Ended));
}

TEST_F(PlaySoundTest, RefusedSoundsReturnFalseLogAndLeaveThePlayingSound) {
    soundtest::WriteDeviceFile(u"\\ResidentFlash\\SND\\garbage.wav", std::vector<std::uint8_t>(300, 0x5A));
    auto lying = soundtest::SineWav(22050, 1, 16, 441, 0.3);
    // Only the low byte of the size changes: 441 frames of 2 bytes are 882 (0x0372), which becomes
    // 0x03FF = 1023, 141 bytes more than there are.
    lying[40] = 0xFF;  // data size far beyond the file
    soundtest::WriteDeviceFile(u"\\ResidentFlash\\SND\\lying.wav", lying);
    auto adpcm = soundtest::SineWav(22050, 1, 16, 441, 0.3);
    // Byte 20 starts the format tag: 1 is PCM, 0x11 is IMA ADPCM. The rest of the file stays a
    // valid PCM sound, so the tag alone causes the refusal.
    adpcm[20] = 0x11;
    soundtest::WriteDeviceFile(u"\\ResidentFlash\\SND\\adpcm.wav", adpcm);

    // This sound must outlast the whole loop below, since its state is checked after the last
    // case.
    ASSERT_TRUE(PlaySoundW(kLong, nullptr, SND_FILENAME | SND_ASYNC));
    std::uint32_t playing = LastSeq();
    struct Case {
        const char16_t* name;
        DWORD flags;
        // Text that the debug log must contain once the call has failed.
        const char* logged;
    } cases[] = {
        {u"\\ResidentFlash\\SND\\missing.wav", SND_FILENAME | SND_ASYNC, "missing.wav"},
        {u"\\ResidentFlash\\SND\\garbage.wav", SND_FILENAME | SND_ASYNC, "garbage.wav refused"},
        {u"\\ResidentFlash\\SND\\lying.wav", SND_FILENAME | SND_SYNC, "lying.wav refused"},
        {u"\\ResidentFlash\\SND\\adpcm.wav", SND_FILENAME | SND_ASYNC, "adpcm.wav refused: unsupported format"},
        {u"\\.system\\sound\\mixer", SND_FILENAME | SND_ASYNC, "mixer"},
        {u"SystemStart", SND_ALIAS | SND_ASYNC, "aliases"},
        {kShort, SND_RESOURCE | SND_ASYNC, "resources"},
        {kShort, SND_FILENAME | SND_ASYNC | SND_LOOP, "SND_LOOP"},
    };
    // No case passes SND_NOSTOP, so the sound already playing is not what causes a refusal. The
    // cases using kShort name a playable file, which leaves their flags as the cause.
    for (auto& c : cases) {
        SCOPED_TRACE(wce::ToUtf8(c.name));
        EXPECT_FALSE(PlaySoundW(c.name, nullptr, c.flags));
        EXPECT_NE(soundtest::DebugLog().find(c.logged), std::string::npos);
    }
    EXPECT_EQ(LastSeq(), playing);
    EXPECT_EQ(Entry(playing).state, static_cast<std::uint32_t>(PlayState::Playing));
}

TEST_F(PlaySoundTest, MemoryImagesSndPlaySoundAndTheCoreOrdinal) {
    std::vector<std::uint8_t> image = soundtest::SineWav(11025, 1, 8, 1102, 0.3);
    // With SND_MEMORY the name argument carries the address of the WAV image. The synchronous call
    // returns after the sound has played, so the vector outlives its use.
    ASSERT_TRUE(PlaySoundW(reinterpret_cast<LPCWSTR>(image.data()), nullptr, SND_MEMORY | SND_SYNC));
    HistoryEntry e = Entry(LastSeq());
    EXPECT_EQ(NameOf(e), u"(memory)");
    EXPECT_EQ(e.playedFrames, 1102u);

    ASSERT_TRUE(sndPlaySoundW(kShort, SND_SYNC));
    EXPECT_EQ(NameOf(Entry(LastSeq())), kShort);
    // Even with SND_ASYNC, a missing file is reported by the call's own result.
    EXPECT_FALSE(sndPlaySoundW(u"\\ResidentFlash\\SND\\missing.wav", SND_ASYNC));

    // Programs may reach the play-sound routine as the core library's entry point 378.
    HMODULE core = LoadLibraryW(u"coredll.dll");
    using PlaySoundFn = BOOL (*)(LPCWSTR, HMODULE, DWORD);
    // A small integer in place of the name pointer asks for an export by ordinal. The function
    // type must match PlaySoundW's signature, as the cast checks nothing.
    auto fn = reinterpret_cast<PlaySoundFn>(GetProcAddressW(core, reinterpret_cast<LPCWSTR>(378)));
    ASSERT_NE(fn, nullptr);
    EXPECT_TRUE(fn(kShort, nullptr, SND_FILENAME | SND_SYNC));
    FreeLibrary(core);
}

TEST_F(PlaySoundTest, AnEmptySoundEndsAtOnce) {
    soundtest::WriteDeviceFile(u"\\ResidentFlash\\SND\\empty.wav", soundtest::SineWav(22050, 1, 16, 0, 0.3));
    ASSERT_TRUE(PlaySoundW(u"\\ResidentFlash\\SND\\empty.wav", nullptr, SND_FILENAME | SND_SYNC));
    HistoryEntry e = Entry(LastSeq());
    // A sound with no frames still gets a history entry, already Ended when the synchronous call
    // returns, so no wait is needed.
    EXPECT_EQ(e.state, static_cast<std::uint32_t>(PlayState::Ended));
    EXPECT_EQ(e.playedFrames, 0u);
}

}  // namespace

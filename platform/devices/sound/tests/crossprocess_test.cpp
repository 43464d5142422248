// One mixer for the device: its state seen and changed from other processes and devicectl, sounds of
// other programs recorded and captured, outputs of a program that died given back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/devices/mmsystem.h"
#include "platform/devices/sound/mixer_state.h"
#include "platform/devices/sound/tests/support.h"
#include "tests/support/child.h"

namespace fs = std::filesystem;

namespace {

// Checks that separate processes share one mixer. The HU_CHILD bodies run in child processes
// started by name; they report through their exit code, or through a file when they must stay
// alive, and the parent then compares the shared state, the history and the capture files. The
// fixture resets the mixer before and after each test, because its state is not confined to one
// process, and writes the short tone that the playing tests use.
constexpr const char16_t* kTone = u"\\ResidentFlash\\tone.wav";

// Runs the tool through the shell with its error output merged into *out, so messages of both
// kinds can be searched. The result is the tool's exit code, or -1 when it could not be started or
// did not exit normally.
int Devicectl(const std::string& args, std::string* out) {
    std::string cmd = std::string(HU_DEVICECTL) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    out->clear();
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) *out += buf;
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Polls every 10 ms for up to 60 s; the last look decides the result, so a file that appears
// during the final sleep still counts.
bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 6000 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(path);
}

// Exit code 1 means the state seen here differs from the parent's, 2 that the new headset level
// was refused.
HU_CHILD(expect_levels) {
    // args: speaker headset mute; then sets the headset level to 3.
    wce::sound::MixerShared s = wce::sound::Snapshot();
    if (s.speakerLevel != std::stoul(args[0]) || s.headsetLevel != std::stoul(args[1]) || s.mute != std::stoul(args[2]))
        return 1;
    return waveOutMessage(nullptr, WODM_SET_HEADSET_VOLUME, 3, 0) == MMSYSERR_NOERROR ? 0 : 2;
}

// Synchronous, so the sound has ended before the process exits and the parent can check its record
// straight after Wait.
HU_CHILD(play_tone) { return PlaySoundW(kTone, nullptr, SND_FILENAME | SND_SYNC) ? 0 : 1; }

HU_CHILD(hold_outputs) {
    // args: count ready-file; opens the outputs, says so, and waits to be killed.
    WAVEFORMATEX f = soundtest::Pcm(22050, 1, 16);
    // The handles are not kept or closed: the outputs must still be open when the process is
    // killed.
    for (int i = 0; i < std::stoi(args[0]); ++i) {
        HWAVEOUT h = nullptr;
        if (waveOutOpen(&h, 0, &f, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return 1;
    }
    // Created only after the last open succeeded, so its presence tells the parent that all the
    // outputs are taken.
    std::FILE* ready = std::fopen(args[1].c_str(), "w");
    if (ready) std::fclose(ready);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

class CrossProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        soundtest::ResetMixer();
        // 4410 frames at 44100 Hz last 100 ms, the length the devicectl test expects in the
        // history line.
        soundtest::WriteDeviceFile(kTone, soundtest::SineWav(44100, 1, 16, 4410, 0.5));
    }
    void TearDown() override { soundtest::ResetMixer(); }
};

TEST_F(CrossProcessTest, LevelsAndMuteAreOneStateForEveryProcess) {
    ASSERT_EQ(waveOutMessage(nullptr, WODM_SET_SPEAKER_VOLUME, 9, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutMessage(nullptr, WODM_SET_MUTE_ON, 0, 0), MMSYSERR_NOERROR);
    // 9 and 1 are the values just set; 14 is the headset level that ResetMixer leaves, as this
    // test does not set it.
    auto child = hu::StartChild("expect_levels", {"9", "14", "1"});
    ASSERT_EQ(child.Wait(), 0);
    EXPECT_EQ(wce::sound::Snapshot().headsetLevel, 3u);
}

TEST_F(CrossProcessTest, AnotherProgramsSoundIsRecordedAndCaptured) {
    soundtest::Capture cap;
    auto child = hu::StartChild("play_tone");
    int pid = child.pid;
    ASSERT_EQ(child.Wait(), 0);
    wce::sound::MixerShared s = wce::sound::Snapshot();
    // historySeq is the newest sound's number, and its remainder by the ring size is that sound's
    // slot.
    const auto& e = s.history[s.historySeq % wce::sound::kHistorySize];
    EXPECT_EQ(e.pid, pid);
    EXPECT_EQ(std::u16string(e.name), kTone);
    EXPECT_EQ(e.state, static_cast<std::uint32_t>(wce::sound::PlayState::Ended));
    EXPECT_EQ(e.playedFrames, 4410u);
    // The child's capture file was completed before it exited.
    auto files = cap.WaitFiles(1, 100);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find("-" + std::to_string(pid) + ".wav"), std::string::npos);
    soundtest::Heard h;
    ASSERT_TRUE(soundtest::ReadCapture(files[0], &h));
    EXPECT_EQ(h.Frames(), 4410u);
    // A sine with a peak of 0.5 has an RMS of 0.5 / sqrt(2), about 0.354.
    EXPECT_NEAR(h.Rms(0), 0.5 / std::sqrt(2.0), 0.005);
}

TEST_F(CrossProcessTest, OutputsOfAProgramThatDiedAreGivenBack) {
    std::string ready = wce::DeviceRoot() + "/outputs-held";
    // A file left by an earlier run would end the wait before the child has opened anything.
    fs::remove(ready);
    auto child = hu::StartChild("hold_outputs", {"6", ready});
    int pid = child.pid;
    ASSERT_TRUE(WaitForFile(ready));
    WAVEFORMATEX f = soundtest::Pcm(22050, 1, 16);
    std::vector<HWAVEOUT> mine;
    // The child's 6 outputs and these 4 make up the device's 10, so the next open must fail.
    for (int i = 0; i < 4; ++i) {
        HWAVEOUT h = nullptr;
        ASSERT_EQ(waveOutOpen(&h, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        mine.push_back(h);
    }
    HWAVEOUT h = nullptr;
    EXPECT_EQ(waveOutOpen(&h, 0, &f, 0, 0, CALLBACK_NULL), static_cast<MMRESULT>(MMSYSERR_ALLOCATED));
    child.Kill();
    // The child must be gone before its outputs are asked for again.
    child.Wait();
    // These six opens can succeed only if the dead program's outputs were taken back, as the four
    // in mine are still open.
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(waveOutOpen(&h, 0, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR) << i;
        mine.push_back(h);
    }
    // The dead program's outputs show as stopped.
    wce::sound::MixerShared s = wce::sound::Snapshot();
    int stopped = 0;
    // A seq of 0 marks a slot not used yet; the pid keeps this test's own outputs out of the
    // count.
    for (auto& e : s.history)
        if (e.seq && e.pid == pid) stopped += e.state == static_cast<std::uint32_t>(wce::sound::PlayState::Stopped);
    EXPECT_EQ(stopped, 6);
    for (auto o : mine) EXPECT_EQ(waveOutClose(o), MMSYSERR_NOERROR);
}

TEST_F(CrossProcessTest, DevicectlAudioShowsAndSetsTheMixer) {
    ASSERT_EQ(waveOutMessage(nullptr, WODM_SET_SPEAKER_VOLUME, 12, 0), MMSYSERR_NOERROR);
    ASSERT_TRUE(PlaySoundW(kTone, nullptr, SND_FILENAME | SND_SYNC));
    std::string out;
    ASSERT_EQ(Devicectl("audio", &out), 0) << out;
    EXPECT_NE(out.find("audio levels: speaker 12, headset 14"), std::string::npos) << out;
    EXPECT_NE(out.find("audio mute: off"), std::string::npos) << out;
    // Level 12 is (12 - 20) * 1.5 = -12.0 dB.
    EXPECT_NE(out.find("audio route: speaker (earphone unplugged, dual output off); level in force 12, -12.0 dB"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("PlaySound \"\\ResidentFlash\\tone.wav\", 44100 Hz 1 ch 16 bit, 100 ms, level 12, unmuted, "
                       "speaker, ended"),
              std::string::npos)
        << out;

    std::string dir = wce::DeviceRoot() + "/devicectl-capture";
    fs::create_directories(dir);
    ASSERT_EQ(Devicectl("audio capture " + dir, &out), 0) << out;
    ASSERT_TRUE(PlaySoundW(kTone, nullptr, SND_FILENAME | SND_SYNC));
    // The capture file gets up to 60 s to appear after the sound has been played.
    for (int i = 0; i < 6000 && fs::is_empty(dir); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(fs::is_empty(dir));
    ASSERT_EQ(Devicectl("audio", &out), 0);
    EXPECT_NE(out.find("audio capture: " + dir), std::string::npos) << out;
    ASSERT_EQ(Devicectl("audio capture off", &out), 0) << out;
    EXPECT_EQ(wce::sound::Snapshot().captureDir[0], '\0');
    // A folder that does not exist gives exit code 1, while the unknown words further down give 2.
    EXPECT_EQ(Devicectl("audio capture " + dir + "/missing", &out), 1);
    EXPECT_NE(out.find("no such folder"), std::string::npos) << out;

    // Only the stored choice is checked: no sound is played before the null sink is set again, so
    // the test does not depend on the host's audio device.
    ASSERT_EQ(Devicectl("audio sink sdl", &out), 0);
    EXPECT_EQ(wce::sound::Snapshot().sink, static_cast<std::uint32_t>(wce::sound::SinkKind::Sdl));
    ASSERT_EQ(Devicectl("audio sink null", &out), 0);
    EXPECT_EQ(wce::sound::Snapshot().sink, static_cast<std::uint32_t>(wce::sound::SinkKind::Null));
    EXPECT_EQ(Devicectl("audio sink loud", &out), 2);
    EXPECT_EQ(Devicectl("audio louder", &out), 2);
}

}  // namespace

// The SDL sink: loaded only when asked for, plays the mixed output on the host device (here SDL's
// disk driver, which writes what it plays to a file), and a missing device falls back to the null
// sink without losing the sound.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/devices/mmsystem.h"
#include "platform/devices/sound/tests/support.h"
#include "tests/support/child.h"

namespace fs = std::filesystem;

namespace {

constexpr const char16_t* kTone = u"\\ResidentFlash\\tone.wav";

HU_CHILD(play_and_report_sdl) {
    // Plays the tone; exit 0 when it played, 3 when SDL was loaded without being asked for.
    bool ok = PlaySoundW(kTone, nullptr, SND_FILENAME | SND_SYNC);
    bool loaded = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD) != nullptr;
    if (!ok) return 1;
    if (loaded && args[0] == "null") return 3;
    if (!loaded && args[0] == "sdl") return 4;
    return 0;
}

// Runs the child with the environment given (restored afterwards).
int RunWithEnv(const std::vector<std::pair<const char*, std::string>>& env, const std::string& expect) {
    for (auto& [k, v] : env) setenv(k, v.c_str(), 1);
    auto child = hu::StartChild("play_and_report_sdl", {expect});
    for (auto& [k, v] : env) unsetenv(k);
    return child.Wait();
}

class SdlSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        soundtest::ResetMixer();
        soundtest::WriteDeviceFile(kTone, soundtest::SineWav(44100, 1, 16, 8820, 0.5));
    }
};

TEST_F(SdlSinkTest, TheNullSinkNeverLoadsSdl) { EXPECT_EQ(RunWithEnv({{"HU_AUDIO", "null"}}, "null"), 0); }

TEST_F(SdlSinkTest, TheSdlSinkPlaysTheMixedOutputOnTheHostDevice) {
    std::string out = wce::DeviceRoot() + "/sdl-disk.raw";
    fs::remove(out);
    ASSERT_EQ(RunWithEnv({{"HU_AUDIO", "sdl"}, {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", out}}, "sdl"), 0);
    ASSERT_TRUE(fs::exists(out)) << "SDL's disk driver wrote nothing";
    std::ifstream f(out, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    // The whole tone reached the device, among silence: the energy of 8820 stereo frames of a sine
    // at half scale.
    double energy = 0;
    for (auto v : s) energy += static_cast<double>(v) * v;
    double expected = 2 * 8820 * (16383.0 * 16383.0 / 2);
    EXPECT_NEAR(energy, expected, expected * 0.01);
    EXPECT_NEAR(*std::max_element(s.begin(), s.end()), 16383, 200);
}

TEST_F(SdlSinkTest, WithoutAnAudioDeviceTheSoundStillPlaysIntoTheNullSink) {
    soundtest::Capture cap;
    EXPECT_EQ(RunWithEnv({{"HU_AUDIO", "sdl"}, {"SDL_AUDIODRIVER", "no-such-driver"}}, "sdl"), 0);
    EXPECT_EQ(cap.WaitFiles(1).size(), 1u);
}

}  // namespace

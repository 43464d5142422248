// Helpers of the sound tests: WAV images made in memory, files on the device, capture folders and
// what a listener heard (RMS of a captured file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices/mmsystem.h"

namespace soundtest {

// A sine WAV image: `amplitude` of full scale (0..1), `freq` Hz, `frames` frames per channel.
std::vector<std::uint8_t> SineWav(int rate, int channels, int bits, int frames, double amplitude, double freq = 441.0);
// The samples of a sine as raw PCM (no header).
std::vector<std::uint8_t> SinePcm(int rate, int channels, int bits, int frames, double amplitude, double freq = 441.0);
WAVEFORMATEX Pcm(int rate, int channels, int bits);

// Writes a file at a device path ("\ResidentFlash\x.wav"), creating its folders.
void WriteDeviceFile(const std::u16string& devicePath, const std::vector<std::uint8_t>& bytes);

// A decoded capture file (16-bit stereo).
struct Heard {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;  // interleaved
    std::size_t Frames() const { return channels ? samples.size() / channels : 0; }
    double Rms(int channel) const;
    int Peak() const;
};
bool ReadCapture(const std::string& path, Heard* out);

// A capture folder of its own under the device root, set as the mixer's capture folder for the
// fixture's lifetime.
class Capture {
public:
    Capture();
    ~Capture();
    // Waits (up to timeoutMs) until n finished capture files exist; returns them in name order.
    std::vector<std::string> WaitFiles(std::size_t n, int timeoutMs = 60000) const;
    const std::string& Dir() const { return dir_; }

private:
    std::string dir_;
};

// Sets the mixer to a known state: speaker 20, headset 14, unmuted, device volume full, earphone
// unplugged, dual output off.
void ResetMixer();

// Text of this process's debug log.
std::string DebugLog();

}  // namespace soundtest

// Helpers of the sound tests.
#include "platform/devices/sound/tests/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/core/debug.h"
#include "platform/core/devroot.h"
#include "platform/core/utf.h"
#include "platform/devices/sound/mixer_state.h"
#include "platform/devices/sound/wav.h"
#include "platform/registry/registry.h"

namespace fs = std::filesystem;

namespace soundtest {
namespace {

// Emits the low byte first because RIFF numbers are little-endian: 0xAC44 is appended as 44 then
// AC, whatever the host's byte order.
void Put16(std::vector<std::uint8_t>& v, std::uint16_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}
void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}

}  // namespace

// Block align and byte rate are derived from the arguments, so they agree with each other as
// CheckPcmFormat demands: 44100 Hz, 1 channel, 16 bits gives 2 bytes a block and 88200 bytes a
// second.
WAVEFORMATEX Pcm(int rate, int channels, int bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = static_cast<WORD>(channels);
    f.nSamplesPerSec = static_cast<DWORD>(rate);
    f.wBitsPerSample = static_cast<WORD>(bits);
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    return f;
}

// Computes one sine value per frame and repeats it for each channel, so both sides of a stereo
// buffer are identical. Any `bits` other than 8 is written as 16-bit.
std::vector<std::uint8_t> SinePcm(int rate, int channels, int bits, int frames, double amplitude, double freq) {
    std::vector<std::uint8_t> v;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < frames; ++i) {
        double s = amplitude * std::sin(2 * pi * freq * i / rate);
        for (int c = 0; c < channels; ++c) {
            if (bits == 8) {
                // 8-bit PCM is unsigned with silence at 128, so full amplitude spans 1 to 255.
                v.push_back(static_cast<std::uint8_t>(std::lround(128 + s * 127)));
            } else {
                // 16-bit PCM is signed around 0. Going through int16 first keeps the two's
                // complement bits, so -1 is stored as 0xFFFF.
                Put16(v, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s * 32767))));
            }
        }
    }
    return v;
}

// The layout is fixed: fmt chunk at 12, data header at 36, samples at 44. The reader's tests patch
// fields by these offsets, so the order and sizes here must not shift.
std::vector<std::uint8_t> SineWav(int rate, int channels, int bits, int frames, double amplitude, double freq) {
    std::vector<std::uint8_t> data = SinePcm(rate, channels, bits, frames, amplitude, freq);
    WAVEFORMATEX f = Pcm(rate, channels, bits);
    std::vector<std::uint8_t> v = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36. With 400 bytes of samples it is 436 in a file of 444.
    Put32(v, static_cast<std::uint32_t>(36 + data.size()));
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(v, 16);
    Put16(v, f.wFormatTag);
    Put16(v, f.nChannels);
    Put32(v, f.nSamplesPerSec);
    Put32(v, f.nAvgBytesPerSec);
    Put16(v, f.nBlockAlign);
    Put16(v, f.wBitsPerSample);
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    Put32(v, static_cast<std::uint32_t>(data.size()));
    v.insert(v.end(), data.begin(), data.end());
    return v;
}

void WriteDeviceFile(const std::u16string& devicePath, const std::vector<std::uint8_t>& bytes) {
    std::string rel = wce::ToUtf8(devicePath);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    // The leading slash has to go: joining an absolute path would discard the device root and
    // write to the host's own root.
    fs::path p = fs::path(wce::DeviceRoot()) / rel.substr(rel[0] == '/' ? 1 : 0);
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// On this scale a sine of amplitude 0.5 gives about 0.354 (0.5 / sqrt 2). `channel` counts from 0
// and must be below `channels`; with no frames the answer is 0 instead of a division by zero.
double Heard::Rms(int channel) const {
    if (!Frames()) return 0.0;
    double sum = 0;
    for (std::size_t i = 0; i < Frames(); ++i) {
        double s = samples[i * channels + channel];
        sum += s * s;
    }
    return std::sqrt(sum / Frames()) / 32767.0;
}

// Works in int because the magnitude of -32768 does not fit in 16 bits. No samples gives 0.
int Heard::Peak() const {
    int p = 0;
    for (auto s : samples) p = std::max(p, std::abs(static_cast<int>(s)));
    return p;
}

// Decodes with ParseWav itself. A file that cannot be opened yields no bytes and so returns false,
// and on every false `out` is left as it was.
bool ReadCapture(const std::string& path, Heard* out) {
    std::ifstream f(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    wce::sound::WavImage w;
    if (!wce::sound::ParseWav(bytes.data(), bytes.size(), &w)) return false;
    if (w.format.wBitsPerSample != 16) return false;
    out->rate = static_cast<int>(w.format.nSamplesPerSec);
    out->channels = w.format.nChannels;
    out->samples.resize(w.dataBytes / 2);
    std::memcpy(out->samples.data(), bytes.data() + w.dataOffset, w.dataBytes);
    return true;
}

// The counter gives each Capture in the process its own folder, and clearing it first keeps files
// of an earlier run from being counted by WaitFiles. EXPECT is used because ASSERT returns from
// the function, which a constructor does not allow.
Capture::Capture() {
    static std::atomic<int> n{0};
    dir_ = wce::DeviceRoot() + "/capture-" + std::to_string(++n);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    EXPECT_EQ(wce::sound::SetCaptureDir(dir_), ERROR_SUCCESS);
}

Capture::~Capture() { wce::sound::SetCaptureDir(""); }

// Looks every 20 ms and gives back what it has at the timeout, so the list may be shorter than n,
// or longer; callers check its size.
std::vector<std::string> Capture::WaitFiles(std::size_t n, int timeoutMs) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<std::string> files;
    for (;;) {
        files.clear();
        for (auto& e : fs::directory_iterator(dir_))
            if (e.path().extension() == ".wav") files.push_back(e.path().string());
        if (files.size() >= n || std::chrono::steady_clock::now() > end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Directory iteration has no defined order.
    std::sort(files.begin(), files.end());
    return files;
}

// The first step that fails ends the function, leaving the later settings untouched.
void ResetMixer() {
    ASSERT_EQ(wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"EarJack", 0), ERROR_SUCCESS);
    ASSERT_EQ(wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"DualSndOut", 0), ERROR_SUCCESS);
    ASSERT_EQ(waveOutMessage(nullptr, WODM_SET_SPEAKER_VOLUME, 20, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutMessage(nullptr, WODM_SET_HEADSET_VOLUME, 14, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutMessage(nullptr, WODM_SET_MUTE_OFF, 0, 0), MMSYSERR_NOERROR);
    // The low word is the left volume and the high word the right, both at 0xFFFF.
    ASSERT_EQ(waveOutSetVolume(nullptr, 0xFFFFFFFFu), MMSYSERR_NOERROR);
}

std::string DebugLog() {
    std::ifstream f(wce::DebugLogPath());
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace soundtest

// Capture files of the mixed output.
#include "platform/devices/sound/capture.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/devices/sound/log.h"

namespace wce::sound {
namespace {

// Writes 16-bit stereo sound to a WAV file whose length is unknown until the end. Open puts a
// header with zero length into a .part file, Write appends frames after any silence held back
// before them, and Close rewrites the header with the real size and renames the file. Lengths are
// counted in frames of 4 bytes, one sample for each side.
void PutU32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void PutU16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

// The canonical 44-byte header of 16-bit stereo PCM with `bytes` of samples.
void Header(unsigned char h[44], int rate, std::uint32_t bytes) {
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36, plus the samples.
    PutU32(h + 4, 36 + bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutU32(h + 16, 16);
    PutU16(h + 20, 1);
    PutU16(h + 22, 2);
    PutU32(h + 24, static_cast<std::uint32_t>(rate));
    PutU32(h + 28, static_cast<std::uint32_t>(rate) * 4);
    PutU16(h + 32, 4);
    PutU16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    PutU32(h + 40, bytes);
}

// The most frames whose RIFF size still fits 32 bits: 1073741814 frames give 36 + 4294967256 =
// 4294967292.
constexpr std::uint64_t kMaxFrames = (0xFFFFFFFFull - 36) / 4;

}  // namespace

bool CaptureFile::Open(const std::string& dir, std::uint32_t seq, int rate) {
    Close();
    char name[64];
    std::snprintf(name, sizeof name, "/cap-%06u-%d.wav", seq, static_cast<int>(::getpid()));
    path_ = dir + name;
    std::string part = path_ + ".part";
    f_ = std::fopen(part.c_str(), "wbe");
    if (!f_) {
        Log("cannot write the capture file %s", part.c_str());
        return false;
    }
    unsigned char h[44];
    Header(h, rate, 0);
    std::fwrite(h, 1, sizeof h, f_);
    frames_ = 0;
    pendingSilence_ = 0;
    rate_ = rate;
    return true;
}

void CaptureFile::Put(const std::int16_t* frames, std::uint64_t count) {
    // Frames past the limit are dropped; once it is reached, count becomes 0.
    if (frames_ + count > kMaxFrames) count = kMaxFrames - frames_;
    // Samples are stored little-endian, as the host keeps them.
    std::fwrite(frames, 4, count, f_);
    frames_ += count;
}

void CaptureFile::Write(const std::int16_t* frames, int count) {
    if (!f_ || count <= 0) return;
    if (pendingSilence_) {
        std::vector<std::int16_t> zeros(4096 * 2, 0);
        while (pendingSilence_) {
            // Silence goes out in blocks of up to 4096 frames: 10000 held frames become 4096, 4096
            // and 1808.
            std::uint64_t n = pendingSilence_ < 4096 ? pendingSilence_ : 4096;
            Put(zeros.data(), n);
            pendingSilence_ -= n;
        }
    }
    Put(frames, static_cast<std::uint64_t>(count));
}

void CaptureFile::Close() {
    if (!f_) return;
    std::string part = path_ + ".part";
    unsigned char h[44];
    Header(h, rate_, static_cast<std::uint32_t>(frames_ * 4));
    std::fseek(f_, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, f_);
    bool ok = std::fflush(f_) == 0;
    std::fclose(f_);
    f_ = nullptr;
    // Held silence is not in frames_, so a file that got nothing but silence is removed as well.
    if (frames_ == 0 || !ok || std::rename(part.c_str(), path_.c_str()) != 0) std::remove(part.c_str());
    frames_ = 0;
    pendingSilence_ = 0;
}

}  // namespace wce::sound

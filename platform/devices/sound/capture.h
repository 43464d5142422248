// Capture of the mixed output: what a listener would hear (after levels and mute), written as
// 16-bit stereo PCM WAV files into the capture folder set with `devicectl audio capture DIR`.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace wce::sound {

// One capture file: <dir>/cap-<seq>-<pid>.wav, written as <name>.part and renamed when complete,
// so a file with the .wav name is always whole. Silence is held back and written only when more
// sound follows it: a file holds no trailing silence.
class CaptureFile {
public:
    CaptureFile() = default;
    ~CaptureFile() { Close(); }
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    bool Open(const std::string& dir, std::uint32_t seq, int rate);
    bool IsOpen() const { return f_ != nullptr; }
    void Write(const std::int16_t* frames, int count);
    void Silence(int count) { pendingSilence_ += static_cast<std::uint64_t>(count); }
    // Completes the header and gives the file its final name; a file with no frames is dropped.
    void Close();
    const std::string& Path() const { return path_; }

private:
    void Put(const std::int16_t* frames, std::uint64_t count);
    std::FILE* f_ = nullptr;
    std::string path_;
    std::uint64_t frames_ = 0;
    std::uint64_t pendingSilence_ = 0;
    int rate_ = 0;
};

}  // namespace wce::sound

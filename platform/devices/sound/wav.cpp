// The WAV reader and the PCM format check.
#include "platform/devices/sound/wav.h"

#include <cstring>

namespace wce::sound {
namespace {

// Built byte by byte, so it works at any alignment and on any host byte order. The casts come
// before the shifts because a byte of 0x80 or more shifted by 24 would not fit in an int. The
// caller makes sure that four bytes are there.
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Always returns false, so a check can refuse and give its reason in one statement. `why` may be
// null.
bool Refuse(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

}  // namespace

// The order matters: once channels and bits have passed, the block size can only be 1, 2 or 4, so
// a format that passes never has a zero block align, and ParseWav divides by it.
bool CheckPcmFormat(const WAVEFORMATEX& fmt, std::string* why) {
    if (fmt.wFormatTag != WAVE_FORMAT_PCM) return Refuse(why, "not PCM");
    if (fmt.nChannels != 1 && fmt.nChannels != 2) return Refuse(why, "channels not 1 or 2");
    if (fmt.wBitsPerSample != 8 && fmt.wBitsPerSample != 16) return Refuse(why, "bits per sample not 8 or 16");
    if (fmt.nSamplesPerSec < kMinRate || fmt.nSamplesPerSec > kMaxRate) return Refuse(why, "sample rate out of range");
    DWORD block = static_cast<DWORD>(fmt.nChannels) * fmt.wBitsPerSample / 8;
    if (fmt.nBlockAlign != block) return Refuse(why, "block align does not match channels and bits");
    if (fmt.nAvgBytesPerSec != fmt.nSamplesPerSec * block) return Refuse(why, "bytes per second do not match");
    return true;
}

// Walks the chunks until the data chunk and ignores what follows it. `out` is written only on
// success.
bool ParseWav(const std::uint8_t* data, std::size_t size, WavImage* out, std::string* why) {
    if (!data || size < 12) return Refuse(why, "too short for a RIFF header");
    if (std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return Refuse(why, "not RIFF/WAVE");
    // In 64 bits, so a stored size of 0xFFFFFFFF does not wrap round to a small end.
    std::uint64_t riffEnd = 8ull + U32(data + 4);
    if (riffEnd > size) return Refuse(why, "RIFF size runs past the end of the file");
    if (riffEnd < 12) return Refuse(why, "RIFF size too small");

    bool haveFmt = false;
    WAVEFORMATEX fmt{};
    std::uint64_t pos = 12;
    while (pos + 8 <= riffEnd) {
        const std::uint8_t* chunk = data + pos;
        std::uint64_t len = U32(chunk + 4);
        std::uint64_t body = pos + 8;
        // `len` comes from the file; this check must come before any read of the body.
        if (body + len > riffEnd) return Refuse(why, "chunk runs past the end of the RIFF data");
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (haveFmt) return Refuse(why, "more than one fmt chunk");
            // The fields read below take 16 bytes; the rest of a longer chunk is skipped.
            if (len < 16) return Refuse(why, "fmt chunk too short");
            const std::uint8_t* f = data + body;
            fmt.wFormatTag = U16(f);
            fmt.nChannels = U16(f + 2);
            fmt.nSamplesPerSec = U32(f + 4);
            fmt.nAvgBytesPerSec = U32(f + 8);
            fmt.nBlockAlign = U16(f + 12);
            fmt.wBitsPerSample = U16(f + 14);
            fmt.cbSize = 0;
            std::string reason;
            if (!CheckPcmFormat(fmt, &reason)) {
                if (why) *why = "unsupported format: " + reason;
                return false;
            }
            haveFmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFmt) return Refuse(why, "data chunk before the fmt chunk");
            out->format = fmt;
            out->dataOffset = static_cast<std::size_t>(body);
            // Drops a cut last block: 10 bytes in blocks of 4 give 10 - 10 % 4 = 8. Less than one
            // block gives 0 and still succeeds.
            out->dataBytes = static_cast<std::size_t>(len - len % fmt.nBlockAlign);
            return true;
        }
        // Chunks start at even offsets, and the pad byte after an odd body is not part of `len`.
        pos = body + len + (len & 1);
    }
    return Refuse(why, haveFmt ? "no data chunk" : "no fmt chunk");
}

}  // namespace wce::sound

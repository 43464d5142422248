// The WAV reader: one pure function from the bytes of a RIFF/WAVE image to a checked PCM format and
// the place of its samples, and the format check waveOutOpen shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/devices/mmsystem.h"

namespace wce::sound {

// Formats the mixer takes: PCM, 8 or 16 bits, 1 or 2 channels, these rates (inclusive).
constexpr DWORD kMinRate = 8000;
constexpr DWORD kMaxRate = 48000;

// Checks a PCM format field by field; on refusal says why in *why (when given).
bool CheckPcmFormat(const WAVEFORMATEX& fmt, std::string* why = nullptr);

struct WavImage {
    WAVEFORMATEX format{};     // cbSize is always 0
    std::size_t dataOffset = 0;  // of the first sample, from the start of the image
    std::size_t dataBytes = 0;   // whole blocks only (a trailing partial block is left out)
};

// Reads "RIFF" <size> "WAVE" and its chunks (word-aligned; unknown chunks are skipped). Refused:
// a RIFF or chunk size that runs past the image, a missing, short (< 16 bytes), repeated or late
// (after "data") "fmt " chunk, no "data" chunk, and any format CheckPcmFormat refuses (non-PCM tags,
// WAVE_FORMAT_EXTENSIBLE included). Never reads outside [data, data + size).
bool ParseWav(const std::uint8_t* data, std::size_t size, WavImage* out, std::string* why = nullptr);

}  // namespace wce::sound

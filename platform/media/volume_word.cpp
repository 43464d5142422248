// Volume words to gains (see volume_word.h).
#include "platform/media/volume_word.h"

#include <cmath>

namespace wce::media {

// Converts each half of a volume word from decibels to an amplitude factor, then repacks both as
// linear 16-bit values.
double HalfGainDb(std::uint16_t half) { return half == 0 ? -1000.0 : (static_cast<double>(half) - 65535.0) / 1000.0; }

double HalfGain(std::uint16_t half) { return half == 0 ? 0.0 : std::pow(10.0, HalfGainDb(half) / 20.0); }

std::uint32_t LinearWordOf(std::uint32_t word) {
    auto lin = [](std::uint16_t h) -> std::uint32_t {
        // The gain never exceeds 1, so the result fits its 16 bits: 0x9265 (-28.058 dB) gives
        // 2592.
        return static_cast<std::uint32_t>(std::lround(HalfGain(h) * 65535.0));
    };
    return lin(static_cast<std::uint16_t>(word & 0xFFFF)) | (lin(static_cast<std::uint16_t>(word >> 16)) << 16);
}

}  // namespace wce::media

// Differential2Predicted: turns the downloaded extended-ephemeris file (the OTA stream of signed
// corrections to a fixed reference) into the predicted form the GPS chip's software reads.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kEEInvalid = -1;
inline constexpr int kEEBadHeader = 0x5000007;
inline constexpr int kEECorrupt = 0x5000008;

// 0 with *outLength set; kEEInvalid for null or empty arguments or a format type other than 1 or 2
// (type 1 is not supported and is refused as corrupt); kEEBadHeader, kEECorrupt. `out` holds at
// least 2 x inLength bytes, zeroed by the caller. Every length, count and index is bounded by the
// input: an epoch table or epoch reaching past the input is corrupt.
int Differential2Predicted(const std::uint8_t* in, std::size_t inLength, std::uint8_t* out, std::size_t* outLength,
                           int formatType);

// XOR of the little-endian 16-bit words of the bytes (an odd last byte counts alone).
std::uint16_t EEXor16(const std::uint8_t* p, std::size_t n);

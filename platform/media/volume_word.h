// The kit's reading of a player's volume word (low 16 bits left, high 16 bits right).
//
// Each half h is a level on a decibel scale: 0 is silent, otherwise the gain is (h - 65535) / 1000 dB,
// so 0xFFFF is unity and the players' table (steps of 0x5C4 or 0x5C5) moves about 1.5 dB per level;
// level 1 (0x9265) sits 28.1 dB and level 4 (0xA3B3) 23.6 dB under full scale. A linear reading of
// the same table would span under 5 dB.
#pragma once

#include <cstdint>

namespace wce::media {

// Gain of one 16-bit half in dB (-infinity for 0 is given as a very large negative number).
double HalfGainDb(std::uint16_t half);
// Linear amplitude factor of one half (0 for 0, 1 for 0xFFFF).
double HalfGain(std::uint16_t half);
// The word as the mixer's per-output linear volume word (each half a factor of 0xFFFF).
std::uint32_t LinearWordOf(std::uint32_t word);

}  // namespace wce::media

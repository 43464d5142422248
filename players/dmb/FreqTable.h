// The Korean T-DMB band III channel blocks (7A ... 13C), the scan regions' masks, and the channel
// block keys of the reception diagnostics.
#pragma once

#include <cstdint>

#include "platform/core/types.h"

constexpr int kFreqCount = 21;

struct DmbFreqEntry {
    std::uint32_t key;        // BCD channel << 8 | 0xAE, 0xBE or 0xCE
    std::uint32_t frequency;  // kHz
};
extern const DmbFreqEntry g_DmbFreqTable[kFreqCount];

// Writes the frequencies of the channels a region mask selects (0: all) into freqs, which holds 21,
// in table order, each once; returns the count.
signed char GetFreqTableFromScanRegion(BYTE mask, DWORD* freqs);
// Region index 1..7 → its mask bit; any other → -1.
int RegionToScanMask(int region);
// The diagnostics key of a frequency (0x7A ... 0x13C), 0 when none.
std::uint16_t DiagKeyOfFreq(DWORD frequency);

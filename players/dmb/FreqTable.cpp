// The channel block table and the region masks.
#include "players/dmb/FreqTable.h"

namespace {
// Builds the 21-row block table at compile time and maps regions to masks, masks to frequencies
// and frequencies to diagnostics keys. Row(12, 1), for example, has key 0x12BE and 175280 + 5 *
// 6000 + 1728 = 207008 kHz. The lookups get the channel back as 7 + index / 3, so the table must
// keep three rows per channel, in order from channel 7.
constexpr DmbFreqEntry Row(int ch, int block) {
    const std::uint32_t bcd = static_cast<std::uint32_t>((ch / 10) << 4 | (ch % 10));
    return {bcd << 8 | (0xAEu + 0x10u * static_cast<std::uint32_t>(block)),
            175280u + 6000u * static_cast<std::uint32_t>(ch - 7) + 1728u * static_cast<std::uint32_t>(block)};
}
// Channels each mask bit selects.
struct RegionBit {
    BYTE bit;
    // 0 fills unused places and is skipped.
    int channels[3];
};
constexpr RegionBit kRegionBits[] = {
    {0x01, {8, 12, 0}}, {0x02, {11, 0, 0}}, {0x04, {13, 0, 0}},    {0x08, {9, 12, 0}},
    {0x10, {7, 9, 0}},  {0x20, {7, 8, 12}}, {0x40, {8, 13, 0}},
};
}  // namespace

const DmbFreqEntry g_DmbFreqTable[kFreqCount] = {
    Row(7, 0),  Row(7, 1),  Row(7, 2),  Row(8, 0),  Row(8, 1),  Row(8, 2),  Row(9, 0),
    Row(9, 1),  Row(9, 2),  Row(10, 0), Row(10, 1), Row(10, 2), Row(11, 0), Row(11, 1),
    Row(11, 2), Row(12, 0), Row(12, 1), Row(12, 2), Row(13, 0), Row(13, 1), Row(13, 2),
};

signed char GetFreqTableFromScanRegion(BYTE mask, DWORD* freqs) {
    // Marking channels first keeps overlaps single: 0x18 selects 7, 9 and 12, nine frequencies.
    bool want[14] = {};
    for (int ch = 7; ch <= 13; ++ch) want[ch] = mask == 0;
    for (const auto& r : kRegionBits)
        if (mask & r.bit)
            for (int ch : r.channels)
                if (ch) want[ch] = true;
    int n = 0;
    for (int i = 0; i < kFreqCount; ++i)
        if (want[7 + i / 3]) freqs[n++] = g_DmbFreqTable[i].frequency;
    return static_cast<signed char>(n);
}

int RegionToScanMask(int region) {
    switch (region) {
        case 1: return 0x04;
        case 2: return 0x02;
        case 3: return 0x10;
        case 4: return 0x20;
        case 5: return 0x08;
        case 6: return 0x40;
        case 7: return 0x01;
        // Test for -1 before narrowing to BYTE: 0xFF would select channels.
        default: return -1;
    }
}

std::uint16_t DiagKeyOfFreq(DWORD frequency) {
    for (int i = 0; i < kFreqCount; ++i)
        if (g_DmbFreqTable[i].frequency == frequency) {
            const int ch = 7 + i / 3;
            // 207008 is row 16: channel 12, block 1, key 0x12B.
            return static_cast<std::uint16_t>((ch / 10) << 8 | (ch % 10) << 4 | (0xA + i % 3));
        }
    return 0;
}

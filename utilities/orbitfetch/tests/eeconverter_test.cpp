// The extended-ephemeris converter on OTA streams made here: the header checks in their order, the
// epoch table rewritten, short epochs copied, records converted against the reference (method 0 and
// the masked method 3), zero records, bad masks and checksums, and streams that claim more than
// they hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "utilities/orbitfetch/EEConverter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Be16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}
std::uint16_t Be16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]); }
std::uint32_t Be32(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// A stream of interval I with the given epochs (each already laid out) and method `enc`.
Bytes Stream(int interval, const std::vector<Bytes>& epochs, int enc = 0) {
    Bytes b(26, 0);
    b[0] = 0x62;
    b[1] = 0x00;
    b[2] = static_cast<std::uint8_t>(enc << 4 | interval);
    Be16(b, 3, 1500);
    b[5] = 2;
    Be16(b, 6, 2010);
    b[8] = 6;
    b[9] = 15;
    b[10] = 0, b[11] = 0, b[12] = 0x12, b[13] = 0x34;  // seconds in day 0x1234
    b[14] = 0xAB, b[15] = 0xCD;
    const Bytes iono = {1, 2, 3, 4, 0x85, 6, 7, 8};
    Be16(b, 22, EEXor16(iono.data(), iono.size()));
    Be16(b, 24, EEXor16(b.data(), 24));
    b.insert(b.end(), iono.begin(), iono.end());
    const int e = 6 * interval;
    for (int k = 0; k < e; ++k) {
        b.push_back(0), b.push_back(0);
        Be16(b, b.size() - 2, static_cast<std::uint16_t>(k < static_cast<int>(epochs.size()) ? epochs[k].size() : 0));
    }
    b.push_back(0x01), b.push_back(0x00);  // time word
    b.push_back(0), b.push_back(0);
    for (const auto& ep : epochs) b.insert(b.end(), ep.begin(), ep.end());
    return b;
}

// An epoch of records (3 flag bytes + 56 correction bytes each) for the satellites of `lowMask`.
Bytes Epoch(std::uint32_t lowMask, const std::vector<Bytes>& records, bool goodSum = true) {
    Bytes e(12, 0);
    e[4] = static_cast<std::uint8_t>(lowMask >> 24), e[5] = static_cast<std::uint8_t>(lowMask >> 16);
    e[6] = static_cast<std::uint8_t>(lowMask >> 8), e[7] = static_cast<std::uint8_t>(lowMask);
    e[10] = 0x5A, e[11] = 0xA5;
    for (const auto& r : records) e.insert(e.end(), r.begin(), r.end());
    const std::uint16_t x = EEXor16(e.data() + 12, e.size() - 12) ^ (goodSum ? 0 : 1);
    e[8] = static_cast<std::uint8_t>(x), e[9] = static_cast<std::uint8_t>(x >> 8);
    return e;
}

Bytes Rec(std::uint8_t f0, std::uint8_t f1, std::uint8_t f2, std::uint32_t w4 = 0, std::uint16_t h36 = 0) {
    Bytes r(59, 0);
    r[0] = f0, r[1] = f1, r[2] = f2;
    r[3 + 4] = static_cast<std::uint8_t>(w4 >> 24), r[3 + 5] = static_cast<std::uint8_t>(w4 >> 16);
    r[3 + 6] = static_cast<std::uint8_t>(w4 >> 8), r[3 + 7] = static_cast<std::uint8_t>(w4);
    r[3 + 36] = static_cast<std::uint8_t>(h36 >> 8), r[3 + 37] = static_cast<std::uint8_t>(h36);
    return r;
}

int Convert(const Bytes& in, Bytes* out, std::size_t* n) {
    out->assign(2 * in.size(), 0);
    return Differential2Predicted(in.data(), in.size(), out->data(), n, 2);
}

}  // namespace

TEST(EEConverter, HeaderChecksInOrder) {
    const Bytes good = Stream(1, {});
    const struct {
        std::size_t at;
        std::uint8_t value;
        int code;
    } rows[] = {
        {0, 0x52, kEEBadHeader}, {0, 0x63, kEEBadHeader}, {1, 0x20, kEEBadHeader}, {1, 0x03, kEEBadHeader},
        {2, 0x21, kEEBadHeader}, {2, 0x00, kEEBadHeader}, {2, 0x08, kEEBadHeader}, {5, 7, kEEBadHeader},
        {8, 13, kEEBadHeader},   {9, 0, kEEBadHeader},    {2, 0x11, kEECorrupt},
    };
    for (const auto& r : rows) {
        Bytes in = good;
        in[r.at] = r.value;
        Be16(in, 24, EEXor16(in.data(), 24));  // a checksum that holds, so the field itself is judged
        Bytes out;
        std::size_t n = 0;
        EXPECT_EQ(Convert(in, &out, &n), r.code) << r.at << " = " << int(r.value);
    }
    Bytes in = good;
    in[24] ^= 1;
    Bytes out;
    std::size_t n = 0;
    EXPECT_EQ(Convert(in, &out, &n), kEECorrupt);
    in = good;
    in[26] ^= 1;  // the ionosphere bytes no longer match their checksum
    EXPECT_EQ(Convert(in, &out, &n), kEECorrupt);
    EXPECT_EQ(Convert(Bytes(25, 0x62), &out, &n), kEEBadHeader);
    EXPECT_EQ(Differential2Predicted(nullptr, 10, out.data(), &n, 2), kEEInvalid);
    EXPECT_EQ(Differential2Predicted(good.data(), good.size(), out.data(), &n, 3), kEEInvalid);
}

TEST(EEConverter, EpochsConvertedAndTableRewritten) {
    // Interval 7: 42 epochs; epoch 0 short (copied), epoch 1 three records of satellites 0, 2 and 5.
    const Bytes shortEpoch = {9, 8, 7, 6, 5};
    const Bytes recs = Epoch(0x25, {Rec(0x10, 0, 0, 100, 4), Rec(0x10, 0, 0x04, 100, 0), Rec(0x00, 0, 0, 7, 7)});
    const Bytes in = Stream(7, {shortEpoch, recs});
    Bytes out;
    std::size_t n = 0;
    ASSERT_EQ(Convert(in, &out, &n), 0);
    const std::size_t table = 26 + 8, data = table + 44 * 2;
    ASSERT_EQ(n, in.size() - 9);
    EXPECT_EQ(out[0], 0x11);
    EXPECT_EQ(out[1], 0x20);
    EXPECT_EQ(out[2], 0x07);
    EXPECT_EQ(Be16(out, 24), EEXor16(out.data(), 24));
    EXPECT_EQ(Be16(out, table), 5);
    EXPECT_EQ(Be16(out, table + 2), 12 + 56 * 3);
    EXPECT_EQ(Bytes(out.begin() + data, out.begin() + data + 5), shortEpoch);
    const std::uint8_t* e = out.data() + data + 5;
    // Record 0: w4 = r(8) + 100, h36 = r(2) + 4; record 1: w4 = r(8) - 100; record 2: zeros.
    EXPECT_EQ(static_cast<std::int32_t>(Be32(e + 12 + 4)), -392102368 + 100);
    EXPECT_EQ(static_cast<std::int16_t>(e[12 + 36] << 8 | e[12 + 37]), -264 + 4);
    EXPECT_EQ(static_cast<std::int32_t>(Be32(e + 12 + 56 + 4)), -392102368 - 100);
    EXPECT_EQ(Bytes(e + 12 + 112, e + 12 + 168), Bytes(56, 0));
    EXPECT_EQ(static_cast<std::uint16_t>(e[8] | e[9] << 8), EEXor16(e + 12, 168));
    EXPECT_EQ(e[10], 0x5A);
}

TEST(EEConverter, BadEpochsAndStreamsThatOverreach) {
    Bytes out;
    std::size_t n = 0;
    // A high mask set, or a wrong epoch checksum: the header kept, the records zeroed, 3 bytes each shed.
    for (const Bytes& bad : {Epoch(0x1, {Rec(0x10, 0, 0, 5)}, false), [] {
             Bytes e = Epoch(0x1, {Rec(0x10, 0, 0, 5)});
             e[0] = 1;
             return e;
         }()}) {
        const Bytes in = Stream(1, {bad});
        ASSERT_EQ(Convert(in, &out, &n), 0);
        const std::size_t at = 26 + 8 + 8 * 2;
        EXPECT_EQ(Bytes(out.begin() + at + 12, out.begin() + at + 12 + 56), Bytes(56, 0));
        EXPECT_EQ(n, in.size() - 3);
    }
    // Fewer satellites in the mask than records.
    EXPECT_EQ(Convert(Stream(1, {Epoch(0x1, {Rec(0x10, 0, 0), Rec(0x10, 0, 0)})}), &out, &n), kEECorrupt);
    // An epoch table that claims more than the stream holds; a stream cut inside its table.
    Bytes in = Stream(1, {Epoch(0x1, {Rec(0x10, 0, 0)})});
    in.resize(in.size() - 10);
    EXPECT_EQ(Convert(in, &out, &n), kEECorrupt);
    in = Stream(1, {});
    in.resize(40);
    EXPECT_EQ(Convert(in, &out, &n), kEECorrupt);
}

TEST(EEConverter, MaskedMethodThreeRoundTrip) {
    // A zero record of method 3 carries the masks themselves (w32 = M2, h46/h40 = halves of M1).
    const Bytes in = Stream(1, {Epoch(0x1, {Rec(0x00, 0, 0)})}, 3);
    Bytes out;
    std::size_t n = 0;
    ASSERT_EQ(Convert(in, &out, &n), 0);
    EXPECT_EQ(out[2], 0x31);
    const std::uint8_t* r = out.data() + 26 + 8 + 8 * 2 + 12;
    const std::uint32_t m1 = 0xCD | 0x34 << 8 | 0xAB << 16 | 0x12u << 24;
    EXPECT_EQ(Be32(r + 32), static_cast<std::uint32_t>(0xFFFFFF85u | 15 << 8 | 1 << 16 | 6u << 24));
    EXPECT_EQ(static_cast<std::uint16_t>(r[46] << 8 | r[47]), static_cast<std::uint16_t>(m1 >> 16));
    EXPECT_EQ(static_cast<std::uint16_t>(r[40] << 8 | r[41]), static_cast<std::uint16_t>(m1));
}

// The WAV reader: the formats it takes, where it finds the samples, and every lie it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/devices/sound/tests/support.h"
#include "platform/devices/sound/wav.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using wce::sound::ParseWav;
using wce::sound::WavImage;

// Patches in place without growing the buffer, so `at` and the byte after it must already exist.
void Set16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Set32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A canonical 16-bit stereo file of 100 frames: fmt at 12..35, data header at 36, samples at 44.
Bytes Canonical() { return soundtest::SineWav(22050, 2, 16, 100, 0.5); }

// Covers both channel counts and both sample sizes. Each image holds whole blocks only, so nothing
// is trimmed: 1000 frames of 16-bit stereo must come back as 4000 bytes.
TEST(WavReader, TakesTheCommonPcmFormats) {
    struct Case {
        int rate, channels, bits;
    } cases[] = {{8000, 1, 8}, {11025, 1, 16}, {22050, 2, 8}, {44100, 2, 16}, {48000, 1, 16}};
    for (auto& c : cases) {
        Bytes b = soundtest::SineWav(c.rate, c.channels, c.bits, 1000, 0.5);
        WavImage w;
        std::string why;
        ASSERT_TRUE(ParseWav(b.data(), b.size(), &w, &why)) << c.rate << " " << c.channels << " " << c.bits << ": " << why;
        EXPECT_EQ(w.format.nSamplesPerSec, static_cast<DWORD>(c.rate));
        EXPECT_EQ(w.format.nChannels, c.channels);
        EXPECT_EQ(w.format.wBitsPerSample, c.bits);
        // 12 bytes of RIFF header, 24 of fmt chunk and 8 of data header.
        EXPECT_EQ(w.dataOffset, 44u);
        EXPECT_EQ(w.dataBytes, static_cast<std::size_t>(1000 * c.channels * c.bits / 8));
    }
}

// Built by hand because SineWav writes only a 16-byte fmt chunk with the data chunk right behind
// it.
TEST(WavReader, SkipsOtherChunksAndKeepsWholeBlocks) {
    // A LIST chunk of odd size (padded to even) between fmt and data, a fmt chunk of 18 bytes,
    // and a data chunk whose last block is cut short.
    Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 18, 0, 0, 0};
    Bytes fmt(18, 0);
    // The fields must agree with each other (8000 Hz * 4 bytes a block = 32000), or the format
    // check would refuse the file before the later chunks are reached.
    Set16(fmt, 0, 1);
    Set16(fmt, 2, 2);
    Set32(fmt, 4, 8000);
    Set32(fmt, 8, 32000);
    Set16(fmt, 12, 4);
    Set16(fmt, 14, 16);
    b.insert(b.end(), fmt.begin(), fmt.end());
    // The stored length 3 leaves out the pad byte, so the reader has to step 8 + 3 + 1 bytes;
    // without the pad it would look for the next chunk id one byte early.
    Bytes list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    b.insert(b.end(), list.begin(), list.end());
    Bytes data = {'d', 'a', 't', 'a', 10, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Taken before the data chunk is appended: its header starts at 20 + 18 + 12 = 50, so the
    // samples start at 58.
    std::size_t dataAt = b.size() + 8;
    b.insert(b.end(), data.begin(), data.end());
    // The size was left 0 until everything was in: 68 bytes in all, so 60 is stored.
    Set32(b, 4, static_cast<std::uint32_t>(b.size() - 8));
    WavImage w;
    std::string why;
    ASSERT_TRUE(ParseWav(b.data(), b.size(), &w, &why)) << why;
    EXPECT_EQ(w.dataOffset, dataAt);
    EXPECT_EQ(w.dataBytes, 8u);  // two whole 4-byte blocks of the 10 bytes
    EXPECT_EQ(w.format.cbSize, 0);
}

// Each case spoils a fresh valid image. The offsets patched are 4 RIFF size, 16 fmt length, 20
// tag, 22 channels, 24 rate, 28 bytes per second, 32 block align, 34 bits and 40 data length (400
// when valid). The 96 kHz and 24-bit cases also adjust the dependent fields, so that the rate or
// the sample size is the only thing wrong.
TEST(WavReader, RefusesFilesThatLieOrAreUnsupported) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> spoil;
    } cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }},
        {"shorter than a RIFF header", [](Bytes& b) { b.resize(11); }},
        {"not RIFF", [](Bytes& b) { b[0] = 'X'; }},
        {"not WAVE", [](Bytes& b) { b[8] = 'A'; }},
        {"RIFF size past the end", [](Bytes& b) { Set32(b, 4, static_cast<std::uint32_t>(b.size())); }},
        {"RIFF size huge", [](Bytes& b) { Set32(b, 4, 0xFFFFFFFFu); }},
        {"data longer than the file", [](Bytes& b) { Set32(b, 40, 401); }},
        {"data size huge", [](Bytes& b) { Set32(b, 40, 0xFFFFFFF0u); }},
        {"file cut inside the samples", [](Bytes& b) { b.resize(b.size() - 3); }},
        {"fmt chunk too short", [](Bytes& b) { Set32(b, 16, 14); }},
        {"fmt chunk longer than the file", [](Bytes& b) { Set32(b, 16, 0x7FFFFFFF); }},
        {"no fmt chunk", [](Bytes& b) { std::memcpy(&b[12], "junk", 4); }},
        {"no data chunk", [](Bytes& b) { std::memcpy(&b[36], "dat_", 4); }},
        {"data before fmt",
         [](Bytes& b) {
             // Both chunks are copied out before the resize drops them. The total length does not
             // change, so the RIFF size stays true and the order alone causes the refusal.
             Bytes d(b.begin() + 36, b.end());
             Bytes f(b.begin() + 12, b.begin() + 36);
             b.resize(12);
             b.insert(b.end(), d.begin(), d.end());
             b.insert(b.end(), f.begin(), f.end());
         }},
        {"two fmt chunks",
         [](Bytes& b) {
             // Copied first, because a vector may not insert a range of its own elements.
             Bytes f(b.begin() + 12, b.begin() + 36);
             b.insert(b.begin() + 36, f.begin(), f.end());
             Set32(b, 4, static_cast<std::uint32_t>(b.size() - 8));
         }},
        {"IEEE float", [](Bytes& b) { Set16(b, 20, 3); }},
        {"extensible", [](Bytes& b) { Set16(b, 20, 0xFFFE); }},
        {"ADPCM", [](Bytes& b) { Set16(b, 20, 0x11); }},
        {"zero channels", [](Bytes& b) { Set16(b, 22, 0); }},
        {"three channels", [](Bytes& b) { Set16(b, 22, 3); }},
        {"rate zero", [](Bytes& b) { Set32(b, 24, 0); }},
        {"rate huge", [](Bytes& b) { Set32(b, 24, 0xFFFFFFFFu); }},
        {"rate above 48 kHz", [](Bytes& b) { Set32(b, 24, 96000); Set32(b, 28, 96000 * 4); }},
        {"24-bit", [](Bytes& b) { Set16(b, 34, 24); Set16(b, 32, 6); Set32(b, 28, 22050 * 6); }},
        {"zero bits", [](Bytes& b) { Set16(b, 34, 0); }},
        {"odd block align", [](Bytes& b) { Set16(b, 32, 3); }},
        {"zero block align", [](Bytes& b) { Set16(b, 32, 0); }},
        {"bytes per second wrong", [](Bytes& b) { Set32(b, 28, 22050 * 4 + 1); }},
    };
    for (auto& c : cases) {
        Bytes b = Canonical();
        c.spoil(b);
        WavImage w;
        std::string why;
        EXPECT_FALSE(ParseWav(b.data(), b.size(), &w, &why)) << c.name;
        // A refusal has to give its reason as well as return false.
        EXPECT_FALSE(why.empty()) << c.name;
    }
}

}  // namespace

// The KS X 1001 table against two outside decoders: glibc's EUC-KR converter (equal everywhere) and
// Python's euc_kr codec (equal but for the two positions Python leaves out).
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "platform/core/ksx1001.h"

namespace {

// glibc's EUC-KR reading of one pair: the UTF-16 unit, or U+FFFF when it is not a character.
char16_t GlibcEucKr(iconv_t cd, unsigned char lead, unsigned char trail) {
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    unsigned char out[8];
    char* ip = in;
    char* op = reinterpret_cast<char*>(out);
    std::size_t il = 2, ol = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || ol != sizeof out - 2) return 0xFFFF;
    return static_cast<char16_t>(out[0] | out[1] << 8);
}

// Python's euc_kr codec over the whole block: one "row cell code" line per pair, code -1 when the
// codec refuses the pair.
std::map<int, int> PythonEucKr() {
    const char* script =
        "/usr/bin/python3 -c \""
        "import sys\n"
        "for r in range(0xA1, 0xFE):\n"
        "  for c in range(0xA1, 0xFF):\n"
        "    try:\n"
        "      s = bytes([r, c]).decode('euc_kr')\n"
        "      v = ord(s) if len(s) == 1 else -1\n"
        "    except UnicodeDecodeError:\n"
        "      v = -1\n"
        "    print(r, c, v)\n"
        "\"";
    std::map<int, int> out;
    FILE* p = popen(script, "r");
    if (!p) return out;
    int r, c, v;
    while (fscanf(p, "%d %d %d", &r, &c, &v) == 3) out[r << 8 | c] = v;
    pclose(p);
    return out;
}

TEST(Ksx1001, EqualsGlibcEucKrEverywhere) {
    iconv_t cd = iconv_open("UTF-16LE", "EUC-KR");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    int mapped = 0;
    for (int lead = 0xA1; lead <= 0xFD; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            char16_t want = GlibcEucKr(cd, static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
            char16_t got = wce::KscToUnicode(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
            EXPECT_EQ(got, want) << std::hex << lead << trail;
            if (got != wce::kKsxUnmapped) ++mapped;
        }
    }
    iconv_close(cd);
    // 8742 positions, of which the standard fills all but the reserved ones.
    EXPECT_EQ(wce::KsxTable().size(), 8742u);
    EXPECT_GT(mapped, 8200);
}

TEST(Ksx1001, AgainstPythonEucKr) {
    std::map<int, int> py = PythonEucKr();
    ASSERT_EQ(py.size(), 8742u) << "python3 with its euc_kr codec is needed";
    // Python's codec follows the 1998 table: it lacks the postal mark of 0xA2E8 and maps the Hangul
    // filler 0xA4D4 to nothing.
    const std::map<int, char16_t> expectedDifferences = {{0xA2E8, u'\u327E'}, {0xA4D4, u'\u3164'}};
    for (const auto& [pair, code] : py) {
        char16_t got = wce::KscToUnicode(static_cast<unsigned char>(pair >> 8), static_cast<unsigned char>(pair & 0xFF));
        auto diff = expectedDifferences.find(pair);
        if (diff != expectedDifferences.end()) {
            EXPECT_EQ(code, -1) << std::hex << pair;
            EXPECT_EQ(got, diff->second) << std::hex << pair;
            continue;
        }
        EXPECT_EQ(got, code < 0 ? 0xFFFF : code) << std::hex << pair;
    }
}

TEST(Ksx1001, PairsOutsideTheTable) {
    struct Case {
        unsigned char lead, trail;
        char16_t want;
    } cases[] = {
        {0xB0, 0xA1, u'\uAC00'},  // the first Hangul syllable
        {0xC8, 0xFE, u'\uD79D'},  // the last Hangul syllable
        {0xA1, 0xA1, u'\u3000'},  // the ideographic space
        {0xA0, 0xA1, 0xFFFF},     // lead below the table
        {0xFE, 0xA1, 0xFFFF},     // lead above it
        {0xB0, 0xA0, 0xFFFF},     // trail below
        {0xB0, 0xFF, 0xFFFF},     // trail above
        {0x81, 0x41, 0xFFFF},     // a code page 949 extension, not KS X 1001
        {0xA2, 0xE9, 0xFFFF},     // a reserved position
    };
    for (const auto& c : cases) EXPECT_EQ(wce::KscToUnicode(c.lead, c.trail), c.want) << std::hex << int(c.lead) << int(c.trail);
}

}  // namespace

// The update records: sums, the TOC rules and checked parsing of headers.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "update/lib/UpdateRecords.h"

namespace hu::update {
namespace {

// The int pointers cannot convert to bytes, so the braces pick the vector's iterator-range
// constructor, which narrows each int to one byte.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> v) { return {v.begin(), v.end()}; }

TEST(UpdateWordSum, TableOfSumsAndTails) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        // Words are read little-endian. A tail of one to three bytes is laid over the front of the
        // last whole word, and the result is added as one more word: for 1 to 6 that is 0x04030201
        // + 0x04030605 = 0x08060806.
        std::uint32_t sum;
    } cases[] = {
        {"empty", {}, 0},
        {"one byte, no previous word", Bytes({0x7F}), 0x7F},
        {"one word", Bytes({1, 2, 3, 4}), 0x04030201},
        {"six bytes: tail overwrites the previous word's front", Bytes({1, 2, 3, 4, 5, 6}), 0x08060806},
        {"three-byte tail keeps the last byte of the previous word", Bytes({0, 0, 0, 0xAA, 1, 2, 3}),
         0xAA000000u + 0xAA030201u},
        {"wraps modulo 2^32", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0}), 1},
    };
    for (auto& c : cases) {
        EXPECT_EQ(WordSumOf(c.data.data(), c.data.size()), c.sum) << c.name;
        // Fed byte by byte and in uneven pieces, the sum is the same.
        WordSum bytewise, pieces;
        // A tail is known only at Finish, so the state between calls has to cover the last whole
        // word as well as the unfinished one. With empty data Add is not called at all, and Finish
        // must still give 0.
        for (auto b : c.data) bytewise.Add(&b, 1);
        EXPECT_EQ(bytewise.Finish(), c.sum) << c.name;
        std::size_t at = 0, step = 3;
        while (at < c.data.size()) {
            std::size_t n = std::min(step, c.data.size() - at);
            pieces.Add(c.data.data() + at, n);
            at += n;
            // Alternating 3 and 5 makes pieces start and end inside words: seven bytes arrive as 3
            // and then the remaining 4, so the second piece completes one word and leaves a
            // three-byte tail.
            step = step == 3 ? 5 : 3;
        }
        EXPECT_EQ(pieces.Finish(), c.sum) << c.name;
    }
}

TEST(UpdateWordSum, LargeBufferInPiecesMatchesWhole) {
    // 100003 is 4 * 25000 + 3, so the whole buffer ends in a three-byte tail.
    std::vector<std::uint8_t> data(100003);
    // i * 7 alone repeats every 256 bytes; adding i >> 8 makes neighbouring blocks differ, so a
    // block summed in place of its neighbour can show.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    const std::uint32_t whole = WordSumOf(data.data(), data.size());
    for (std::size_t piece : {1u, 2u, 3u, 4097u, 65536u}) {
        WordSum s;
        for (std::size_t at = 0; at < data.size(); at += piece) s.Add(data.data() + at, std::min(piece, data.size() - at));
        EXPECT_EQ(s.Finish(), whole) << piece;
    }
}

TEST(UpdateFold, SixteenBitFold) {
    EXPECT_EQ(Fold16(0), 0);
    EXPECT_EQ(Fold16(0x00010002), 3);
    // 0xFFFF + 0xFFFF is 0x1FFFE; the carry out of the low 16 bits is dropped, not added back in,
    // which would give 0xFFFF.
    EXPECT_EQ(Fold16(0xFFFFFFFF), 0xFFFE);
    EXPECT_EQ(Fold16(0x12345678), static_cast<std::uint16_t>(0x5678 + 0x1234));
}

// Two TOC sectors with the given signatures and sequences, sealed (or one damaged).
std::vector<std::uint8_t> Toc(std::uint32_t sig0, std::uint32_t seq0, std::uint32_t sig1, std::uint32_t seq1,
                              int damaged = -1) {
    std::vector<std::uint8_t> t(kTocBytes, 0);
    for (int c = 0; c < 2; ++c) {
        std::uint8_t* p = t.data() + c * kSectorBytes;
        Put32(p + toc::kSignature, c ? sig1 : sig0);
        // The two copies carry different versions so that a result of 0x100 or 0x200 tells which
        // copy was read.
        Put32(p + toc::kEbootVersion, c ? 0x200 : 0x100);
        Put32(p + toc::kSequence, c ? seq1 : seq0);
        p[1500] = static_cast<std::uint8_t>(0x30 + c);  // beyond the copy: carried unchanged
        TocSeal(p);
        // The damage has to come after TocSeal, or the sums would be computed over it and still
        // match. The default of -1 equals neither index and leaves both copies intact.
        if (c == damaged) p[100] ^= 0x5A;
    }
    return t;
}

TEST(UpdateToc, CopyChoiceAndValidity) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> toc;
        // Copy 1 is chosen only when its sequence is strictly higher. Validity plays no part, so a
        // damaged copy can be the chosen one.
        int chosen;
        bool chosenValid;
        // This does not follow the chosen copy: copy 0 is read while its sums hold, and copy 1
        // only otherwise. A zero signature makes copy 0 invalid, yet its 0x100 is still returned.
        std::uint32_t eboot;
    } cases[] = {
        {"copy 1 newer", Toc(1, 3, 1, 4), 1, true, 0x100},
        {"equal sequences take copy 0", Toc(1, 4, 1, 4), 0, true, 0x100},
        {"copy 0 damaged but not older: chosen and invalid", Toc(1, 9, 1, 4, 0), 0, false, 0x200},
        {"copy 0 unsigned", Toc(0, 5, 1, 4), 0, false, 0x100},
        {"copy 1 newer but damaged", Toc(1, 1, 1, 2, 1), 1, false, 0x100},
    };
    for (auto& c : cases) {
        EXPECT_EQ(TocChosenCopy(c.toc.data()), c.chosen) << c.name;
        EXPECT_EQ(TocCopyValid(c.toc.data() + c.chosen * kSectorBytes), c.chosenValid) << c.name;
        EXPECT_EQ(TocEbootVersion(c.toc.data(), c.toc.size()), c.eboot) << c.name;
    }
    auto both = Toc(1, 1, 1, 1, 0);
    both[kSectorBytes + 7] ^= 1;  // copy 1 damaged too
    EXPECT_EQ(TocEbootVersion(both.data(), both.size()), 0u);
    auto one = Toc(1, 1, 1, 1, 0);
    EXPECT_EQ(TocEbootVersion(one.data(), kSectorBytes), 0u);  // a one-sector TOC has no copy 1
}

TEST(UpdateToc, WriteVersionSequenceTextAndSums) {
    auto t = Toc(1, 7, 1, 9);
    const std::vector<std::uint8_t> before = t;
    ASSERT_TRUE(TocWriteVersion(t.data(), "VX 2.0.1"));
    // Copy 0 held 7 and copy 1 holds 9, so the written copy gets 9 + 1 = 10 and becomes the one
    // TocChosenCopy picks.
    EXPECT_EQ(Get32(t.data() + toc::kSequence), 10u);
    EXPECT_EQ(Get32(t.data() + toc::kMark), 102u);
    EXPECT_STREQ(reinterpret_cast<const char*>(t.data() + toc::kOSVersion), "VX 2.0.1");
    EXPECT_TRUE(TocCopyValid(t.data()));
    EXPECT_TRUE(TocCopyValid(t.data() + kSectorBytes));
    // Copy 1 and the bytes after each copy are carried unchanged.
    EXPECT_TRUE(std::equal(before.begin() + kSectorBytes, before.end(), t.begin() + kSectorBytes));
    EXPECT_EQ(t[1500], before[1500]);

    auto newer = Toc(1, 12, 1, 9);
    ASSERT_TRUE(TocWriteVersion(newer.data(), "x"));
    EXPECT_EQ(Get32(newer.data() + toc::kSequence), 12u);  // already above copy 1's

    for (int damaged : {0, 1}) {
        auto bad = Toc(1, 1, 1, 1, damaged);
        auto copy = bad;
        // Damage in either copy refuses the write, although only copy 0 would change, and the
        // buffer must come back untouched.
        EXPECT_FALSE(TocWriteVersion(bad.data(), "v")) << damaged;
        EXPECT_EQ(bad, copy) << damaged;
    }
    // The longest text ends with its NUL at byte 1019; one more character would reach the byte sum.
    auto full = Toc(1, 1, 1, 1);
    ASSERT_TRUE(TocWriteVersion(full.data(), std::string(253, 'A')));
    EXPECT_EQ(full[1019], 0);
    EXPECT_TRUE(TocCopyValid(full.data()));
    auto over = Toc(1, 1, 1, 1);
    auto overCopy = over;
    // A text that is too long is refused whole, not cut to fit.
    EXPECT_FALSE(TocWriteVersion(over.data(), std::string(254, 'A')));
    EXPECT_EQ(over, overCopy);
}

// Writes the record at raw byte offsets instead of through UpdateFileHeader, so the parser is
// checked against the layout itself: the path field starts at 14 and its 260 bytes end the record
// at 274.
std::vector<std::uint8_t> FileHeaderBytes(const char* magic, std::uint32_t headerSize, std::uint8_t type,
                                          const std::string& path, bool terminate = true) {
    std::vector<std::uint8_t> b(kFileHeaderSize, 0);
    // Only four letters are copied; the zero fill supplies the magic's NUL at byte 4.
    std::memcpy(b.data(), magic, 4);
    Put32(b.data() + 5, headerSize);
    Put32(b.data() + 9, 10);
    b[13] = type;
    std::memcpy(b.data() + 14, path.data(), std::min<std::size_t>(path.size(), 260));
    if (!terminate) std::memset(b.data() + 14, 'x', 260);
    return b;
}

TEST(UpdateRecordsParse, FileHeaderTable) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        // The length told to the parser, separate from the buffer's size: the short read passes
        // 273 while all 274 bytes exist. A header size of 280 is accepted with only 274 bytes
        // given.
        std::size_t n;
        const char* magic;
        RecordError want;
    } cases[] = {
        {"package file", FileHeaderBytes("upfh", 274, 1, "\\a.txt"), 274, "upfh", RecordError::Ok},
        {"longer header", FileHeaderBytes("upfh", 280, 1, "\\a.txt"), 274, "upfh", RecordError::Ok},
        {"backup magic in a package", FileHeaderBytes("bdfh", 274, 1, "\\a"), 274, "upfh", RecordError::Magic},
        {"short read", FileHeaderBytes("upfh", 274, 1, "\\a"), 273, "upfh", RecordError::Short},
        {"header size below the record", FileHeaderBytes("upfh", 273, 1, "\\a"), 274, "upfh", RecordError::HeaderSize},
        {"path without NUL", FileHeaderBytes("bdfh", 274, 1, "", false), 274, "bdfh", RecordError::PathNotTerminated},
        {"259-byte path", FileHeaderBytes("bdfh", 274, 16, std::string(259, 'p')), 274, "bdfh", RecordError::Ok},
    };
    for (auto& c : cases) {
        UpdateFileHeader h;
        EXPECT_EQ(ParseFileHeader(c.bytes.data(), c.n, c.magic, &h), c.want) << c.name;
    }
    auto magicNoNul = FileHeaderBytes("upfh", 274, 1, "\\a");
    magicNoNul[4] = 'X';  // "upfhX": compared up to its NUL
    UpdateFileHeader h;
    EXPECT_EQ(ParseFileHeader(magicNoNul.data(), 274, "upfh", &h), RecordError::Magic);
}

TEST(UpdateRecordsParse, MainAndBackupHeaders) {
    UpdateMainHeader m = ProvisionalMainHeader();
    auto raw = reinterpret_cast<const std::uint8_t*>(&m);
    EXPECT_EQ(raw[5], 0x31);  // 1073 = 0x431, little-endian at byte 5
    EXPECT_EQ(raw[6], 0x04);
    UpdateMainHeader out;
    EXPECT_EQ(ParseMainHeader(raw, kMainHeaderSize, &out), RecordError::Ok);
    EXPECT_EQ(ParseMainHeader(raw, kMainHeaderSize - 1, &out), RecordError::Short);

    BackupMainHeader b = ProvisionalBackupHeader();
    BackupMainHeader bo;
    // An interrupted backup still says "upmh" and is refused.
    EXPECT_EQ(ParseBackupHeader(reinterpret_cast<const std::uint8_t*>(&b), 24, &bo), RecordError::Magic);
    // Five bytes include the NUL, so only the magic changes, and that alone turns the refused
    // header into an accepted one.
    std::memcpy(b.szMagic, "bdmh", 5);
    EXPECT_EQ(ParseBackupHeader(reinterpret_cast<const std::uint8_t*>(&b), 24, &bo), RecordError::Ok);
    EXPECT_EQ(ParseBackupHeader(reinterpret_cast<const std::uint8_t*>(&b), 23, &bo), RecordError::Short);

    UpdateFileHeader f;
    // 260 characters would fill the path field and leave no room for the NUL; 259 is the longest
    // path that fits.
    EXPECT_FALSE(MakeFileHeader("upfh", kTypeFile, 1, std::string(260, 'a'), &f));
    ASSERT_TRUE(MakeFileHeader("upfh", kTypeFolder, 1, "\\Setting", &f));
    // The unary plus makes a temporary copy: the field sits unaligned at byte 5, and EXPECT_EQ
    // takes its arguments by reference.
    EXPECT_EQ(+f.dwHeaderSize, kFileHeaderSize);
    EXPECT_STREQ(f.szPath, "\\Setting");
}

}  // namespace
}  // namespace hu::update

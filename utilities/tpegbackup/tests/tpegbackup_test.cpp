// VxTpegBackup's pieces in one process: the word sums of files and folders beside a plain 4-byte
// reading of them, Config.dat and the checksum files, and the data partition's format and FAT check
// on the simulated flash store (Fatshim and Fatutil installed in the test's root).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/devices/flash_store.h"
#include "utilities/tpegbackup/TpegBackupDlg.h"
#include "utilities/tpegbackup/TpegCrc.h"

namespace fs = std::filesystem;
using namespace tpegbackup;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Maps a path below the device root to the host path. Tests write with forward slashes and no
// leading one, so "Sums/f.bin" here is the file that the code under test opens as \Sums\f.bin.
std::string Host(const std::string& rel) { return wce::DeviceRoot() + "/" + rel; }

// Parent folders are made first because an ofstream does not create them. Opening truncates, so a
// short file written over a longer one leaves no old tail, and the temporary stream closes before
// the function returns, so a reader called next finds the bytes on disk.
void Write(const std::string& rel, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(fs::path(Host(rel)).parent_path());
    std::ofstream(Host(rel), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A missing file gives an empty vector, so a comparison with expected bytes fails instead of
// stopping the test.
std::vector<std::uint8_t> Read(const std::string& rel) {
    std::ifstream in(Host(rel), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The sum read the plain way: 4-byte pieces into one buffer cleared once.
std::uint32_t PlainSum(const std::vector<std::uint8_t>& bytes) {
    std::uint8_t word[4] = {0, 0, 0, 0};
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < bytes.size(); at += 4) {
        // A last piece shorter than 4 bytes overwrites only the front of the buffer, and the rest
        // keeps the word before it. For the bytes 1 to 9 the third word is 09 06 07 08, read as
        // 0x08070609.
        for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i) word[i] = bytes[at + i];
        // The top byte is widened to unsigned before the shift, since a value of 0x80 or more
        // shifted by 24 would not fit a signed int. The sum itself wraps at 32 bits.
        sum += word[0] | word[1] << 8 | word[2] << 16 | static_cast<std::uint32_t>(word[3]) << 24;
    }
    return sum;
}

// Repeatable test bytes. 131 * 256 is a multiple of 256, so without the i >> 8 term the pattern
// would start again every 256 bytes.
std::vector<std::uint8_t> Pattern(std::size_t n, unsigned seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
    return v;
}

// Overwriting lets SetUp run before each test of the fixture, and lets a test put back a DLL that
// it removed.
void Install(const char* from, const std::string& rel) {
    fs::create_directories(fs::path(Host(rel)).parent_path());
    fs::copy_file(from, Host(rel), fs::copy_options::overwrite_existing);
}

}  // namespace

TEST(TpegSums, FilesByTable) {
    const struct {
        std::vector<std::uint8_t> bytes;
        std::uint32_t sum;
    } rows[] = {
        {{}, 0},
        {{0x01, 0x02}, 0x00000201},
        {{0x01, 0x02, 0x03, 0x04}, 0x04030201},
        // b1..b6: b1 b2 b3 b4, then b5 b6 b3 b4.
        {{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, 0x44332211u + 0x44336655u},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFEu},  // wraps around
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 0x04030201u + 0x08070605u + 0x08070609u},
    };
    for (const auto& r : rows) {
        Write("Sums/f.bin", r.bytes);
        // GetFileSum adds to the caller's total, so each row starts again from 0.
        std::uint32_t total = 0;
        EXPECT_EQ(GetFileSum(u"\\Sums\\f.bin", 0, &total), 0);
        EXPECT_EQ(total, r.sum) << r.bytes.size() << " bytes";
    }
    // Pieces across the reader's block boundaries, beside the plain reading.
    for (std::size_t n : {65535u, 65536u + 2u, 200003u}) {
        // The three lengths leave 3, 2 and 3 bytes for the last word, so each of them ends in a
        // word with bytes kept from the one before.
        const auto bytes = Pattern(n, static_cast<unsigned>(n));
        Write("Sums/big.bin", bytes);
        // A start value other than 0 shows that the sum is added to the total and does not replace
        // it.
        std::uint32_t total = 7;
        ASSERT_EQ(GetFileSum(u"\\Sums\\big.bin", 0, &total), 0);
        EXPECT_EQ(total, 7 + PlainSum(bytes)) << n;
    }
    // A file that cannot be found returns 1 and must leave the running total as it was.
    std::uint32_t kept = 99;
    EXPECT_EQ(GetFileSum(u"\\Sums\\missing.bin", 0, &kept), 1);
    EXPECT_EQ(kept, 99u);
}

TEST(TpegSums, FoldersLeaveOutSubFoldersAndSkippedNames) {
    const auto a = Pattern(10, 1), b = Pattern(7, 2), c = Pattern(5, 3), d = Pattern(12, 4);
    Write("Fold/a.bin", a);
    Write("Fold/tpegcrc.dat", b);
    Write("Fold/map.ss", c);
    Write("Fold/Sub/d.bin", d);
    // The expected value adds up separate file sums, so the order in which the folder is listed
    // does not matter. Sub/d.bin appears in none of the expectations: sub-folders are not entered.
    EXPECT_EQ(GetFolderSum(u"\\Fold"), PlainSum(a) + PlainSum(b) + PlainSum(c));
    EXPECT_EQ(GetFolderSum(u"\\Fold", {u"tpegcrc.dat"}), PlainSum(a) + PlainSum(c));
    // With true as the third argument map.ss drops out as well, on top of the names in the list.
    EXPECT_EQ(GetFolderSum(u"\\Fold", {u"tpegcrc.dat"}, true), PlainSum(a));
    // A missing folder yields 0 and no error, which a caller cannot tell from files that add up to
    // 0.
    EXPECT_EQ(GetFolderSum(u"\\NoSuchFolder"), 0u);
}

TEST(TpegSums, ConfigAndSumFiles) {
    // The nines are marker values: a failed read must leave all three fields alone.
    CrcConfig c{9, 9, 9};
    fs::create_directories(Host("ResidentFlash"));
    // A Config.dat left by an earlier run in the same root would make the first read succeed.
    fs::remove(Host("ResidentFlash/DFCRC/Config.dat"));
    EXPECT_FALSE(ReadCrcConfig(&c));
    EXPECT_EQ(c, (CrcConfig{9, 9, 9}));
    ASSERT_TRUE(WriteCrcConfig({1, 2, 0}));
    // The file is one byte for each field, in field order, with nothing before or after.
    EXPECT_EQ(Read("ResidentFlash/DFCRC/Config.dat"), (std::vector<std::uint8_t>{1, 2, 0}));
    ASSERT_TRUE(ReadCrcConfig(&c));
    EXPECT_EQ(c, (CrcConfig{1, 2, 0}));
    // A file cut short keeps the bytes it lacks.
    Write("ResidentFlash/DFCRC/Config.dat", {2});
    ASSERT_TRUE(ReadCrcConfig(&c));
    // Only the first field comes from the one-byte file; the 2 and the 0 are still those of the
    // read above.
    EXPECT_EQ(c, (CrcConfig{2, 2, 0}));

    fs::create_directories(Host("DataFlash"));
    ASSERT_TRUE(WriteSumFile(u"tpegcrc.dat", 0x12345678));
    // The sum is stored low byte first, whatever the byte order in memory.
    EXPECT_EQ(Read("DataFlash/tpegcrc.dat"), (std::vector<std::uint8_t>{0x78, 0x56, 0x34, 0x12}));
    std::uint32_t sum = 0;
    EXPECT_TRUE(ReadSumFile(u"tpegcrc.dat", &sum));
    EXPECT_EQ(sum, 0x12345678u);
    sum = 5;
    EXPECT_FALSE(ReadSumFile(u"statuscrc.dat", &sum));
    EXPECT_EQ(sum, 5u);
}

class DataPartition : public ::testing::Test {
protected:
    // The stored partition table and the damage mark are removed before mounting, because the
    // tests below change both and would pass their changes on to the next test. kept.dat is
    // written after the mount, so that it lies on the mounted data volume.
    void SetUp() override {
        Install(HU_FATSHIM, "Windows/Fatshim.dll");
        Install(HU_FATUTIL, "Windows/Fatutil.DLL");
        fs::remove(wce::dev::FlashDir() + "/partitions");
        fs::remove(wce::dev::FlashDir() + "/fat-damaged");
        wce::dev::MountFlashPartitionsAtBoot();
        Write("DataFlash/VxSDI_OPS/Backup/kept.dat", {1, 2, 3});
    }
    // The file stands for the volume's contents: a format removes it, a mere check does not.
    bool Kept() { return fs::exists(Host("DataFlash/VxSDI_OPS/Backup/kept.dat")); }
    // Null when there is no such name. The pointer goes into the caller's vector, so it must not
    // be used after that vector is read anew or grows.
    const wce::dev::FlashPartition* Part(const std::vector<wce::dev::FlashPartition>& parts, const char* name) {
        for (auto& p : parts)
            if (p.name == name) return &p;
        return nullptr;
    }
};

TEST_F(DataPartition, DamagedFatIsFormattedAndSoundFatKept) {
    CTpegBackupDlg dlg;
    ASSERT_TRUE(dlg.LoadFatshim());
    EXPECT_FALSE(dlg.FormatNewPartition());  // both partitions carry their volumes
    dlg.CheckDataFlashFat();
    EXPECT_TRUE(Kept());

    ASSERT_EQ(wce::dev::SetFlashFatDamaged("Part03", true), 0u);
    dlg.CheckDataFlashFat();
    // The file is gone, so a damaged FAT is dealt with by a full format and not by a repair that
    // saves the data.
    EXPECT_FALSE(Kept());
    EXPECT_FALSE(wce::dev::FlashFatDamaged("Part03"));
    auto parts = wce::dev::ReadFlashPartitions();
    ASSERT_NE(Part(parts, "Part03"), nullptr);
    EXPECT_TRUE(Part(parts, "Part03")->mounted);
    // The other volume's folder must outlive the format of the data partition.
    EXPECT_TRUE(fs::exists(Host("ResidentFlash")));
}

TEST_F(DataPartition, UnmountedExfatPartitionIsFormattedAndMounted) {
    auto parts = wce::dev::ReadFlashPartitions();
    parts.push_back({"Part04", 0x0E, "exfat.dll", "", 1024, false});
    // ReadFlashPartitions returned a copy, so the added entry counts only once it is written back.
    ASSERT_EQ(wce::dev::WriteFlashPartitions(parts), 0u);
    CTpegBackupDlg dlg;
    // The test makes no LoadFatshim call of its own before this, unlike the one above.
    EXPECT_TRUE(dlg.FormatNewPartition());
    parts = wce::dev::ReadFlashPartitions();
    ASSERT_NE(Part(parts, "Part04"), nullptr);
    EXPECT_TRUE(Part(parts, "Part04")->mounted);
    EXPECT_TRUE(Kept());  // the data partition is not touched
}

TEST_F(DataPartition, FormatDataFlashReportsItsOutcome) {
    CTpegBackupDlg dlg;
    // Without Fatutil nothing is formatted and the volume stays mounted with its data.
    fs::remove(Host("Windows/Fatutil.DLL"));
    EXPECT_FALSE(dlg.FormatDataFlash());
    EXPECT_TRUE(Kept());
    auto parts = wce::dev::ReadFlashPartitions();
    EXPECT_TRUE(Part(parts, "Part03")->mounted);
    // The same dialog object succeeds once the DLL is back, so an earlier failure must not stick
    // to it.
    Install(HU_FATUTIL, "Windows/Fatutil.DLL");
    EXPECT_TRUE(dlg.FormatDataFlash());
    EXPECT_FALSE(Kept());
    // No partition named DataFlash: nothing is formatted.
    parts = wce::dev::ReadFlashPartitions();
    for (auto& p : parts)
        if (p.name == "Part03") p.volume = "Other";
    ASSERT_EQ(wce::dev::WriteFlashPartitions(parts), 0u);
    // A marker on the other volume: with no DataFlash to be found, the format must not fall on
    // this one instead.
    Write("ResidentFlash/x.dat", {1});
    EXPECT_FALSE(dlg.FormatDataFlash());
    EXPECT_TRUE(fs::exists(Host("ResidentFlash/x.dat")));
}

namespace {
// Appends one change record: offset to the next record, a fixed 3, the name's length in bytes, the
// UTF-16 name low byte first, then zeros up to a multiple of 4. The default for claimed means the
// true length; another value makes a record that lies about its name.
void Record(Bytes& b, std::uint32_t next, const std::u16string& name, std::uint32_t claimed = ~0u) {
    auto put = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put(next);
    put(3);
    put(claimed == ~0u ? static_cast<std::uint32_t>(name.size() * 2) : claimed);
    for (char16_t c : name) b.push_back(static_cast<std::uint8_t>(c)), b.push_back(static_cast<std::uint8_t>(c >> 8));
    while (b.size() % 4) b.push_back(0);
}
}  // namespace

TEST(TpegChanges, RecordsWalkedWithinTheirBytes) {
    std::vector<std::u16string> names;
    Bytes chain;
    // 12 bytes of header and 10 of name make 22, padded to 24, which is the offset to the next
    // record.
    Record(chain, 24, u"a.dat");
    Record(chain, 24, u"b.dat");
    Record(chain, 0, u"a.dat");  // a duplicate, and the last record
    AppendChangedNames(chain.data(), chain.size(), &names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"a.dat", u"b.dat"}));
    // A name longer than the bytes, an odd length, a next offset past the end: the walk stops.
    for (std::uint32_t claimed : {200u, 9u}) {
        Bytes bad;
        // The buffer holds 24 bytes, so a name of 200 runs past its end; 9 would fit but cuts a
        // two-byte character in half.
        Record(bad, 0, u"c.dat", claimed);
        std::vector<std::u16string> none;
        AppendChangedNames(bad.data(), bad.size(), &none);
        EXPECT_TRUE(none.empty()) << claimed;
    }
    Bytes past;
    // The record's own name is sound and is taken; only the step to offset 4000 is refused.
    Record(past, 4000, u"d.dat");
    std::vector<std::u16string> one;
    AppendChangedNames(past.data(), past.size(), &one);
    EXPECT_EQ(one, (std::vector<std::u16string>{u"d.dat"}));
    // No bytes means no records, and the names gathered before stay in the list.
    AppendChangedNames(nullptr, 0, &one);
    EXPECT_EQ(one.size(), 1u);
}

// The region database on a synthetic Admin.db, the reception diagnostics' files and day rules, and
// the settings with their defaults, the volume table and the decoder's copy of Config.dat.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "common/ui/RegistryKey.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/registry/registry.h"
#include "players/dmb/AdminDb.h"
#include "players/dmb/DiagnosticInfo.h"
#include "players/dmb/TelvistoConfig.h"
#include "players/dmb/tests/dmb_support.h"

using namespace dmbtest;

namespace {

// CREATE_ALWAYS truncates, so a second call for the same path replaces the old contents, and an
// empty vector leaves a file of length zero. The ASSERT returns from this helper only: a caller
// goes on after a failed open, with the failure recorded.
void WriteDevice(const WCHAR* path, const std::vector<std::uint8_t>& bytes) {
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    if (!bytes.empty()) WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(h);
}

TEST(AdminDb, GridArithmetic) {
    int gx = 0, gy = 0;
    // The y offset of 3 * 659999 gives row 659999, three position units to a row; below, four
    // units in x move the column from 0 to 1.
    CAdminDb::GridOf(45000000, 11910000 + 3 * 659999, &gx, &gy);
    EXPECT_EQ(gx, 0);
    EXPECT_EQ(gy, 659999);
    CAdminDb::GridOf(45000004, 11910000, &gx, &gy);
    EXPECT_EQ(gx, 1);
    // The distances on the two axes are added: 1500 lies 500 past the edge at 1000, twice, which
    // gives 1000. A point inside is not at distance 0, because each axis counts to its nearer
    // edge.
    EXPECT_EQ(CAdminDb::RectDistance(1500, 1500, 0, 0, 1000, 1000), 1000);
    EXPECT_EQ(CAdminDb::RectDistance(100, 200, 0, 0, 1000, 1000), 100 + 200);  // nearer edge inside the span
}

TEST(AdminDb, RegionsOfASyntheticDatabase) {
    CreateDirectoryW(u"\\ResidentFlash", nullptr);
    WriteDevice(u"\\ResidentFlash\\Admin.db", MakeAdminDb());
    CAdminDb db;
    ASSERT_TRUE(db.Open(u"\\ResidentFlash\\Admin.db"));
    // Written as cell origin plus offset: cells start at 12000, 24000 and 36000 in x. The two
    // border rows pin opposite tie rules: an x offset of exactly 6000 goes to the higher side, a y
    // offset of exactly 5000 stays on the lower-numbered one.
    const struct { int gx, gy, code; const char* why; } rows[] = {
        {12000 + 500, 10000 + 500, 7, "inside region 7"},
        {12000 + 2500, 10000 + 2500, 2, "inside region 2"},
        {12000 + 1500, 10000 + 1500, 7, "as near to 7 as to 2: the first in the file"},
        {12000 + 6000, 10000 + 100, 3, "on the sub-column border: the right one"},
        {12000 + 2500, 10000 + 5000, 2, "on the sub-row border: the upper one"},
        {12000 + 100, 10000 + 7000, 5, "inside region 5"},
        {12000 + 7000, 10000 + 7000, -1, "a sub-cell without regions"},
        {24000 + 100, 10000 + 100, -1, "N = 0"},
        {36000 + 100, 10000 + 100, -1, "offsets outside the file"},
        {100, 100, -1, "a cell without data"},
    };
    for (const auto& r : rows) {
        // FindRegion takes positions, not grid numbers, so each row is converted back first.
        auto [x, y] = PositionOf(r.gx, r.gy);
        EXPECT_EQ(db.FindRegion(x, y), r.code) << r.why;
    }
    EXPECT_EQ(db.FindRegion(-1, -1), -1);
    CAdminDb none;
    EXPECT_FALSE(none.Open(u"\\ResidentFlash\\NoAdmin.db"));
    // The same spot is region 7 in the opened database, so the -1 below comes from the failed Open
    // and not from the position.
    auto [x, y] = PositionOf(12500, 10500);
    EXPECT_EQ(none.FindRegion(x, y), -1);
    EXPECT_STREQ(RegionName(7), "Seoul-Gyeonggi");
    EXPECT_STREQ(RegionName(0xFFFF), "None");
}

// Fields not set here stay zero. The default key is the one whose file the fixture empties and
// Records() reads.
DIAG_BER_INFO Record(WORD year, WORD month, WORD day, WORD ber, WORD key = 0x7A) {
    DIAG_BER_INFO r{};
    r.time.wYear = year;
    r.time.wMonth = month;
    r.time.wDay = day;
    r.key = key;
    r.ber = ber;
    return r;
}

class Diagnostics : public ::testing::Test {
protected:
    void SetUp() override {
        // CreateDirectoryW makes only the last part of a path, so the parent has to come first.
        CreateDirectoryW(u"\\ResidentFlash", nullptr);
        CreateDirectoryW(u"\\ResidentFlash\\VxRestore", nullptr);
        diag.CreateDiagDirNFiles();
        // Emptied for each test, since records left by an earlier one would change the counts and
        // the last date.
        WriteDevice(diag.FileOf(0x7A).GetString(), {});
    }
    // Reads the file back independently of the class under test. A tail shorter than one record
    // ends the loop and is dropped; a file that can't be opened gives an empty list, just like an
    // empty file.
    std::vector<DIAG_BER_INFO> Records() {
        std::vector<DIAG_BER_INFO> out;
        HANDLE h = CreateFileW(diag.FileOf(0x7A).GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return out;
        DIAG_BER_INFO r;
        DWORD got = 0;
        while (ReadFile(h, &r, sizeof r, &got, nullptr) && got == sizeof r) out.push_back(r);
        CloseHandle(h);
        return out;
    }
    CDiagnosticInfo diag;
};

TEST_F(Diagnostics, OneRecordPerDayKeepsTheBest) {
    // A lower ber is better: 80 replaces 120 in place, then 150 loses to the stored 80.
    diag.WriteFileLastDiagBerInfo(Record(2026, 12, 14, 120));
    diag.WriteFileLastDiagBerInfo(Record(2026, 12, 14, 80));
    diag.WriteFileLastDiagBerInfo(Record(2026, 12, 14, 150));
    DIAG_BER_INFO cur{};
    diag.GetDiagBerInfo(&cur);
    EXPECT_EQ(cur.ber, 80);  // the current record became the file's better one
    diag.WriteFileLastDiagBerInfo(Record(2026, 12, 13, 10));  // clock set back: nothing written
    // The 10 would have won on its value, so the single record of 80 shows that the date is
    // checked before the ber.
    ASSERT_EQ(Records().size(), 1u);
    EXPECT_EQ(Records()[0].ber, 80);
    // A later day is appended even though 300 is worse than 80.
    diag.WriteFileLastDiagBerInfo(Record(2027, 1, 1, 300));
    ASSERT_EQ(Records().size(), 2u);
    EXPECT_EQ(Records()[1].ber, 300);
}

TEST_F(Diagnostics, AFullFileLosesItsOldestYear) {
    std::vector<std::uint8_t> bytes;
    // 1825 records are 5 * 365, at 28 bytes each 51100 bytes. They all carry one date, so ber
    // serves as the record's index.
    for (WORD i = 0; i < 1825; ++i) {
        const DIAG_BER_INFO r = Record(2020, 1, 1, i);
        const auto* p = reinterpret_cast<const std::uint8_t*>(&r);
        bytes.insert(bytes.end(), p, p + sizeof r);
    }
    ASSERT_EQ(bytes.size(), 51100u);
    WriteDevice(diag.FileOf(0x7A).GetString(), bytes);
    ASSERT_TRUE(diag.AddFileDiagBerInfo(Record(2026, 1, 1, 9999)));
    const auto recs = Records();
    // 365 records of 28 bytes, 10220 in all, go from the front: 51100 - 10220 = 40880, plus the
    // new one. The cut goes by count, since by date all the old records would look alike.
    ASSERT_EQ(recs.size() * 28, 40880u + 28u);
    EXPECT_EQ(recs.front().ber, 365);  // what was the 366th record
    EXPECT_EQ(recs.back().ber, 9999);
}

TEST_F(Diagnostics, WholeRecordsOnlyAndKeys) {
    // One whole record followed by 10 stray bytes; the last record must be found at offset 0, not
    // counted back from the end of the file.
    std::vector<std::uint8_t> bytes(28 + 10, 0);
    const DIAG_BER_INFO r = Record(2026, 5, 5, 77);
    std::memcpy(bytes.data(), &r, 28);
    WriteDevice(diag.FileOf(0x7A).GetString(), bytes);
    DIAG_BER_INFO last{};
    ASSERT_TRUE(diag.ReadFileLastDiagBerInfo(0x7A, &last));
    EXPECT_EQ(last.ber, 77);
    EXPECT_EQ(CDiagnosticInfo::GetKeyByFreq(175280), 0x7A);
    EXPECT_EQ(CDiagnosticInfo::GetKeyByFreq(214736), 0x13C);
    // A frequency without a key gives 0.
    EXPECT_EQ(CDiagnosticInfo::GetKeyByFreq(12345), 0);
    EXPECT_EQ(CDiagnosticInfo::CompareDate(Record(2026, 1, 2, 0), Record(2026, 1, 1, 0)), 1);
    // The year outweighs month and day: 31 December 2025 still comes before 1 January 2026.
    EXPECT_EQ(CDiagnosticInfo::CompareDate(Record(2025, 12, 31, 0), Record(2026, 1, 1, 0)), -1);
    // Eleven values go into a list that keeps ten, so the first, 10, drops out. The average of 20
    // to 110 is 65; with 10 kept in place of 110 it would be 55.
    for (WORD b : {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110}) diag.AddListBerData(b);
    EXPECT_EQ(diag.GetListTotalCount(), 10);
    EXPECT_EQ(diag.GetListBerAvgData(), (20 + 110) / 2);
}

TEST(TelvistoConfig, DefaultsOnACleanRegistryAndTheVolumeTable) {
    // With the key gone, LoadConfig has to write the defaults itself; they are then read from the
    // registry, not from the object.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Telvisto");
    CTelvistoConfig c;
    c.LoadConfig();
    CRegistryKey k;
    ASSERT_TRUE(k.Open(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Telvisto"));
    const struct { const char16_t* name; DWORD value; } rows[] = {
        {u"AutoClose", 0}, {u"SoundOnly", 0}, {u"Mode", 1}, {u"PipX", 0}, {u"PipY", 0},
        {u"Volume", 16}, {u"UseAutoScan", 1}, {u"ScanRegion", 0}, {u"AdvUse", 1}};
    // 0xDEAD comes back for a missing value, so a default of 0 that was never written can't pass
    // as 0.
    for (const auto& r : rows) EXPECT_EQ(k.QueryDWORD(r.name, 0xDEAD), r.value);
    CRegistryKey dmb;
    ASSERT_TRUE(dmb.Open(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Telvisto\\DMBChnlInfo"));
    EXPECT_EQ(dmb.QueryDWORD(u"Freq", 0xDEAD), 0u);
    // A stored Mode of 0 does not survive loading: m_dwMode comes out as 1.
    k.SetDWORD(u"Mode", 0);
    c.LoadConfig();
    EXPECT_EQ(c.m_dwMode, 1u);
    EXPECT_EQ(VolumeTableValue(0), -10000);
    EXPECT_EQ(VolumeTableValue(20), 0);
    EXPECT_EQ(VolumeTableValue(16), -248);
    EXPECT_EQ(VolumeTableValue(99), 0);    // clamped
    EXPECT_EQ(VolumeTableValue(-3), -10000);
}

TEST(TelvistoConfig, DecoderPathsFromConfigDat) {
    CRegistryKey card;
    ASSERT_TRUE(card.Create(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\SDMemory"));
    CRegistryKey t;
    ASSERT_TRUE(t.Create(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\Trafficor"));
    // Set to 0 beforehand to show that copying the paths leaves it alone.
    t.SetDWORD(u"UsingSdiOps", 0);
    TRAFFICOR_CONFIG cfg{};
    std::strcpy(cfg.sdiOpsPath, "\\SDMMC\\VxTP\\Ops");
    std::strcpy(cfg.sdiOpsBackupPath, "\\ResidentFlash\\OpsBackup");
    CreateDirectoryW(u"\\ResidentFlash", nullptr);
    CreateDirectoryW(u"\\ResidentFlash\\Telvisto", nullptr);
    // The file is the raw image of the structure, with narrow strings; the registry values are
    // read back as wide text.
    const auto* p = reinterpret_cast<const std::uint8_t*>(&cfg);
    WriteDevice(u"\\ResidentFlash\\Telvisto\\Config.dat", std::vector<std::uint8_t>(p, p + sizeof cfg));
    CTelvistoConfig::WriteConfig_Trafficor();
    WCHAR text[300] = {};
    DWORD type = 0, size = sizeof text;
    ASSERT_EQ(RegQueryValueExW(t.Handle(), u"SdiOpsPath", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(text), u"\\SDMMC\\VxTP\\Ops");
    EXPECT_EQ(t.QueryDWORD(u"UsingSdiOps", 0xDEAD), 0u);  // an existing value stays
    // A short Config.dat changes nothing.
    WriteDevice(u"\\ResidentFlash\\Telvisto\\Config.dat", std::vector<std::uint8_t>(10, 'x'));
    CTelvistoConfig::WriteConfig_Trafficor();
    // The first query replaced size with the length of the stored text, so it is set back to the
    // full buffer.
    size = sizeof text;
    RegQueryValueExW(t.Handle(), u"SdiOpsPath", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    EXPECT_EQ(std::u16string(text), u"\\SDMMC\\VxTP\\Ops");
}

}  // namespace

// Record files: byte layout, round trips, damaged and locked files, cross-process reads.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/handles.h"
#include "platform/registry/registry.h"
#include "tests/support/child.h"
#include "vehiclelog/data/stores.h"
#include "vehiclelog/data/tests/fixture.h"

using namespace vlogtest;

namespace {

RDataItem MakeR(std::uint32_t date, int code, std::uint32_t odo, const char16_t* name) {
    RDataItem r = vlog::EmptyRDataItem();
    r.date = date;
    r.cost = 30000;
    r.code = code;
    r.odometer = odo;
    r.nextDue = odo + 5000;
    std::u16string n = name;
    n.copy(r.name, n.size());
    return r;
}

FDataItem MakeF(std::uint32_t date, std::int32_t amount, std::uint32_t odo, float litres) {
    FDataItem f = vlog::EmptyFDataItem();
    f.date = date;
    f.amount = amount;
    f.odometer = odo;
    f.unitPrice = 1600;
    f.litres = litres;
    return f;
}

MDataItem MakeM(std::uint32_t date, std::int32_t amount, const char16_t* cat) {
    MDataItem m = vlog::EmptyMDataItem();
    m.date = date;
    m.amount = amount;
    std::u16string c = cat;
    c.copy(m.category, c.size());
    return m;
}

using RecordFiles = CardFolder;

TEST_F(RecordFiles, ListsRoundTripByteForByte) {
    CRDataList r;
    r.Add(MakeR(20240105, 0, 10000, u"엔진오일"), 1);
    r.Add(MakeR(20240301, 3, 80000, u"벨트"), 1);
    ASSERT_EQ(r.Save(), 1);
    CFDataList f;
    f.Add(MakeF(20240110, 50000, 12000, 31.5f), 1);
    ASSERT_EQ(f.Save(), 1);
    CMDataList m;
    m.Add(MakeM(20240111, 2500, u"통행료"), 1);
    ASSERT_EQ(m.Save(), 1);
    CCDataList c;
    c.Load();
    c.Add(CDataItem{20, 7000});
    c.Update(CDataItem{2, 20000});
    ASSERT_EQ(c.Save(), 1);

    EXPECT_EQ(ReadHost("OdolinePlusData/R.DAT").size(), 2 * 268u);
    EXPECT_EQ(ReadHost("OdolinePlusData/F.DAT").size(), 28u);
    EXPECT_EQ(ReadHost("OdolinePlusData/M.DAT").size(), 96u);
    EXPECT_EQ(ReadHost("OdolinePlusData/C.DAT").size(), 7 * 8u);

    CRDataList r2;
    ASSERT_EQ(r2.Load(), 1);
    ASSERT_EQ(r2.Count(), 2);
    EXPECT_EQ(std::memcmp(r2.Items().data(), r.Items().data(), 2 * sizeof(RDataItem)), 0);
    EXPECT_EQ(r2.NextId(), 3u);
    CFDataList f2;
    ASSERT_EQ(f2.Load(), 1);
    EXPECT_EQ(f2.GetNewest(0).litres, 31.5f);
    CMDataList m2;
    ASSERT_EQ(m2.Load(), 1);
    EXPECT_EQ(std::u16string(m2.GetNewest(0).category), u"통행료");
    CCDataList c2;
    ASSERT_EQ(c2.Load(), 1);
    EXPECT_EQ(c2.FindByCode(20).interval, 7000);
    EXPECT_EQ(c2.FindByCode(2).interval, 20000);
    EXPECT_EQ(c2.IsSet(3), 0);
}

TEST_F(RecordFiles, FieldOffsetsOnDisk) {
    CRDataList r;
    RDataItem rec = MakeR(20240105, 7, 1234, u"A");
    r.Add(rec, 1);
    ASSERT_EQ(r.Save(), 1);
    auto bytes = ReadHost("OdolinePlusData/R.DAT");
    auto u32 = [&](std::size_t off) {
        std::uint32_t v;
        std::memcpy(&v, bytes.data() + off, 4);
        return v;
    };
    EXPECT_EQ(u32(0), 1u);
    EXPECT_EQ(u32(8), 20240105u);
    EXPECT_EQ(u32(16), 1234u);
    EXPECT_EQ(u32(20), 6234u);
    EXPECT_EQ(u32(24), 7u);
    EXPECT_EQ(bytes[28], 'A');
    EXPECT_EQ(bytes[29], 0);
}

TEST_F(RecordFiles, IdsAndEmptyFiles) {
    CFDataList missing;
    EXPECT_EQ(missing.Load(), 0);
    EXPECT_EQ(missing.NextId(), 1u);
    WriteHost("OdolinePlusData/F.DAT", "", 0);
    CFDataList empty;
    EXPECT_EQ(empty.Load(), 1);
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_EQ(empty.NextId(), 2u);
}

TEST_F(RecordFiles, FixedItemsOnlyWhenNothingLoaded) {
    CCDataList none;
    EXPECT_EQ(none.Load(), 0);
    ASSERT_EQ(none.Count(), 6);
    for (int c = 0; c <= 5; ++c) EXPECT_EQ(none.Items()[c].interval, -1);
    CDataItem custom[2] = {{20, 100}, {21, 200}};
    WriteHost("OdolinePlusData/C.DAT", custom, sizeof(custom));
    CCDataList only;
    EXPECT_EQ(only.Load(), 1);
    EXPECT_EQ(only.Count(), 2);
    EXPECT_EQ(only.IsSet(0), 0);
}

TEST_F(RecordFiles, TrailingPartialRecordIgnoredAndTextsTerminated) {
    std::vector<std::uint8_t> bytes(300, 0x41);  // one 268-byte record of garbage, 32 bytes more
    WriteHost("OdolinePlusData/R.DAT", bytes.data(), bytes.size());
    CRDataList r;
    ASSERT_EQ(r.Load(), 1);
    ASSERT_EQ(r.Count(), 1);
    RDataItem rec = r.GetNewest(0);
    EXPECT_EQ(rec.name[19], 0);
    EXPECT_EQ(rec.memo[99], 0);
    EXPECT_EQ(std::u16string(rec.name).size(), 19u);
}

TEST_F(RecordFiles, RemovingTheLastRecordDeletesTheFile) {
    CMDataList m;
    m.Add(MakeM(20240101, 100, u"x"), 1);
    ASSERT_EQ(m.Save(), 1);
    ASSERT_TRUE(HostExists("OdolinePlusData/M.DAT"));
    EXPECT_EQ(m.Remove(1), 1);
    EXPECT_EQ(m.Save(), 0);
    EXPECT_FALSE(HostExists("OdolinePlusData/M.DAT"));
}

TEST_F(RecordFiles, ShortSingleRecordFilesAreRefused) {
    struct Case {
        const char* rel;
        std::size_t size;
    } cases[] = {{"OdolinePlusData/I.DAT", 50}, {"ResidentFlash/VxRestore/OdolinePlusData/MILE.DAT", 2}};
    for (auto& c : cases) {
        std::vector<std::uint8_t> b(c.size, 7);
        WriteHost(c.rel, b.data(), b.size());
    }
    CIData i;
    EXPECT_EQ(i.Load(), 0);
    EXPECT_EQ(i.Item().fuelType, -1);
    CMileData mile;
    EXPECT_EQ(mile.Load(), 0);
    EXPECT_EQ(mile.Mileage(), 0xFFFFFFFFu);
    std::uint32_t km = 5;
    EXPECT_EQ(vlog::ReadMileage(&km), vlog::ReadResult::Unreadable);
}

TEST_F(RecordFiles, SingleRecordFilesRoundTrip) {
    CIData i;
    i.Item().yearMonth = 202305;
    std::u16string name = u"내 차";
    name.copy(i.Item().name, name.size());
    ASSERT_EQ(i.Save(), 1);
    EXPECT_EQ(ReadHost("OdolinePlusData/I.DAT").size(), 92u);
    CIData back;
    ASSERT_EQ(back.Load(), 1);
    EXPECT_EQ(back.Item().yearMonth, 202305);
    EXPECT_EQ(std::u16string(back.Item().name), name);

    std::filesystem::remove_all(Host("ResidentFlash/VxRestore/OdolinePlusData"));
    CMileData mile;
    std::uint32_t km = 0;
    EXPECT_EQ(vlog::ReadMileage(&km), vlog::ReadResult::Missing);
    ASSERT_EQ(mile.Save(12345), 1);  // creates the flash folder
    EXPECT_EQ(ReadHost("ResidentFlash/VxRestore/OdolinePlusData/MILE.DAT").size(), 4u);
    CMileData again;
    ASSERT_EQ(again.Load(), 1);
    EXPECT_EQ(again.Mileage(), 12345u);
}

TEST_F(RecordFiles, LockedFileIsNeitherReadAsEmptyNorOverwritten) {
    CRDataList r;
    r.Add(MakeR(20240105, 0, 10000, u"a"), 1);
    r.Add(MakeR(20240106, 1, 10000, u"b"), 1);
    ASSERT_EQ(r.Save(), 1);
    HANDLE h = CreateFileW(u"\\OdolinePlusData\\R.DAT", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CRDataList locked;
    EXPECT_EQ(locked.LoadEx(), vlog::ReadResult::Unreadable);
    EXPECT_EQ(locked.Count(), 0);
    // A save while another holder has the file open fails and keeps the old file.
    EXPECT_EQ(r.Save(), 0);
    CloseHandle(h);
    locked.Add(MakeR(20240107, 2, 1, u"c"), 1);
    EXPECT_EQ(locked.Save(), 0);  // the store never saw the file's records
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_EQ(ReadHost("OdolinePlusData/R.DAT").size(), 2 * 268u);
}

TEST_F(RecordFiles, CardFolderFromTheRegistry) {
    ASSERT_EQ(wce::reg::SetString(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\SDMemory", u"Folder", u"\\Card"), 0);
    std::filesystem::create_directories(Host("Card"));
    ASSERT_TRUE(vlog::LoadSdFolder());
    vlog::EnsureCardDataFolder();
    EXPECT_TRUE(std::filesystem::is_directory(Host("Card/OdolinePlusData")));
    EXPECT_EQ(vlog::CardFilePath(u"C.DAT"), u"\\Card\\OdolinePlusData\\C.DAT");
    // A name the 16-character buffer cannot hold is refused: no card file can be reached.
    wce::reg::SetString(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\SDMemory", u"Folder", u"\\ABCDEFGHIJKLMNOPQ");
    EXPECT_FALSE(vlog::LoadSdFolder());
    EXPECT_TRUE(vlog::CardFilePath(u"C.DAT").empty());
    CCDataList c;
    EXPECT_EQ(c.Load(), 0);
    wce::reg::SetString(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\SDMemory", u"Folder", u"");
    vlog::LoadSdFolder();
}

HU_CHILD(write_records) {
    vlog::LoadSdFolder();
    CFDataList f;
    f.Load();
    for (int k = 0; k < 5; ++k) f.Add(MakeF(20240101 + k, 1000 * (k + 1), 100 * k, 10.0f), 1);
    return f.Save() == 1 ? 0 : 1;
}

TEST_F(RecordFiles, WrittenByOneProcessReadByAnother) {
    auto child = hu::StartChild("write_records");
    ASSERT_EQ(child.Wait(), 0);
    CFDataList f;
    ASSERT_EQ(f.Load(), 1);
    ASSERT_EQ(f.Count(), 5);
    EXPECT_EQ(f.GetNewest(0).amount, 5000);
    EXPECT_EQ(f.NextId(), 6u);
}

HU_CHILD(append_mileage) {
    for (int k = 0; k < 50; ++k) {
        vlog::DataLock lock;
        std::uint32_t km = 0;
        if (vlog::ReadMileage(&km) == vlog::ReadResult::Unreadable) return 2;
        if (vlog::WriteMileage(km + 1) != ERROR_SUCCESS) return 1;
    }
    return 0;
}

TEST_F(RecordFiles, LockedReadModifyWriteLosesNoUpdate) {
    auto a = hu::StartChild("append_mileage");
    auto b = hu::StartChild("append_mileage");
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
    std::uint32_t km = 0;
    ASSERT_EQ(vlog::ReadMileage(&km), vlog::ReadResult::Ok);
    EXPECT_EQ(km, 100u);
}

}  // namespace

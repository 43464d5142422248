// Record files: byte layout, round trips, damaged and locked files, cross-process reads.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <set>

#include "platform/core/handles.h"
#include "platform/registry/registry.h"
#include "tests/support/child.h"
#include "vehiclelog/data/stores.h"
#include "vehiclelog/data/tests/fixture.h"

using namespace vlogtest;

namespace {

// Runs the record stores against real files in the test's device root and checks both the bytes on
// disk and what a second store reads back. MakeR, MakeF and MakeM build records with values in
// range; a test then saves them through a store, or spoils a field and writes raw bytes with
// WriteHost to play a file from elsewhere. CardFolder wipes the data folders before each test, so
// no record file is left from an earlier one. The last tests start child processes to check files
// and the data lock across processes.
RDataItem MakeR(std::uint32_t date, int code, std::uint32_t odo, const char16_t* name) {
    RDataItem r = vlog::EmptyRDataItem();
    r.date = date;
    r.cost = 30000;
    r.code = code;
    r.odometer = odo;
    r.nextDue = odo + 5000;
    std::u16string n = name;
    // copy adds no terminator, so the text relies on the zeros after it in the empty record and
    // must stay under the 20 units of name.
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

// Each size is the number of records times the record length: 2 x 268 for R.DAT, and 7 x 8 for
// C.DAT, because Load of the missing C.DAT brings the six fixed items and code 20 makes the
// seventh. Update only changes the interval of code 2, so it adds no bytes.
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

// Pins field positions by raw offset, so reordering RDataItem fails here even though a round trip
// through the same struct would still pass. The next due value is 1234 + 5000 = 6234.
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

// A missing file leaves the id counter at 1 and Load returns 0. A file of zero bytes counts as
// read, and the counter then stands at 2, so id 1 is passed over.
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

// A set drops duplicates, so its size equals Count() only when the ids are all different.
std::set<std::uint32_t> Ids(const CFDataList& f) {
    std::set<std::uint32_t> ids;
    for (const auto& r : f.Items()) ids.insert(r.id);
    return ids;
}

// A file from elsewhere may hold the top id (or the one below it): the ids above the largest one
// are then used up, and every new record of the run still gets an id of its own, never one that a
// record holds or that the run gave before (a record removed in the run included).
TEST_F(RecordFiles, NewIdsStayUniqueAfterTheTopId) {
    // The file holds ids 1, 3 and the largest. With 0xFFFFFFFF no higher id is left, so the gaps
    // are filled from below: 2, then 4, 5, 6, stepping over 3. With 0xFFFFFFFE one higher id is
    // still free and goes first.
    struct Case {
        std::uint32_t largest;
        std::vector<std::uint32_t> given;
    } cases[] = {
        {0xFFFFFFFFu, {2, 4, 5, 6}},
        {0xFFFFFFFEu, {0xFFFFFFFFu, 2, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.largest);
        FDataItem held[3] = {MakeF(20240101, 1000, 10, 1.0f), MakeF(20240102, 1000, 20, 1.0f),
                             MakeF(20240103, 1000, 30, 1.0f)};
        held[0].id = 1;
        held[1].id = 3;
        held[2].id = c.largest;
        WriteHost("OdolinePlusData/F.DAT", held, sizeof(held));
        CFDataList f;
        ASSERT_EQ(f.Load(), 1);
        std::vector<std::uint32_t> given;
        for (std::size_t k = 0; k < c.given.size(); ++k) {
            f.Add(MakeF(20240110, 2000, 40, 2.0f), 1);
            given.push_back(f.Items().back().id);
        }
        EXPECT_EQ(given, c.given);
        // The record of the second new id goes; its id is not given again.
        ASSERT_EQ(f.Remove(c.given[1]), 1);
        // In the first case 4 was removed while 2, 5 and 6 are held, so the next id is 7; in the
        // second 2 was removed and the next is 6. Searching the held ids alone would hand the
        // removed one out again.
        f.Add(MakeF(20240111, 2000, 50, 2.0f), 1);
        EXPECT_EQ(Ids(f).count(f.Items().back().id), 1u);
        EXPECT_NE(f.Items().back().id, c.given[1]);
        EXPECT_EQ(Ids(f).size(), static_cast<std::size_t>(f.Count()));
        f.Sort();
        ASSERT_EQ(f.Save(), 1);
        CFDataList back;
        ASSERT_EQ(back.Load(), 1);
        EXPECT_EQ(Ids(back).size(), static_cast<std::size_t>(back.Count()));
    }
}

// A record whose quantities cannot be real (a float beyond any tank, NaN, negative money, an
// odometer past 99,999,999 km) is not taken in: the pages never see it, the other records load, new
// ids keep clear of its id, and a save writes it back byte for byte after the others.
TEST_F(RecordFiles, OutOfRangeRecordsAreLeftOutAndWrittenBack) {
    // Starts from a valid record and changes one field, so that field alone can be why the record
    // is refused.
    auto badF = [](auto change) {
        FDataItem f = MakeF(20240105, 50000, 12000, 30.0f);
        f.id = 9;
        change(f);
        return f;
    };
    struct Case {
        const char* name;
        FDataItem bad;
    } cases[] = {
        {"litres 3.4e38", badF([](FDataItem& f) { f.litres = 3.4e38f; })},
        {"litres inf", badF([](FDataItem& f) { f.litres = std::numeric_limits<float>::infinity(); })},
        {"litres NaN", badF([](FDataItem& f) { f.litres = std::numeric_limits<float>::quiet_NaN(); })},
        {"litres negative", badF([](FDataItem& f) { f.litres = -1.0f; })},
        {"amount negative", badF([](FDataItem& f) { f.amount = -5; })},
        {"unit price INT_MIN", badF([](FDataItem& f) { f.unitPrice = INT_MIN; })},
        {"odometer 0xFFFFFFFF", badF([](FDataItem& f) { f.odometer = 0xFFFFFFFFu; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FDataItem file[3] = {MakeF(20240101, 40000, 11000, 25.0f), c.bad, MakeF(20240110, 45000, 13000, 28.0f)};
        file[0].id = 1;
        file[2].id = 2;
        WriteHost("OdolinePlusData/F.DAT", file, sizeof(file));
        CFDataList f;
        ASSERT_EQ(f.Load(), 1);
        ASSERT_EQ(f.Count(), 2);
        EXPECT_EQ(f.GetNewest(0).id, 2u);
        EXPECT_EQ(f.GetNewest(1).id, 1u);
        EXPECT_EQ(f.Skipped().size(), 1u);
        f.Add(MakeF(20240120, 30000, 14000, 18.0f), 1);
        // The largest id read is the 9 of the skipped record, so the next is 10; counting only the
        // loaded records would give 3 and could later run into 9.
        EXPECT_EQ(f.Items().back().id, 10u);
        f.Sort();
        ASSERT_EQ(f.Save(), 1);
        auto bytes = ReadHost("OdolinePlusData/F.DAT");
        ASSERT_EQ(bytes.size(), 4 * sizeof(FDataItem));
        // Two loaded records and the added one come first, so the skipped one is at index 3.
        EXPECT_EQ(std::memcmp(bytes.data() + 3 * sizeof(FDataItem), &c.bad, sizeof(FDataItem)), 0);
    }

    // The other record files alike; a store holding only such a record keeps its file.
    RDataItem r = MakeR(20240105, 0, 10000, u"a");
    r.id = 4;
    r.cost = -2;  // -1 is the mark of a cost not entered
    RDataItem r2 = MakeR(20240106, 1, 200000000, u"b");
    r2.id = 5;
    RDataItem rs[2] = {r, r2};
    WriteHost("OdolinePlusData/R.DAT", rs, sizeof(rs));
    CRDataList rl;
    ASSERT_EQ(rl.Load(), 1);
    EXPECT_EQ(rl.Count(), 0);
    EXPECT_EQ(rl.Skipped().size(), 2u);
    // The store is empty but holds two skipped records, so Save writes them and returns 1 instead
    // of deleting the file.
    EXPECT_EQ(rl.Save(), 1);
    EXPECT_EQ(ReadHost("OdolinePlusData/R.DAT").size(), 2 * sizeof(RDataItem));
    CRDataList plain;
    ASSERT_EQ(plain.LoadPlain(), 1);
    EXPECT_EQ(plain.Count(), 0);

    MDataItem m = MakeM(20240105, -2, u"x");
    m.id = 1;
    WriteHost("OdolinePlusData/M.DAT", &m, sizeof(m));
    CMDataList ml;
    ASSERT_EQ(ml.Load(), 1);
    EXPECT_EQ(ml.Count(), 0);

    CDataItem cs[2] = {{20, -7}, {21, 9000}};
    WriteHost("OdolinePlusData/C.DAT", cs, sizeof(cs));
    CCDataList cl;
    ASSERT_EQ(cl.Load(), 1);
    // Item 21 loaded, so the store is not empty and no fixed items are added; Save then writes 21
    // and the skipped 20.
    ASSERT_EQ(cl.Count(), 1);
    EXPECT_EQ(cl.Items()[0].code, 21);
    ASSERT_EQ(cl.Save(), 1);
    EXPECT_EQ(ReadHost("OdolinePlusData/C.DAT").size(), 2 * sizeof(CDataItem));
}

// I.DAT is one record: a rated efficiency that cannot be real is taken as not set, the rest kept.
TEST_F(RecordFiles, OutOfRangeEfficiencyIsTakenAsNotSet) {
    // 1000 is refused while 999.5 below is kept, so the upper limit lies between them. The
    // expected -1 is the mark for not set.
    for (float bad : {3.4e38f, std::numeric_limits<float>::quiet_NaN(), -2.0f, 1000.0f}) {
        SCOPED_TRACE(bad);
        IDataItem i = vlog::NewIDataItem();
        i.efficiency = bad;
        i.fuelType = 1;
        std::u16string name = u"내 차";
        name.copy(i.name, name.size());
        WriteHost("OdolinePlusData/I.DAT", &i, sizeof(i));
        CIData d;
        ASSERT_EQ(d.Load(), 1);
        EXPECT_EQ(d.Item().efficiency, -1.0f);
        EXPECT_EQ(d.Item().fuelType, 1);
        EXPECT_EQ(std::u16string(d.Item().name), name);
    }
    IDataItem ok = vlog::NewIDataItem();
    ok.efficiency = 999.5f;
    WriteHost("OdolinePlusData/I.DAT", &ok, sizeof(ok));
    CIData d;
    ASSERT_EQ(d.Load(), 1);
    EXPECT_EQ(d.Item().efficiency, 999.5f);
}

// Load returns 0 for the missing file yet fills in the fixed items, each with interval -1. When
// the file has even one usable item nothing is added, so code 0 is absent and IsSet gives 0 for
// it.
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
    std::vector<std::uint8_t> bytes(300, 0x41);  // one 268-byte record of garbage texts, 32 bytes more
    std::fill(bytes.begin(), bytes.begin() + 28, 0);  // its numbers 0: in range
    WriteHost("OdolinePlusData/R.DAT", bytes.data(), bytes.size());
    CRDataList r;
    ASSERT_EQ(r.Load(), 1);
    ASSERT_EQ(r.Count(), 1);
    RDataItem rec = r.GetNewest(0);
    // In the file, name is full of 0x4141 units with no end mark; loading puts a zero in the last
    // of its 20 units, which leaves 19 characters. Without it, building the string below would
    // read past the array.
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
    // Save gives 0 both for an empty store and for a failed write, so only the missing file shows
    // that the deletion worked.
    EXPECT_EQ(m.Save(), 0);
    EXPECT_FALSE(HostExists("OdolinePlusData/M.DAT"));
}

// A full I.DAT has 92 bytes and a full MILE.DAT 4. After a refused load the objects must still
// hold their starting values, -1 and 0xFFFFFFFF, not part of the 7s.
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
    // Share mode 0 keeps other opens of the file out until CloseHandle, so the load and the save
    // below both meet a file that exists but cannot be opened.
    HANDLE h = CreateFileW(u"\\OdolinePlusData\\R.DAT", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CRDataList locked;
    EXPECT_EQ(locked.LoadEx(), vlog::ReadResult::Unreadable);
    EXPECT_EQ(locked.Count(), 0);
    // A save while another holder has the file open fails and keeps the old file.
    EXPECT_EQ(r.Save(), 0);
    CloseHandle(h);
    // The handle is closed and the store holds a record, so neither the lock nor the empty-store
    // case explains the refusal: it comes from the failed load, which the store remembers.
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
    // SetUp clears folders but not the registry, so the name is reset here and loaded again;
    // otherwise later tests in this process would inherit the refused name.
    wce::reg::SetString(HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\SDMemory", u"Folder", u"");
    vlog::LoadSdFolder();
}

// The child has its own memory, so it must load the folder name itself; the call in the parent's
// SetUp does not reach it. Its return value is what Wait gives the parent.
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
        // The lock is held from the read to the write and released at the end of each pass, so two
        // children can take turns. Without it both could read 7 and both write 8, losing one
        // count; with it 2 x 50 passes end at 100.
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

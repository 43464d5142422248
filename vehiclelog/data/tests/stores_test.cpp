// Store operations: item lists, ids and order, finds, copies, sums, fuel efficiency, settings.
#include <gtest/gtest.h>

#include "vehiclelog/data/settings.h"
#include "vehiclelog/data/stores.h"
#include "vehiclelog/data/tests/fixture.h"
#include "vehiclelog/data/vlog_registry.h"

namespace {

// Works the stores through their finds, copies, sums and efficiency figures, mostly on records
// built in memory by F and R, and then checks the settings and the registry wrapper beneath them.
// With assignId 0 the ids given to F are kept; R passes 0 where Add is to assign them. The fuel
// tests add records oldest first because GetNewest counts back from the end of the list. Apart
// from the C.DAT test these work without a file of their own.
FDataItem F(std::uint32_t id, std::uint32_t date, std::int32_t amount, std::uint32_t odo, float litres) {
    FDataItem f = vlog::EmptyFDataItem();
    f.id = id;
    f.date = date;
    f.amount = amount;
    f.odometer = odo;
    f.litres = litres;
    return f;
}

RDataItem R(std::uint32_t id, std::uint32_t date, int code, std::uint32_t odo) {
    RDataItem r = vlog::EmptyRDataItem();
    r.id = id;
    r.date = date;
    r.code = code;
    r.odometer = odo;
    r.nextDue = odo + 1000;
    r.cost = 10;
    return r;
}

// 99 gives 0, which is a different answer from the -1 of codes without an interval, such as 13 and
// 18.
TEST(DefaultInterval, Table) {
    struct { int code, km; } cases[] = {{0, 5000}, {1, 40000}, {11, 40000}, {5, 20000}, {14, 80000},
                                         {9, 30000}, {13, -1}, {15, 50000}, {16, 10000}, {17, 60000},
                                         {99, 0}, {18, -1}, {-1, -1}};
    for (auto& c : cases) EXPECT_EQ(GetDefaultInterval(c.code), c.km) << c.code;
}

TEST(CList, FixedAndCustomItems) {
    CCDataList c;
    c.Load();  // no card data: the six fixed items
    EXPECT_EQ(c.Add(CDataItem{3, 80000}), 1);
    EXPECT_EQ(c.IsSet(3), 1);
    EXPECT_EQ(c.Add(CDataItem{20, 1}), 1);
    // Removing a fixed item only clears its interval: the count stays at 6 + 1 = 7, though
    // FindByCode then answers with code -1 as if it were absent. Custom item 20 really goes, so a
    // second Remove gives 0.
    EXPECT_EQ(c.Remove(3), 1);
    EXPECT_EQ(c.IsSet(3), 0);
    EXPECT_EQ(c.FindByCode(3).code, -1);
    EXPECT_EQ(c.Count(), 7);
    EXPECT_EQ(c.Remove(20), 1);
    EXPECT_EQ(c.Count(), 6);
    EXPECT_EQ(c.Remove(20), 0);
    EXPECT_EQ(c.Update(CDataItem{40, 1}), 0);
}

TEST(CList, AddOfAbsentFixedCodeChangesNothing) {
    // The bytes are code 20 and interval 100, low byte first; the length is passed because the
    // literal contains zeros. The file is deleted at the end because these tests do not use
    // CardFolder, and the one above expects no card data.
    vlogtest::WriteHost("OdolinePlusData/C.DAT", "\x14\0\0\0\x64\0\0\0", 8);  // only item 20
    vlog::LoadSdFolder();
    CCDataList c;
    ASSERT_EQ(c.Load(), 1);
    EXPECT_EQ(c.Add(CDataItem{2, 100}), 0);
    EXPECT_EQ(c.Count(), 1);
    std::filesystem::remove(vlogtest::Host("OdolinePlusData/C.DAT"));
}

TEST(RecordList, IdsOrderAndFinds) {
    CRDataList r;
    r.Add(R(0, 20240301, 1, 300), 1);  // id 1
    r.Add(R(0, 20240101, 1, 100), 1);  // id 2
    r.Add(R(0, 20240201, 2, 200), 1);  // id 3
    r.Add(R(0, 20240101, 2, 150), 1);  // id 4
    r.Sort();
    std::vector<std::uint32_t> ids;
    for (auto& x : r.Items()) ids.push_back(x.id);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{2, 4, 3, 1}));
    // IndexOf counts from the newest end, opposite to Items(), and gives Count() for an id not
    // found, so 4 is no valid position for GetNewest.
    EXPECT_EQ(r.IndexOf(1), 0);
    EXPECT_EQ(r.IndexOf(2), 3);
    EXPECT_EQ(r.IndexOf(99), 4);
    EXPECT_EQ(r.GetNewest(1).id, 3u);
    EXPECT_EQ(r.FindByCode(1).id, 1u);
    EXPECT_EQ(r.FindByCode(7).code, -1);
    EXPECT_EQ(r.FindByCode(7).cost, -1);
    // Id 1 has code 1, and the next older record of that code is id 2 at 100; id 3 lies between
    // them but has another code.
    EXPECT_EQ(r.PrevOdometer(1), 100);
    EXPECT_EQ(r.PrevOdometer(2), -1);  // oldest of its item
    EXPECT_EQ(r.PrevOdometer(77), -1);
    EXPECT_EQ(r.SumAmount(), 40);
    RDataItem upd = r.GetById(3);
    upd.cost = 99;
    EXPECT_EQ(r.Update(upd), 1);
    EXPECT_EQ(r.GetById(3).cost, 99);
    EXPECT_EQ(r.GetById(42).code, -1);
    CRDataList month;
    EXPECT_EQ(r.CopyMonth(2024, 1, month), 2);
    EXPECT_EQ(month.Items()[0].id, 4u);  // newest first
    EXPECT_EQ(r.Remove(3), 1);
    EXPECT_EQ(r.Remove(3), 0);
}

TEST(RecordList, CopyDayStopsAtOlderDates) {
    CFDataList f;
    f.Add(F(1, 20240101, 1, 0, 1), 0);
    f.Add(F(2, 20240105, 2, 0, 1), 0);
    f.Add(F(3, 20240105, 3, 0, 1), 0);
    f.Add(F(4, 20240109, 4, 0, 1), 0);
    CFDataList day;
    EXPECT_EQ(f.CopyDay(20240105, day), 2);
    EXPECT_EQ(day.Items()[0].id, 3u);
    EXPECT_EQ(f.CopyDay(20231231, day), 0);
    EXPECT_EQ(f.GetById(9).id, 0u);
    CMDataList m;
    EXPECT_EQ(m.GetById(1).amount, -1);
}

// Litres are used on the way to the next refuelling, so the last one of a stretch adds distance
// but no litres: the 25 L of 28 February count for March only.
TEST(FuelStats, MonthSumAndEfficiency) {
    CFDataList f;
    f.Add(F(1, 20240120, 50000, 1000, 40.0f), 0);  // January
    f.Add(F(2, 20240203, 60000, 1500, 30.0f), 0);  // February, three refuellings
    f.Add(F(3, 20240215, 40000, 1800, 20.0f), 0);
    f.Add(F(4, 20240228, 30000, 2100, 25.0f), 0);
    f.Add(F(5, 20240310, 45000, 2600, 30.0f), 0);  // March, one refuelling
    std::int32_t days[31];
    // Day d is at index d - 1, and the -1 filled in here shows which days MonthSum left untouched.
    std::fill(std::begin(days), std::end(days), -1);
    EXPECT_EQ(f.MonthSum(2024, 2, days), 130000);
    EXPECT_EQ(days[2], 60000);
    EXPECT_EQ(days[14], 40000);
    EXPECT_EQ(days[0], -1);
    // February: (2100 - 1500) / (30 + 20).
    EXPECT_FLOAT_EQ(f.MonthEfficiency(2024, 2), 600.0f / 50.0f);
    // March has one refuelling: from February's last (2100, 25 L) to March's first (2600).
    EXPECT_FLOAT_EQ(f.MonthEfficiency(2024, 3), 500.0f / 25.0f);
    // April has none: the newest two refuellings before it.
    EXPECT_FLOAT_EQ(f.EfficiencyAround(2024, 4), 500.0f / 25.0f);
    // January has no earlier refuelling.
    EXPECT_FLOAT_EQ(f.MonthEfficiency(2024, 1), 0.0f);
}

TEST(FuelStats, ZeroLitresNeverDivides) {
    CFDataList f;
    f.Add(F(1, 20240101, 1, 100, 0.0f), 0);
    f.Add(F(2, 20240201, 1, 200, 5.0f), 0);
    EXPECT_FLOAT_EQ(f.EfficiencyAround(2024, 2), 0.0f);
}

TEST(ExpenseStats, MonthDaySumsSplitsTollsIgnoringCase) {
    CMDataList m;
    MDataItem a = vlog::EmptyMDataItem();
    a.date = 20240305;
    a.amount = 1000;
    std::u16string(u"TOLL").copy(a.category, 4);
    m.Add(a, 1);
    MDataItem b = a;
    b.amount = 300;
    b.date = 20240306;
    // Wash is as long as TOLL, so it covers the copied category with nothing left over.
    std::u16string(u"Wash").copy(b.category, 4);
    m.Add(b, 1);
    std::int32_t first[31], other[31];
    std::fill(std::begin(first), std::end(first), -1);
    std::fill(std::begin(other), std::end(other), -1);
    EXPECT_EQ(m.MonthDaySums(2024, 3, first, other, u"toll"), 1300);
    EXPECT_EQ(first[4], 1000);
    EXPECT_EQ(other[5], 300);
    EXPECT_EQ(other[4], -1);
}

class Settings : public ::testing::Test {};

TEST_F(Settings, MissingKeyWritesDefaultsAndMissingValuesReadZero) {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kOdolineSettingsKey);
    CSettingData s;
    EXPECT_EQ(s.Load(), 1);
    CRegistry reg;
    ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, kOdolineSettingsKey));
    EXPECT_EQ(reg.QueryDWORD(u"AUTO_INPUT"), 1u);
    reg.Close();

    // The key now exists but has no values, so Load no longer takes the path that writes the
    // defaults.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kOdolineSettingsKey);
    ASSERT_TRUE(reg.Create(HKEY_LOCAL_MACHINE, kOdolineSettingsKey));
    EXPECT_EQ(reg.SetDWORD(u"DETECT_STATION", 1), 4);
    CSettingData t;
    t.Load();
    EXPECT_EQ(t.detectStation, 1);
    EXPECT_EQ(t.autoInput, 0);  // missing value: 0, not the default

    t.hidePopup = 1;
    t.showAlarm = 1;
    t.Save(0);  // HIDE_POPUP only
    EXPECT_EQ(reg.QueryDWORD(u"HIDE_POPUP"), 1u);
    EXPECT_EQ(reg.QueryDWORD(u"SHOW_ALARM"), 0u);
    t.Save(1);
    EXPECT_EQ(reg.QueryDWORD(u"SHOW_ALARM"), 1u);
}

TEST(Registry, TypedQueries) {
    CRegistry reg;
    ASSERT_TRUE(reg.Create(HKEY_LOCAL_MACHINE, u"Software\\Test\\Vlog"));
    const char16_t text[] = u"abc";
    ASSERT_TRUE(reg.SetValue(u"S", reinterpret_cast<const BYTE*>(text), sizeof(text), REG_SZ));
    reg.SetDWORD(u"D", 9);
    EXPECT_EQ(reg.QueryDWORD(u"S"), 0u);
    char16_t buf[8];
    EXPECT_EQ(reg.QueryString(u"D", buf, 8), 0);
    // The result is a size in bytes: three characters and the terminator, two bytes each.
    EXPECT_EQ(reg.QueryString(u"S", buf, 8), 8);
    EXPECT_EQ(std::u16string(buf), u"abc");
    char16_t small[2];
    EXPECT_EQ(reg.QueryString(u"S", small, 2), 0);  // does not fit: nothing read
}

}  // namespace

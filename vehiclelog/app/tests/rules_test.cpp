// The vehicle log's rules without windows: number reading, litres, gauges, the clock's cells, the
// slide's offsets, command lines, device notices, key tables and the list arithmetic.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vehiclelog/app/CTypePopup.h"
#include "vehiclelog/app/CalendarPage.h"
#include "vehiclelog/app/CommandLine.h"
#include "vehiclelog/app/DashboardPage.h"
#include "vehiclelog/app/DatePopup.h"
#include "vehiclelog/app/DeviceChange.h"
#include "vehiclelog/app/FuelEditPage.h"
#include "vehiclelog/app/FuelInputPage.h"
#include "vehiclelog/app/ItemStatusPage.h"
#include "vehiclelog/app/MTypePopup.h"
#include "vehiclelog/app/MainWnd.h"
#include "vehiclelog/app/NumberBox.h"
#include "vehiclelog/app/OilPopup.h"
#include "vehiclelog/app/RecordListPage.h"
#include "vehiclelog/app/Slide.h"
#include "vehiclelog/app/SpareCycleListPage.h"
#include "vehiclelog/app/SpareListPage.h"
#include "vehiclelog/app/Resources.h"

namespace {

// Runs the log's plain functions and static page methods on worked values, with no window created.
// Table tests loop over a local array of cases, and several stream the inputs into the failure
// text to show which row broke. Notice builds the raw bytes that DeviceNotice feeds to
// ReadDeviceChangePort. The item list test shares the global g_CDataList, so it clears it before
// filling and again at the end; the other tests keep their state in local variables.
TEST(ParseDecimal, Table) {
    // Text with a letter or a minus sign counts as 0 as a whole, with no partial value: "1a" is 0,
    // not 1. In "1.2.3" the first dot does not fix the decimal place, so the result is 12.3.
    struct Case {
        const char16_t* text;
        double want;
    } cases[] = {
        {u"12.5", 12.5}, {u"123", 123.0}, {u"", 0.0},        {u"1a", 0.0},     {u"0.125", 0.125},
        {u"12.3456", 12.3456}, {u"1.2.3", 12.3},   {u"-1", 0.0}, {u".5", 0.5}, {u"1500", 1500.0},
    };
    for (auto& c : cases) EXPECT_NEAR(ParseDecimal(c.text), c.want, 1e-9) << std::string(c.text, c.text + 0);
}

TEST(Separators, FourToTwelveDigitsGetCommas) {
    // The 3-digit and 13-digit rows lie just outside the range and must come back unchanged.
    // Inside it, groups are counted from the right, so 1234567 splits as 1, 234, 567.
    struct Case {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {{u"123", u"123"},         {u"1234", u"1,234"},           {u"1234567", u"1,234,567"},
                 {u"123456789012", u"123,456,789,012"}, {u"1234567890123", u"1234567890123"}};
    for (auto& c : cases) EXPECT_EQ(GroupThousands(c.in), std::u16string(c.out));
}

TEST(Litres, RoundedToOneDecimalHalvesUp) {
    // 50000 / 1980 is 25.25..., which rounds to 25.3, and 75 / 1000 is 0.075, which rounds to 0.1.
    // A zero price must give 0 instead of a division, and a negative amount gives 0 as well.
    struct Case {
        int amount, price;
        float want;
    } cases[] = {{50000, 1980, 25.3f}, {10000, 3000, 3.3f}, {10000, 0, 0.0f}, {0, 1500, 0.0f},
                 {-1, 1500, 0.0f},     {1850, 1850, 1.0f},  {75, 1000, 0.1f}};
    for (auto& c : cases) EXPECT_NEAR(ComputeLitres(c.amount, c.price), c.want, 1e-4) << c.amount << "/" << c.price;
}

TEST(Gauges, ItemStatusPercentAndStep) {
    // The percentage is the distance left over the interval: (15000 - 12000) / 5000 is 60 %, and
    // one step stands for 5 %, hence 12. 15000 / 5000 would be 300 % and is capped at 100. The due
    // value is unsigned, so the overdue row also shows that 15000 - 16000 does not wrap to a huge
    // distance. An interval of zero or less gives 0.
    struct Case {
        std::uint32_t due;
        std::int32_t mileage, interval;
        int percent, step;
    } cases[] = {
        {15000, 12000, 5000, 60, 12}, {15000, 16000, 5000, 0, 0}, {15000, 0, 5000, 100, 20},
        {15000, -1, 5000, 100, 20},   {15000, 12000, 0, 0, 0},    {15000, 12000, -1, 0, 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(CItemStatusPage::Percent(c.due, c.mileage, c.interval), c.percent) << c.due << " " << c.mileage;
        // The step is computed from the expected percentage, not from the result above, so an
        // error in Percent does not also show up here.
        EXPECT_EQ(CItemStatusPage::GaugeStep(c.percent), c.step);
    }
}

TEST(Gauges, ConsumableWidthAndColour) {
    // The width is the percentage of 344 pixels with the fraction dropped: 1600 of 10000 left is
    // 16 %, and 55.04 becomes 55. The colour follows the percentage: 5 gives 0, 10 gives 1 and 16
    // gives 2. A mileage of -1 shows a full bar, an overdue item an empty one.
    struct Case {
        std::int32_t v;
        std::uint32_t due;
        std::int32_t m;
        unsigned percent;
        int width, colour;
    } cases[] = {
        {10000, 10000, 9000, 10, 34, 1},  {10000, 10000, 11000, 0, 0, 0}, {10000, 10000, -1, 100, 344, 2},
        {10000, 30000, 0, 100, 344, 2},   {10000, 10000, 9500, 5, 17, 0}, {10000, 10000, 8400, 16, 55, 2},
    };
    for (auto& c : cases) {
        auto g = CSpareListPage::GaugeOf(c.v, c.due, c.m);
        EXPECT_EQ(g.percent, c.percent) << c.m;
        EXPECT_EQ(g.width, c.width) << c.m;
        EXPECT_EQ(g.colour, c.colour) << c.m;
    }
}

TEST(Gauges, DashboardLevels) {
    EXPECT_EQ(CDashboardPage::LeftLevel(0.0f, 12.0f), 0);
    // A zero second value leaves nothing to compare with, so the middle level 5 is expected
    // instead of a division by zero.
    EXPECT_EQ(CDashboardPage::LeftLevel(10.0f, 0.0f), 5);
    EXPECT_EQ(CDashboardPage::LeftLevel(13.0f, 10.0f), 7);   // 130 %
    EXPECT_EQ(CDashboardPage::LeftLevel(9.0f, 10.0f), 5);    // 90 %
    EXPECT_EQ(CDashboardPage::LeftLevel(10.9f, 10.0f), 5);   // 109 %
    EXPECT_EQ(CDashboardPage::LeftLevel(5.0f, 10.0f), 3);
    EXPECT_EQ(CDashboardPage::RightLevel(0, 50000), 0);
    EXPECT_EQ(CDashboardPage::RightLevel(50000, 0), 5);
    // Twice the reference still gives 7, the same level that 130 % gives on the left gauge.
    EXPECT_EQ(CDashboardPage::RightLevel(100000, 50000), 7);
    EXPECT_EQ(CDashboardPage::RightLevel(25000, 50000), 3);
}

TEST(Clock, TwelveHourCells) {
    // The first cell is 0 before noon and 1 from noon on, then come two hour digits and two minute
    // digits. Hour 0 shows as 12, so 0:05 becomes 0, 12, 05, and 13:07 becomes 1, 01, 07.
    struct Case {
        int h, m;
        int cells[5];
    } cases[] = {{0, 5, {0, 1, 2, 0, 5}}, {12, 0, {1, 1, 2, 0, 0}}, {13, 7, {1, 0, 1, 0, 7}},
                 {13, 0, {1, 0, 1, 0, 0}}, {23, 59, {1, 1, 1, 5, 9}}, {9, 30, {0, 0, 9, 3, 0}}};
    for (auto& c : cases) {
        // The array starts without values, so the comparison relies on ClockCells writing all five
        // cells.
        int got[5];
        CMainWnd::ClockCells(c.h, c.m, got);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i], c.cells[i]) << c.h << ":" << c.m << " cell " << i;
    }
}

TEST(Slide, OffsetsOfBothDirections) {
    std::vector<int> up, down, none;
    SlideOffsets(206, 20, true, [&](int o) { up.push_back(o); });
    // The step is 206 / 20 = 10 in whole pixels, which gives 21 offsets from 0 to 200 plus the end
    // value. The assertion stops the test before up[20] could be read out of range.
    ASSERT_EQ(up.size(), 22u);  // 0, 10, ... 200, then the final 206
    EXPECT_EQ(up.front(), 0);
    EXPECT_EQ(up[20], 200);
    EXPECT_EQ(up.back(), 206);
    SlideOffsets(222, 20, false, [&](int o) { down.push_back(o); });
    EXPECT_EQ(down.front(), 222);
    EXPECT_EQ(down.back(), 0);
    // With zero steps the callback must not run at all, and no step width may be computed by
    // dividing by that zero.
    SlideOffsets(10, 0, true, [&](int o) { none.push_back(o); });
    EXPECT_TRUE(none.empty());
    std::vector<int> small;
    SlideOffsets(5, 20, true, [&](int o) { small.push_back(o); });  // step at least 1 pixel
    // 5 / 20 is 0 and is raised to 1, giving 0 to 5, six offsets. The final 5 is then sent once
    // more, which makes seven.
    EXPECT_EQ(small.size(), 7u);
    EXPECT_EQ(SlideUp(nullptr, 0, 0, 10, 10, nullptr, 0), 0);
}

TEST(CommandLine, Table) {
    // Text without a leading dash starts normally, while a dash with an unknown letter, the wrong
    // case or a bad number gives Nothing with number 0. The number must be digits only and above
    // zero, up to 999999 for -M and 9999999 for -F.
    struct Case {
        const char16_t* line;
        StartKind kind;
        int number;
    } cases[] = {
        {u"", StartKind::Normal, 0},          {u"abc", StartKind::Normal, 0},       {u"-M:1500", StartKind::Toll, 1500},
        {u"-F:1850", StartKind::Fuel, 1850},  {u"-M:0", StartKind::Nothing, 0},     {u"-M:abc", StartKind::Nothing, 0},
        {u"-M:-500", StartKind::Nothing, 0},  {u"-M:1000000", StartKind::Nothing, 0}, {u"-M:999999", StartKind::Toll, 999999},
        {u"-F:9999999", StartKind::Fuel, 9999999}, {u"-F:10000000", StartKind::Nothing, 0},
        {u"-F:99999999999", StartKind::Nothing, 0}, {u"-m:1500", StartKind::Nothing, 0}, {u"-M:15 00", StartKind::Nothing, 0},
        {u"-X:1500", StartKind::Nothing, 0},  {u"-F:+12", StartKind::Nothing, 0},
    };
    for (auto& c : cases) {
        StartCommand cmd = ParseCommandLine(c.line);
        EXPECT_EQ(cmd.kind, c.kind) << std::u16string(c.line).size();
        EXPECT_EQ(cmd.number, c.number);
    }
    int v = 0;
    // One above the largest 32-bit int must be refused, not wrapped to a negative number; the
    // largest value itself still passes.
    EXPECT_FALSE(ParseStrictNumber(u"2147483648", &v));
    EXPECT_TRUE(ParseStrictNumber(u"2147483647", &v));
    EXPECT_EQ(v, 2147483647);
}

// Writes size at offset 0, type at 4 and the name with its closing zero from offset 12; bytes 8 to
// 11 stay zero. The size is stored as given and not checked against the buffer, so a test can make
// it disagree with the real length.
std::vector<std::uint8_t> Notice(std::uint32_t size, std::uint32_t type, const std::u16string& name) {
    std::vector<std::uint8_t> b(12 + (name.size() + 1) * 2);
    std::memcpy(b.data(), &size, 4);
    std::memcpy(b.data() + 4, &type, 4);
    std::memcpy(b.data() + 12, name.c_str(), (name.size() + 1) * 2);
    return b;
}

TEST(DeviceNotice, BoundedPortName) {
    std::u16string name;
    // The 12 header bytes are followed by five characters and a closing zero, 6 * 2 = 12 bytes.
    auto good = Notice(12 + 12, 3, u"DSK2:");
    ASSERT_TRUE(ReadDeviceChangePort(good.data(), good.size(), &name));
    EXPECT_EQ(name, u"DSK2:");
    auto otherType = Notice(24, 5, u"DSK2:");
    EXPECT_FALSE(ReadDeviceChangePort(otherType.data(), otherType.size(), &name));
    // The buffer is long enough here, but the stated size of 8 does not even cover the header, so
    // the notice is refused.
    auto tooSmall = Notice(8, 3, u"DSK2:");
    EXPECT_FALSE(ReadDeviceChangePort(tooSmall.data(), tooSmall.size(), &name));
    // A size beyond the bytes there: the read stops at what is available, without a terminator.
    auto noTerminator = Notice(4000, 3, u"DSK2");
    // Keeps the header and the four characters and cuts off the closing zero, while the stated
    // size stays 4000.
    noTerminator.resize(12 + 8);
    ASSERT_TRUE(ReadDeviceChangePort(noTerminator.data(), noTerminator.size(), &name));
    EXPECT_EQ(name, u"DSK2");
    EXPECT_FALSE(ReadDeviceChangePort(nullptr, 100, &name));
}

TEST(Dates, ValidDays) {
    // Dates are packed as year, month, day in decimal. 2012 is a leap year and 2013 is not; the
    // refused rows further cover month 13, day 0 and a number too small to hold a month.
    EXPECT_TRUE(IsValidDate(20120229));
    EXPECT_FALSE(IsValidDate(20130229));
    EXPECT_FALSE(IsValidDate(20121301));
    EXPECT_FALSE(IsValidDate(20120100));
    EXPECT_FALSE(IsValidDate(2));
    EXPECT_TRUE(IsValidDate(20261231));
}

TEST(KeyTables, ItemTypePopupSkipsDisabledAndUnshownItems) {
    auto all = [](int) { return true; };
    // Normal mode wraps between the second and the fourth-from-last item.
    EXPECT_EQ(CCTypePopup::Move(9702, VK_UP, false, all, all), 9717);
    EXPECT_EQ(CCTypePopup::Move(9717, VK_DOWN, false, all, all), 9702);
    EXPECT_EQ(CCTypePopup::Move(9800, VK_RIGHT, false, all, all), 9700);
    // Add mode with codes 6 and 7 disabled: Right from the confirm button lands on 9709.
    auto shownAdd = [](int id) { return id >= 9707 || id == 9800; };
    auto enabledAdd = [&](int id) { return shownAdd(id) && id != 9707 && id != 9708; };
    EXPECT_EQ(CCTypePopup::Move(9700, VK_RIGHT, true, shownAdd, enabledAdd), 9709);
    // All items disabled: any move ends on the confirm button.
    auto none = [](int) { return false; };
    EXPECT_EQ(CCTypePopup::Move(9710, VK_LEFT, true, shownAdd, none), 9700);
    // From an item that is not shown every arrow goes to the confirm button.
    EXPECT_EQ(CCTypePopup::Move(9701, VK_DOWN, true, shownAdd, enabledAdd), 9700);
}

TEST(KeyTables, OptionAndQuickEntryRings) {
    EXPECT_EQ(COilPopup::KeyNext(9200, VK_UP), 9203);
    // Down from 9202 returns to 9200 and passes over 9203, so the moves are not simply the next
    // id.
    EXPECT_EQ(COilPopup::KeyNext(9202, VK_DOWN), 9200);
    EXPECT_EQ(COilPopup::KeyNext(9203, VK_RIGHT), 9200);
    EXPECT_EQ(COilPopup::KeyNext(9200, VK_LEFT), 9203);
    EXPECT_EQ(CMTypePopup::KeyNext(9301, VK_DOWN), 9303);
    EXPECT_EQ(CMTypePopup::KeyNext(9304, VK_RIGHT), 9300);
    EXPECT_EQ(CMTypePopup::KeyNext(9300, VK_UP), 9304);
    EXPECT_EQ(CMTypePopup::KeyNext(9302, VK_UP), 9303);
    EXPECT_EQ(CFuelInputPage::RingNext(1903, true), 1900);
    EXPECT_EQ(CFuelInputPage::RingNext(1900, false), 1903);
    // The ids on this ring have a gap: forward from 1906 skips 1907.
    EXPECT_EQ(CFuelInputPage::RingNext(1906, true), 1908);
}

TEST(Lists, PagesAndThePageOfAnIndex) {
    // A page holds four records. An empty list still has one page, and the fifth record opens the
    // second.
    EXPECT_EQ(CRecordListPage::PagesFor(0), 1);
    EXPECT_EQ(CRecordListPage::PagesFor(4), 1);
    EXPECT_EQ(CRecordListPage::PagesFor(5), 2);
    EXPECT_EQ(CRecordListPage::PageOf(0, 7), 1);
    EXPECT_EQ(CRecordListPage::PageOf(9, 4), 2);
    // Indexes count from zero and pages from one: 9 / 4 + 1 is 3.
    EXPECT_EQ(CRecordListPage::PageOf(9, 100), 3);
}

TEST(ExpenseCalendar, DayFigures) {
    // When either input is -1, both keep their places and the flag is 1. In the row 5000 and 0 the
    // places are exchanged and the flag is 0.
    struct Case {
        std::int32_t a, b, upper, lower;
        std::uint8_t flag;
    } cases[] = {{-1, 3000, -1, 3000, 1}, {5000, -1, 5000, -1, 1}, {5000, 0, 0, 5000, 0}, {-1, -1, -1, -1, 1}};
    for (auto& c : cases) {
        std::int32_t up = 0, low = 0;
        // Starts at 9, which no row expects, so a flag left unwritten fails the test.
        std::uint8_t flag = 9;
        CExpenseCalendarPage::SplitDay(c.a, c.b, &up, &low, &flag);
        EXPECT_EQ(up, c.upper);
        EXPECT_EQ(low, c.lower);
        EXPECT_EQ(flag, c.flag);
    }
}

TEST(ItemList, FixedItemsMissingFromTheFileListAsUnregistered) {
    g_CDataList.Clear();
    g_CDataList.Append(CDataItem{6, 40000});
    g_CDataList.Append(CDataItem{2, 20000});
    auto items = CSpareCycleListPage::Listed();
    // Stored items come first in their stored order, then the fixed codes 0 to 5 that the list
    // lacks. Code 2 is stored, so five are added to the two.
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[0].code, 6);
    EXPECT_EQ(items[1].code, 2);
    const int missing[5] = {0, 1, 3, 4, 5};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(items[2 + i].code, missing[i]);
        EXPECT_EQ(items[2 + i].interval, -1);
    }
    g_CDataList.Clear();
    // Codes 0 to 5 stay reserved even when the list is empty, so the first free one is 6.
    EXPECT_EQ(CSpareCycleListPage::FirstFreeCode(), 6);
}

}  // namespace

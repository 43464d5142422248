// Records at and beyond the edges of every quantity, shown on every page and pop-up: a card file of
// a 3.4e38-litre refuelling (or NaN, infinities, the extremes of every integer field) must neither
// write past a text buffer nor reach the pages through a load. Run under the sanitizers, a write past
// a buffer ends the test.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>

#include "vehiclelog/app/CheckPopup.h"
#include "vehiclelog/app/FDataPopup.h"
#include "vehiclelog/app/MainWnd.h"
#include "vehiclelog/app/NumPad.h"
#include "vehiclelog/app/PageLists.h"
#include "vehiclelog/app/RDataPopup.h"
#include "vehiclelog/app/tests/fixture.h"
#include "vehiclelog/app/tests/main_window_suite.h"

namespace {

using odotest::Host;
using odotest::WithUser;

constexpr float kHuge = 3.4e38f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

template <std::size_t N>
void Fill(char16_t (&text)[N], char16_t c) {
    for (std::size_t k = 0; k + 1 < N; ++k) text[k] = c;
    text[N - 1] = 0;
}

FDataItem Fuel(std::uint32_t id, std::uint32_t date, float litres, std::int32_t amount, std::uint32_t odometer,
               std::int32_t price) {
    FDataItem f = vlog::EmptyFDataItem();
    f.id = id;
    f.date = date;
    f.litres = litres;
    f.amount = amount;
    f.odometer = odometer;
    f.unitPrice = price;
    return f;
}

RDataItem Replacement(std::uint32_t id, std::uint32_t date, int code, std::int32_t cost, std::uint32_t odometer,
                      std::uint32_t due) {
    RDataItem r = vlog::EmptyRDataItem();
    r.id = id;
    r.date = date;
    r.code = code;
    r.cost = cost;
    r.odometer = odometer;
    r.nextDue = due;
    Fill(r.name, u'가');
    Fill(r.memo, u'W');
    return r;
}

MDataItem Expense(std::uint32_t id, std::uint32_t date, std::int32_t amount) {
    MDataItem m = vlog::EmptyMDataItem();
    m.id = id;
    m.date = date;
    m.amount = amount;
    Fill(m.category, u'W');
    Fill(m.memo, u'가');
    return m;
}

template <typename T, std::size_t N>
void WriteCard(const char* name, const T (&records)[N]) {
    std::ofstream f(Host(std::string("OdolinePlusData/") + name), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(records), sizeof(records));
}

class Extremes : public odotest::MainWindowSuite {
protected:
    void SetUp() override {
        g_FDataList.Clear();
        g_RDataList.Clear();
        g_MDataList.Clear();
        g_CDataList.Clear();
    }
    // Every page with the arguments that reach each record: shown and painted.
    void ShowEveryPage() {
        const LPARAM today = static_cast<LPARAM>(TodayDate());
        struct Case {
            int page, hi;
            LPARAM value;
        } cases[] = {
            {0, 0, 0},  {1, 0, 0},     {2, 0, 0},  {3, 0, 0},  {3, 0, 2},  {4, 0, 0},  {4, 0, 2},
            {5, 0, today}, {6, 1, today}, {7, 0, today}, {8, 0, 0}, {8, 0, 1},  {9, 0, 0},  {10, 0, 0},
            {11, 0, 0}, {11, 0, 99},   {11, 0, 17}, {12, 0, 0}, {12, 0, 1}, {12, 0, 2}, {12, 1, today},
            {13, 0, 0}, {13, 1, 0},    {14, 0, 0}, {14, 1, today}, {15, 0, 0}, {15, 0, 99}, {16, 0, 1},
            {12, 0, 0}, {16, 0, 1},    {16, 0, 2}, {17, 0, 1}, {13, 0, 0}, {17, 0, 1}, {18, 0, 1},
            {14, 0, 0}, {18, 0, 1},    {1, 0, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "page " << c.page << " hi " << c.hi << " value " << c.value);
            SendMessageW(main->Handle(), WM_ODOLINE_SHOW_PAGE, static_cast<WPARAM>((c.hi << 16) | c.page), c.value);
            wmtest::Pump(30);
            UpdateWindow(main->Handle());
            EXPECT_EQ(main->PageId(), c.page);
            // The number pad of a page's first box, painted too.
            SendMessageW(FindWindowW(kNumPadName, kNumPadName), WM_PAINT, 0, 0);
        }
    }
};

// The records as the stores hold them when nothing checks them: each page's formatting alone must
// keep every value inside its buffer.
TEST_F(Extremes, EveryPageShowsUncheckedRecordsWithinItsBuffers) {
    const std::uint32_t today = TodayDate();
    g_FDataList.Add(Fuel(1, today, kHuge, INT_MAX, 0xFFFFFFFFu, INT_MIN), 0);
    g_FDataList.Add(Fuel(2, today, kNaN, INT_MIN, 0, INT_MAX), 0);
    g_FDataList.Add(Fuel(3, today, -kInf, -1, 0x80000000u, -1), 0);
    g_FDataList.Add(Fuel(4, 0xFFFFFFFFu, kInf, INT_MAX, 0xFFFFFFFFu, INT_MAX), 0);
    g_RDataList.Add(Replacement(1, today, 0, INT_MIN, 0xFFFFFFFFu, 0xFFFFFFFFu), 0);
    g_RDataList.Add(Replacement(2, today, 12345, INT_MAX, 0x80000000u, 0), 0);
    g_RDataList.Add(Replacement(3, 0xFFFFFFFFu, 99, INT_MAX, 0xFFFFFFFFu, 0x7FFFFFFFu), 0);
    g_MDataList.Add(Expense(1, today, INT_MIN), 0);
    g_MDataList.Add(Expense(2, today, INT_MAX), 0);
    g_MDataList.Add(Expense(3, 0xFFFFFFFFu, INT_MAX), 0);
    g_CDataList.Append(CDataItem{0, INT_MAX});
    g_CDataList.Append(CDataItem{1, INT_MIN});
    g_CDataList.Append(CDataItem{99, INT_MAX});
    g_CDataList.Append(CDataItem{17, -1});
    g_IData.Item().efficiency = kHuge;
    g_IData.Item().yearMonth = INT_MAX;
    g_IData.Item().fuelType = INT_MIN;
    Fill(g_IData.Item().name, u'가');
    Fill(g_IData.Item().number, u'9');
    ASSERT_EQ(g_MileData.Save(0xFFFFFFFEu), 1);
    ShowEveryPage();

    // The two record pop-ups with such records, and the efficiencies they compute.
    auto close = [](HWND w) { PostMessageW(w, WM_COMMAND, kOkButtonId, 0); };
    for (int k = 0; k < g_FDataList.Count(); ++k) {
        const FDataItem f = g_FDataList.GetNewest(k);
        EXPECT_EQ(WithUser(u"FDATAPOPUP", [&] { return ShowFDataPopup(main->Handle(), f); }, close), 1);
    }
    for (int k = 0; k < g_RDataList.Count(); ++k) {
        const RDataItem r = g_RDataList.GetNewest(k);
        EXPECT_EQ(WithUser(u"RDATAPOPUP", [&] { return ShowRDataPopup(main->Handle(), r); }, close), 1);
    }
}

// The same records in the card's files: a load leaves out those no real vehicle can hold, takes the
// rest, and every page then shows what was taken.
TEST_F(Extremes, RecordsOutOfRangeInTheCardFilesNeverReachThePages) {
    const std::uint32_t today = TodayDate();
    const FDataItem fuel[] = {Fuel(1, today, kHuge, 50000, 12000, 1500), Fuel(2, today, 30.0f, 45000, 12500, 1500),
                              Fuel(3, today, kNaN, 1, 1, 1), Fuel(4, today, vlog::kMaxLitres, INT_MAX, vlog::kMaxOdometerKm, INT_MAX)};
    const RDataItem repl[] = {Replacement(1, today, 0, INT_MIN, 10000, 15000),
                              Replacement(2, today, 1, INT_MAX, vlog::kMaxOdometerKm, 0xFFFFFFFFu)};
    const MDataItem exp[] = {Expense(1, today, INT_MIN), Expense(2, today, INT_MAX)};
    const CDataItem items[] = {{0, 5000}, {1, -9}, {99, INT_MAX}};
    IDataItem info = vlog::NewIDataItem();
    info.efficiency = kHuge;
    info.fuelType = 1;
    const IDataItem infos[] = {info};
    WriteCard("F.DAT", fuel);
    WriteCard("R.DAT", repl);
    WriteCard("M.DAT", exp);
    WriteCard("C.DAT", items);
    WriteCard("I.DAT", infos);
    g_IData.Load();
    g_CDataList.Load();
    g_FDataList.Load();
    g_RDataList.Load();
    g_MDataList.Load();
    EXPECT_EQ(g_FDataList.Count(), 2);
    EXPECT_EQ(g_RDataList.Count(), 1);
    EXPECT_EQ(g_MDataList.Count(), 1);
    EXPECT_EQ(g_CDataList.Count(), 2);
    EXPECT_EQ(g_IData.Item().efficiency, -1.0f);
    EXPECT_EQ(g_IData.Item().fuelType, 1);
    for (const auto& f : g_FDataList.Items()) EXPECT_LE(f.litres, vlog::kMaxLitres);
    ShowEveryPage();
}

}  // namespace

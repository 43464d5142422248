// Maintenance reminders: window bounds, due/not-due by mileage, rebuilds, deleted items, SpareInfo.dat.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/core/devroot.h"
#include "vehiclelog/services/spareinfo.h"

namespace {

namespace fs = std::filesystem;

// Drives the reminder store through a fake source whose items and odometer reading each test sets
// by hand. Rebuild writes one 54-byte record per item to SpareInfo.dat, and Check compares the
// current mileage with the six bounds of each stored record and returns the number of reminders
// now pending. A window reports once, and that state is kept in the file, so it outlasts the
// object that wrote it. Rebuild must therefore come before a Check that is to find anything, and
// the fixture wipes the folder so that no test sees another's file.
struct Item {
    DWORD code;
    int interval;
    DWORD base;
};

std::vector<int> Bounds(const SpareInfoRecord& r) {
    std::vector<int> v;
    for (int j = 0; j < 6; ++j) v.push_back(r.w[j]);
    return v;
}

struct FakeSource : IMaintenanceSource {
    std::vector<Item> items;
    std::uint32_t km = 0;
    bool mileageOk = true;
    BOOL Mileage(std::uint32_t* out) override {
        *out = km;
        // The reading is written even when the call reports failure, so a Check that ignored this
        // result would still act on a due mileage.
        return mileageOk;
    }
    DWORD ItemCount() override { return static_cast<DWORD>(items.size()); }
    BOOL ItemAt(DWORD k, DWORD* code, int* interval, DWORD* base) override {
        if (k >= items.size()) return FALSE;
        *code = items[k].code;
        *interval = items[k].interval;
        *base = items[k].base;
        return TRUE;
    }
};

std::string FileHost() { return wce::DeviceRoot() + "/ResidentFlash/VxRestore/OdolinePlusData/SpareInfo.dat"; }

class Reminders : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(wce::DeviceRoot() + "/ResidentFlash");
        // OdolinePlusData below VxRestore is deliberately not made, so a successful Rebuild also
        // shows that the folder need not exist beforehand.
        fs::create_directories(wce::DeviceRoot() + "/ResidentFlash/VxRestore");
    }
};

TEST(SpareInfoRecord, BoundsWithoutAndWithReplacement) {
    SpareInfoRecord r;
    // The bounds lie at -20%, -10%, 0, +5%, +15% and +30% of a distance g around the base. Here g
    // is the interval, 10000, so w0 = 10000 - 2000 and w5 = 10000 + 3000.
    r.Build(3, 0, 10000, 10000);
    EXPECT_EQ(Bounds(r), (std::vector<int>{8000, 9000, 10000, 10500, 11500, 13000}));
    r.Build(3, 0, 10000, 25000);  // g = 15000
    EXPECT_EQ(Bounds(r), (std::vector<int>{22000, 23500, 25000, 25750, 27250, 29500}));
    for (int j = 0; j < 6; ++j) EXPECT_EQ(r.armed[j], 1);
}

TEST_F(Reminders, DueAndNotDueByMileage) {
    FakeSource src;
    src.items = {{0, 10000, 10000}};
    COdolinePlus_Deamon_SpareinfoData data;
    ASSERT_TRUE(data.Rebuild(src));
    EXPECT_EQ(fs::file_size(FileHost()), 54u);
    struct Step {
        std::uint32_t km;
        int pending;
        int kind, distance;
    } steps[] = {
        {7999, 0, 0, 0},     // below w0
        {8500, 1, 0, 1500},  // window 0
        {8600, 0, 0, 0},     // same window: reported once
        {9500, 1, 0, 500},   // window 1
        {10000, 1, 1, 0},    // due from exactly w2
        {10200, 0, 0, 0},
        {10500, 1, 2, 500},  // window 3 (overrun), distance from offset 8
        {11500, 1, 2, 1500}, // window 4
    };
    // The steps share one store and must run in order: 10200 reports nothing only because 10000
    // has already used up window 2.
    for (auto& s : steps) {
        src.km = s.km;
        ASSERT_EQ(data.Check(src), s.pending) << s.km;
        if (s.pending) {
            EXPECT_EQ(data.Pending(0).code, 0);
            EXPECT_EQ(data.Pending(0).kind, s.kind) << s.km;
            EXPECT_EQ(data.Pending(0).distance, s.distance) << s.km;
        }
    }
    src.km = 13000;  // exactly w5: in no window and not above w5
    EXPECT_EQ(data.Check(src), 0);
    // Beyond w5 there is one last overrun report, with distance 14000 - 10000 = 4000, and it too
    // is given once.
    src.km = 14000;
    ASSERT_EQ(data.Check(src), 1);
    EXPECT_EQ(data.Pending(0).kind, 2);
    EXPECT_EQ(data.Pending(0).distance, 4000);
    EXPECT_EQ(data.Check(src), 0);
}

TEST_F(Reminders, RebuildKeepsReportedWindowsUntilTheBaseChanges) {
    FakeSource src;
    src.items = {{99, 10000, 10000}, {2, 40000, 40000}};
    COdolinePlus_Deamon_SpareinfoData data;
    ASSERT_TRUE(data.Rebuild(src));
    EXPECT_EQ(data.Record(0).code, 18);  // 99 stored as 18
    src.km = 8500;
    ASSERT_EQ(data.Check(src), 1);
    EXPECT_EQ(data.Pending(0).code, 18);
    COdolinePlus_Deamon_SpareinfoData fresh;  // a restarted daemon
    ASSERT_TRUE(fresh.Rebuild(src));          // nothing changed
    // This object never made the report at 8500, so the zero shows that the used window was read
    // back from the file and survived Rebuild.
    EXPECT_EQ(fresh.Check(src), 0);
    src.items[0].base = 18500;  // a new replacement record
    ASSERT_TRUE(fresh.Rebuild(src));
    // The new base arms the windows again, and 18500 - 17500 leaves 1000 to go. The other item
    // stays silent, as its w0 is 40000 - 8000 = 32000.
    src.km = 17500;  // g = 8500: w0 = 16800, w1 = 17650
    ASSERT_EQ(fresh.Check(src), 1);
    EXPECT_EQ(fresh.Pending(0).distance, 1000);
}

TEST_F(Reminders, DeletingEveryItemEmptiesTheFile) {
    FakeSource src;
    src.items = {{0, 10000, 10000}};
    COdolinePlus_Deamon_SpareinfoData data;
    ASSERT_TRUE(data.Rebuild(src));
    src.items.clear();
    ASSERT_TRUE(data.Rebuild(src));
    EXPECT_EQ(fs::file_size(FileHost()), 0u);
    src.km = 10200;
    EXPECT_EQ(data.Check(src), 0);
}

TEST_F(Reminders, MissingFileUnreadableMileageAndDamagedFile) {
    FakeSource src;
    src.items = {{0, 10000, 10000}};
    src.km = 10200;
    COdolinePlus_Deamon_SpareinfoData data;
    EXPECT_EQ(data.Check(src), 0);  // no SpareInfo.dat yet
    EXPECT_FALSE(fs::exists(FileHost()));
    ASSERT_TRUE(data.Rebuild(src));
    src.mileageOk = false;
    EXPECT_EQ(data.Check(src), 0);
    src.mileageOk = true;
    // A file cut inside its second record holds one whole record: that one still reports.
    src.items.push_back({1, 40000, 40000});
    // The base is unchanged, so a window used up by the failed mileage read would stay used here.
    // The report below shows that the failure cost nothing.
    ASSERT_TRUE(data.Rebuild(src));
    fs::resize_file(FileHost(), 54 + 20);
    EXPECT_EQ(data.Check(src), 1);
    EXPECT_EQ(data.Pending(0).kind, 1);
}

TEST_F(Reminders, AtMostThirtyTwoItems) {
    FakeSource src;
    // Every item is due at 1000 km, so the pending count equals the records kept: eight of the
    // forty are dropped and Rebuild still succeeds.
    for (DWORD k = 0; k < 40; ++k) src.items.push_back({k, 1000, 1000});
    COdolinePlus_Deamon_SpareinfoData data;
    ASSERT_TRUE(data.Rebuild(src));
    EXPECT_EQ(fs::file_size(FileHost()), 32u * 54u);
    src.km = 1000;
    EXPECT_EQ(data.Check(src), 32);
}

}  // namespace

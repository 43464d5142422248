// OdolinePlusLib as programs reach it: LoadLibraryW of the installed file and its named exports.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/core/devroot.h"
#include "platform/core/process.h"
#include "vehiclelog/data/records.h"
#include "vehiclelog/services/lib/odolinepluslib.h"

namespace {

namespace fs = std::filesystem;

// The folder is created first because an ofstream does not make one, and SetUp has just removed
// OdolinePlusData. Truncating lets a short write replace a longer file, which the damaged mileage
// case relies on.
void Write(const std::string& rel, const void* data, std::size_t n) {
    fs::create_directories(fs::path(wce::DeviceRoot() + "/" + rel).parent_path());
    std::ofstream f(wce::DeviceRoot() + "/" + rel, std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}

// The library is loaded once for the suite and its entry points are kept in static members shared
// by the tests. What differs per test is the data on disk, so each test writes the files it needs.
class Library : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fs::create_directories(wce::DeviceRoot() + "/ResidentFlash/OdolinePlus");
        fs::create_directories(wce::DeviceRoot() + "/ResidentFlash/VxRestore");
        fs::copy_file(VLOG_LIB_FILE, wce::DeviceRoot() + "/ResidentFlash/OdolinePlus/OdolinePlusLib.dll",
                      fs::copy_options::overwrite_existing);
        module = LoadLibraryW(u"\\ResidentFlash\\OdolinePlus\\OdolinePlusLib.dll");
        ASSERT_NE(module, nullptr);
        getMileage = reinterpret_cast<PFN_GetMileage>(GetProcAddressW(module, u"GetMileage"));
        setMileage = reinterpret_cast<PFN_SetMileage>(GetProcAddressW(module, u"SetMileage"));
        count = reinterpret_cast<PFN_GetCDataCount>(GetProcAddressW(module, u"GetCDataCount"));
        byIndex = reinterpret_cast<PFN_GetCDataByIndex>(GetProcAddressW(module, u"GetCDataByIndex"));
        byCode = reinterpret_cast<PFN_GetCDataByCode>(GetProcAddressW(module, u"GetCDataByCode"));
        ASSERT_TRUE(getMileage && setMileage && count && byIndex && byCode);
    }
    static void TearDownTestSuite() { FreeLibrary(module); }
    // This clears the item and replacement files only. The mileage lives under
    // ResidentFlash/VxRestore, so the Mileage test removes that folder itself.
    void SetUp() override { fs::remove_all(wce::DeviceRoot() + "/OdolinePlusData"); }

    static inline HMODULE module = nullptr;
    static inline PFN_GetMileage getMileage = nullptr;
    static inline PFN_SetMileage setMileage = nullptr;
    static inline PFN_GetCDataCount count = nullptr;
    static inline PFN_GetCDataByIndex byIndex = nullptr;
    static inline PFN_GetCDataByCode byCode = nullptr;
};

TEST_F(Library, OnlyTheNamedExportsAreVisible) {
    // Names that are not exported must resolve to null, both for a function and for a variable.
    EXPECT_EQ(GetProcAddressW(module, u"LoadSdFolder"), nullptr);
    EXPECT_EQ(GetProcAddressW(module, u"g_szSdFolder"), nullptr);
}

TEST_F(Library, Mileage) {
    // With the folder gone the reading is 0, and the following setMileage has to succeed without
    // the test creating the folder again.
    fs::remove_all(wce::DeviceRoot() + "/ResidentFlash/VxRestore/OdolinePlusData");
    EXPECT_EQ(getMileage(), 0u);
    ASSERT_EQ(setMileage(12345), 1);
    EXPECT_EQ(getMileage(), 12345u);
    EXPECT_EQ(fs::file_size(wce::DeviceRoot() + "/ResidentFlash/VxRestore/OdolinePlusData/MILE.DAT"), 4u);
    Write("ResidentFlash/VxRestore/OdolinePlusData/MILE.DAT", "\x05", 1);  // too short: unreadable
    // A damaged file reads as 0, the same as a missing one, so a caller of GetMileage cannot tell
    // the two apart from its result.
    EXPECT_EQ(getMileage(), 0u);
}

TEST_F(Library, ItemsWithoutCDataGiveNothing) {
    EXPECT_EQ(count(), 0u);
    // The outputs start at 77 so that a failed call can be seen to leave code and value as they
    // were, not cleared to 0.
    DWORD code = 77, km = 77;
    int value = 77;
    EXPECT_EQ(byIndex(0, &code, &value, &km), 0);
    EXPECT_EQ(byCode(3, &value, &km), 0);
    EXPECT_EQ(code, 77u);
    EXPECT_EQ(value, 77);
}

TEST_F(Library, ItemsAndTheirNextDueReadings) {
    // Each pair is a code and its interval. Interval -1 (unset) and 0 are left out of the count
    // and of the indexes, so codes 3, 20 and 99 become indexes 0, 1 and 2.
    CDataItem items[] = {{0, -1}, {1, 0}, {3, 80000}, {20, 7000}, {99, 100}};
    Write("OdolinePlusData/C.DAT", items, sizeof(items));
    RDataItem r[2];
    r[0] = vlog::EmptyRDataItem();
    r[0].id = 1;
    r[0].date = 20230101;
    r[0].code = 3;
    r[0].cost = 70000;  // a record the program writes has a cost (an empty one's -1 is not taken in)
    r[0].nextDue = 110000;
    r[1] = r[0];
    r[1].id = 2;
    r[1].date = 20240101;
    r[1].nextDue = 130000;  // the newest replacement of item 3
    Write("OdolinePlusData/R.DAT", r, sizeof(r));

    EXPECT_EQ(count(), 3u);
    struct Case {
        DWORD idx, code;
        // Code 3 has two replacement records, and the one dated 20240101 wins over 20230101,
        // giving 130000 instead of 110000. Codes 20 and 99 have no record, so their next due
        // reading is the interval itself, 7000 and 100.
        int value;
        DWORD km;
    } cases[] = {{0, 3, 80000, 130000}, {1, 20, 7000, 7000}, {2, 99, 100, 100}};
    for (auto& c : cases) {
        DWORD code = 0, km = 0;
        int value = 0;
        ASSERT_EQ(byIndex(c.idx, &code, &value, &km), 1) << c.idx;
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(km, c.km);
    }
    DWORD code = 5, km = 5;
    int value = 5;
    EXPECT_EQ(byIndex(3, &code, &value, &km), 0);  // idx equal to the count
    EXPECT_EQ(code, 5u);
    // The argument here is the item code, not a position: 3 is past the end as an index but valid
    // as a code.
    EXPECT_EQ(byCode(3, &value, &km), 1);
    EXPECT_EQ(km, 130000u);
    EXPECT_EQ(byCode(1, &value, &km), 0);  // interval 0
    EXPECT_EQ(byCode(0, &value, &km), 0);  // unset
    // Index 0 is valid, so the refusal comes from the null output pointer alone.
    EXPECT_EQ(byIndex(0, nullptr, &value, &km), 0);
}

}  // namespace

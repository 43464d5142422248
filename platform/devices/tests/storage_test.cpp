// The storage manager: the internal store always, removable stores following card in and out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/devices/storage.h"

namespace fs = std::filesystem;

namespace {

// One store with its partitions in the order the walk gave them, which the test relies on when it
// indexes them.
struct Found {
    STOREINFO store;
    std::vector<PARTINFO> parts;
};

// Walks the stores and their partitions as the programs do; checks the end-of-list error.
std::vector<Found> Enumerate() {
    std::vector<Found> out;
    STOREINFO si{};
    // The size goes in before the call, which refuses a record whose size is wrong.
    si.cbSize = sizeof si;
    HANDLE h = FindFirstStore(&si);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    // The expectation above only records a failure, so the walk has to leave here itself rather
    // than go on with an invalid handle.
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        Found f{si, {}};
        HANDLE store = OpenStore(si.szDeviceName);
        EXPECT_NE(store, INVALID_HANDLE_VALUE);
        PARTINFO pi{};
        pi.cbSize = sizeof pi;
        HANDLE ps = FindFirstPartition(store, &pi);
        if (ps != INVALID_HANDLE_VALUE) {
            // The first partition is already in the record when the loop starts, so it is stored
            // before the next is asked for.
            do f.parts.push_back(pi);
            while (FindNextPartition(ps, &pi));
            // The error is read before the search handle is closed, as another call may replace
            // it.
            EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
            EXPECT_TRUE(FindClosePartition(ps));
        }
        EXPECT_TRUE(CloseHandle(store));
        out.push_back(f);
        // A fresh record keeps fields of the previous store from showing through in the next one,
        // and clearing it also wipes the size, which must be set again.
        si = STOREINFO{};
        si.cbSize = sizeof si;
    } while (FindNextStore(h, &si));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    EXPECT_TRUE(FindCloseStore(h));
    return out;
}

// Either bit is enough: a removable drive or a fixed drive with removable media.
bool Removable(const STOREINFO& s) { return s.dwDeviceType & (STORAGE_DEVICE_TYPE_REMOVABLE_DRIVE | STORAGE_DEVICE_TYPE_REMOVABLE_MEDIA); }

}  // namespace

TEST(Storage, StoreListFollowsCardInAndOut) {
    fs::create_directories(wce::DeviceRoot() + "/ResidentFlash");
    std::string card = wce::DeviceRoot() + "/.system/cards/sdmmc";
    fs::create_directories(card);

    auto stores = Enumerate();
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_FALSE(Removable(stores[0].store));
    EXPECT_EQ(std::u16string(stores[0].store.szDeviceName), u"DSK1:");
    // The flash store's two partitions carry the resident flash and the data partition.
    ASSERT_EQ(stores[0].parts.size(), 2u);
    EXPECT_EQ(std::u16string(stores[0].parts[0].szVolumeName), u"\\ResidentFlash");
    EXPECT_EQ(std::u16string(stores[0].parts[1].szVolumeName), u"\\DataFlash");

    ASSERT_EQ(wce::MountVolume(u"SDMMC", card), ERROR_SUCCESS);
    stores = Enumerate();
    ASSERT_EQ(stores.size(), 2u);
    const auto& sd = stores[1];
    EXPECT_TRUE(Removable(sd.store));
    // Stricter than the check above, which the media bit alone would satisfy.
    EXPECT_TRUE(sd.store.dwDeviceType & STORAGE_DEVICE_TYPE_REMOVABLE_DRIVE);
    EXPECT_EQ(sd.store.cbSize, 240u);
    EXPECT_EQ(std::u16string(sd.store.szDeviceName), u"DSK2:");
    EXPECT_EQ(std::u16string(sd.store.szStoreName), u"SD Memory Card");
    ASSERT_EQ(sd.parts.size(), 1u);
    EXPECT_EQ(sd.parts[0].cbSize, 296u);
    EXPECT_EQ(std::u16string(sd.parts[0].szVolumeName), u"\\SDMMC");
    EXPECT_EQ(std::u16string(sd.parts[0].szFileSys), u"FATFS");
    EXPECT_GT(sd.parts[0].snNumSectors, 0u);

    // A store opened before the card is taken out has no partitions left.
    HANDLE opened = OpenStore(u"dsk2:");
    // The lower-case name opens the store listed as DSK2:, so case does not matter. It has to be
    // opened while the card is still mounted, because the name is unknown afterwards.
    ASSERT_NE(opened, INVALID_HANDLE_VALUE);
    ASSERT_EQ(wce::UnmountVolume(u"SDMMC"), ERROR_SUCCESS);
    PARTINFO pi{};
    pi.cbSize = sizeof pi;
    // The old handle is still accepted after the card has gone: the search ends as an empty list,
    // not with a handle error.
    EXPECT_EQ(FindFirstPartition(opened, &pi), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    CloseHandle(opened);
    stores = Enumerate();
    ASSERT_EQ(stores.size(), 1u);
    // Opening by name fails once the card is out, unlike the handle taken earlier.
    EXPECT_EQ(OpenStore(u"DSK2:"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(Storage, RecordSizeMustBeSet) {
    STOREINFO si{};
    // Any size but the record's own 240 bytes will do here.
    si.cbSize = 100;
    EXPECT_EQ(FindFirstStore(&si), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The size was set wrong above too, yet the error reported is the one for the made-up handle.
    EXPECT_FALSE(FindNextStore(reinterpret_cast<HANDLE>(0x4444), &si));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

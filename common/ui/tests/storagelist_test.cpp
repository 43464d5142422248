// Tests of CStorageList: removable stores with their partitions, following the card in and out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/ui/StorageList.h"
#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"

namespace fs = std::filesystem;

namespace {

// Walks one list object through a row of card states: each step mounts or unmounts two host
// folders as volumes, refreshes the list, then compares stores and partitions with the names
// expected. The list and the mounts carry over from step to step, so the order of the steps
// matters and a stale store would show up as a wrong count.
TEST(StorageList, FollowsCardInAndOut) {
    fs::create_directories(wce::DeviceRoot() + "/ResidentFlash");
    std::string sd = wce::DeviceRoot() + "/.system/cards/sd";
    std::string usb = wce::DeviceRoot() + "/.system/cards/usb";
    fs::create_directories(sd);
    fs::create_directories(usb);

    struct Step {
        const char* name;
        bool sdIn, usbIn;
        std::vector<std::u16string> volumes;  // one partition per store, in store order
    };
    const Step steps[] = {
        {"no card: empty, internal flash never listed", false, false, {}},
        {"card in", true, false, {u"\\SDMMC"}},
        {"card and USB disk", true, true, {u"\\SDMMC", u"\\USB Disk"}},
        {"card out", false, true, {u"\\USB Disk"}},
        {"all out", false, false, {}},
    };
    CStorageList list;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        // The card stays in over two steps running, so mounting a volume that is already mounted
        // has to succeed as well.
        if (s.sdIn)
            ASSERT_EQ(wce::MountVolume(u"SDMMC", sd), ERROR_SUCCESS);
        else
            wce::UnmountVolume(u"SDMMC");
        if (s.usbIn)
            ASSERT_EQ(wce::MountVolume(u"USB Disk", usb), ERROR_SUCCESS);
        else
            wce::UnmountVolume(u"USB Disk");
        EXPECT_EQ(list.FindAllStorage(), 0u);
        // This must stop the test on a mismatch, because the loop below uses the list's count to
        // index s.volumes.
        ASSERT_EQ(list.GetCount(), static_cast<int>(s.volumes.size()));
        for (int i = 0; i < list.GetCount(); ++i) {
            CStoreInfo* store = list.GetStore(i);
            ASSERT_NE(store, nullptr);
            EXPECT_EQ(store->m_info.cbSize, 240u);
            // Either of the top two bits is enough.
            EXPECT_NE(store->m_info.dwDeviceType & 0xC0000000u, 0u);
            ASSERT_EQ(store->GetPartitionCount(), 1);
            EXPECT_EQ(store->GetPartition(0)->cbSize, 296u);
            EXPECT_EQ(std::u16string(store->GetPartition(0)->szVolumeName), s.volumes[static_cast<std::size_t>(i)]);
            EXPECT_EQ(store->GetPartition(1), nullptr);
            EXPECT_EQ(store->GetPartition(-1), nullptr);
        }
        EXPECT_EQ(list.GetStore(list.GetCount()), nullptr);
        EXPECT_EQ(list.GetStore(-1), nullptr);
    }
}

}  // namespace

// The flash store "DSK1:": boot-area sector transfers and its partitions, re-created and formatted
// the way the updater does it, with the FAT utility library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/core/process.h"
#include "platform/devices/flash_store.h"

namespace fs = std::filesystem;

namespace {

// The sector data travels through the pointers in the scatter list, so the control call gets no
// output buffer. SG_REQ already ends in one SG_BUF, so the raw block adds room for size() - 1
// more: two buffers need sizeof(SG_REQ) plus one SG_BUF. bufs must hold at least one entry, or the
// subtraction wraps around.
BOOL Transfer(HANDLE store, DWORD code, DWORD start, DWORD count, std::vector<SG_BUF> bufs) {
    std::vector<std::uint8_t> raw(sizeof(SG_REQ) + (bufs.size() - 1) * sizeof(SG_BUF));
    auto* req = reinterpret_cast<SG_REQ*>(raw.data());
    req->sr_start = start;
    req->sr_num_sec = count;
    req->sr_num_sg = static_cast<DWORD>(bufs.size());
    req->sr_status = 0;
    req->sr_callback = nullptr;
    for (std::size_t i = 0; i < bufs.size(); ++i) req->sr_sglist[i] = bufs[i];
    DWORD ret = 0;
    return DeviceIoControl(store, code, req, static_cast<DWORD>(raw.size()), nullptr, 0, &ret, nullptr);
}

class FlashStore : public ::testing::Test {
protected:
    // Removing the flash folder before the store is opened gives each test the default partitions
    // and unwritten boot sectors. The two volume folders are only created if absent, so files
    // already in them stay.
    void SetUp() override {
        fs::remove_all(wce::dev::FlashDir());
        for (const char* v : {"ResidentFlash", "DataFlash"}) fs::create_directories(wce::DeviceRoot() + "/" + v);
        store = OpenStore(u"DSK1:");
        ASSERT_NE(store, INVALID_HANDLE_VALUE);
    }
    void TearDown() override { CloseHandle(store); }
    HANDLE store = INVALID_HANDLE_VALUE;
};

TEST_F(FlashStore, BootAreaSectorsReadBackAndEndAt8191) {
    std::vector<BYTE> a(2048, 0xA5), b(4096);
    // The cast keeps the low byte: b[19] is 247 and b[20] is 260 - 256 = 4. The changing pattern
    // stands out from the constant 0xA5 in a, so a wrong join between the buffers shows.
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<BYTE>(i * 13);
    // Three sectors written from two buffers, read back into one.
    ASSERT_TRUE(Transfer(store, IOCTL_DISK_WRITE, 2561, 3, {{a.data(), 2048}, {b.data(), 4096}}));
    std::vector<BYTE> back(3 * 2048);
    // Sector 2561 must hold a, and sectors 2562 and 2563 the 4096 bytes of b, hence the second
    // comparison starts at byte 2048.
    ASSERT_TRUE(Transfer(store, IOCTL_DISK_READ, 2561, 3, {{back.data(), static_cast<DWORD>(back.size())}}));
    EXPECT_TRUE(std::equal(a.begin(), a.end(), back.begin()));
    EXPECT_TRUE(std::equal(b.begin(), b.end(), back.begin() + 2048));
    // Sectors never written read as zero; the last sector is 8191.
    std::vector<BYTE> one(2048, 0xFF);
    // The buffer was filled with 0xFF, so a zero in it can only come from the transfer.
    ASSERT_TRUE(Transfer(store, IOCTL_DISK_READ, 8191, 1, {{one.data(), 2048}}));
    EXPECT_EQ(one[0], 0);
    // A range the store does not have, or an empty one, gives error 27; a list too small for a
    // valid range gives ERROR_INVALID_PARAMETER. Two sectors from 8191 would need sector 8192, and
    // two sectors need 4096 bytes where the last row offers 2048.
    struct Bad {
        const char* name;
        DWORD start, count, bufLen;
        DWORD err;
    } bad[] = {
        {"past the end", 8192, 1, 2048, 27},
        {"running over the end", 8191, 2, 4096, 27},
        {"no sectors", 0, 0, 2048, 27},
        {"buffer smaller than the sectors", 0, 2, 2048, ERROR_INVALID_PARAMETER},
    };
    std::vector<BYTE> big(4096);
    for (auto& c : bad) {
        EXPECT_FALSE(Transfer(store, IOCTL_DISK_READ, c.start, c.count, {{big.data(), c.bufLen}})) << c.name;
        EXPECT_EQ(GetLastError(), c.err) << c.name;
    }
    DWORD ret;
    // Four bytes cannot hold an SG_REQ, so the request must be refused by its length.
    EXPECT_FALSE(DeviceIoControl(store, IOCTL_DISK_READ, big.data(), 4, nullptr, 0, &ret, nullptr));
    // A removable store takes no sector transfers here.
    EXPECT_FALSE(Transfer(store, 0x12345, 0, 1, {{big.data(), 2048}}));
}

TEST_F(FlashStore, RepartitionAndFormatWithTheFatUtility) {
    fs::create_directories(wce::DeviceRoot() + "/Windows");
    // The copy has to be in place before LoadLibraryW below, which gets only the bare file name.
    fs::copy_file(HU_FATUTIL, wce::DeviceRoot() + "/Windows/Fatutil.DLL", fs::copy_options::overwrite_existing);
    // A file and a subfolder, so that the empty folder after the format proves both were cleared.
    std::ofstream(wce::DeviceRoot() + "/DataFlash/agps.bin") << "data";
    fs::create_directories(wce::DeviceRoot() + "/DataFlash/sub");

    // The default layout: the data partition has 7168 sectors.
    HANDLE part3 = OpenPartition(store, u"part03");
    ASSERT_NE(part3, INVALID_HANDLE_VALUE);
    PARTINFO pi{};
    // The caller states the record's size before the call; pi is reused for the later queries with
    // this value still set.
    pi.cbSize = sizeof pi;
    ASSERT_TRUE(GetPartitionInfo(part3, &pi));
    EXPECT_EQ(pi.snNumSectors, 7168u);
    EXPECT_EQ(pi.bPartType, 0x0E);
    EXPECT_EQ(std::u16string(pi.szFileSys), u"exfat.dll");
    EXPECT_EQ(pi.dwAttributes, static_cast<DWORD>(PARTITION_ATTRIBUTE_MOUNTED));

    HMODULE fat = LoadLibraryW(u"Fatutil.DLL");
    ASSERT_NE(fat, nullptr);
    auto format = reinterpret_cast<PFN_FORMATVOLUME>(GetProcAddressW(fat, u"FormatVolume"));
    ASSERT_NE(format, nullptr);
    const DWORD opts[5] = {2048, 512, 64, 2, 18};
    // The same format call is made twice: refused while the partition is mounted, accepted once it
    // is dismounted.
    EXPECT_EQ(format(part3, nullptr, opts, nullptr, nullptr), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(fs::exists(wce::DeviceRoot() + "/DataFlash/agps.bin"));  // a mounted volume is left alone
    EXPECT_EQ(DismountPartition(part3), TRUE);
    EXPECT_EQ(format(part3, nullptr, opts, nullptr, nullptr), 0u);
    // The format clears the volume's folder but must leave the folder itself, since is_empty
    // throws on a missing path.
    EXPECT_TRUE(fs::is_empty(wce::DeviceRoot() + "/DataFlash"));
    // Mounted again on purpose, so that the delete that follows meets a mounted partition.
    EXPECT_NE(MountPartition(part3), FALSE);

    // Re-created: both deleted, then Part02 takes all but 7168 sectors and Part03 the rest.
    EXPECT_FALSE(DeletePartition(store, u"Part03"));  // mounted
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    ASSERT_EQ(DismountPartition(part3), TRUE);
    ASSERT_TRUE(DeletePartition(store, u"Part03"));
    EXPECT_FALSE(GetPartitionInfo(part3, &pi));  // the open handle outlives its partition
    CloseHandle(part3);
    EXPECT_EQ(OpenPartition(store, u"Part03"), INVALID_HANDLE_VALUE);
    HANDLE part2 = OpenPartition(store, u"Part02");
    ASSERT_EQ(DismountPartition(part2), TRUE);
    ASSERT_TRUE(DeletePartition(store, u"Part02"));
    CloseHandle(part2);
    STOREINFO si{};
    si.cbSize = sizeof si;
    ASSERT_TRUE(GetStoreInfo(store, &si));
    EXPECT_EQ(si.dwBytesPerSector, 2048u);
    EXPECT_EQ(si.dwPartitionCount, 0u);
    const SECTORNUM biggest = si.snBiggestPartCreatable;
    // With no partition left, the largest one that can be created is the whole partition area.
    EXPECT_EQ(biggest, wce::dev::kPartitionSectors);
    // Taking biggest - 7168 leaves exactly 7168 sectors, which the next store query must report.
    ASSERT_TRUE(CreatePartitionEx(store, u"Part02", 0x12, biggest - 7168));
    ASSERT_TRUE(GetStoreInfo(store, &si));
    EXPECT_EQ(si.snBiggestPartCreatable, 7168u);
    // One sector more than the 7168 that are free, so the disk counts as full and nothing is
    // created.
    EXPECT_FALSE(CreatePartitionEx(store, u"Part03", 0x0E, 7169));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    ASSERT_TRUE(CreatePartitionEx(store, u"Part03", 0x0E, si.snBiggestPartCreatable));
    // Refused on two counts, as the name is taken and no sector is free; the error code is
    // therefore not checked.
    EXPECT_FALSE(CreatePartitionEx(store, u"Part03", 0x0E, 1));
    part3 = OpenPartition(store, u"Part03");
    ASSERT_TRUE(GetPartitionInfo(part3, &pi));
    EXPECT_EQ(pi.dwAttributes, 0u);  // created dismounted
    EXPECT_EQ(std::u16string(pi.szVolumeName), u"\\DataFlash");
    EXPECT_NE(MountPartition(part3), FALSE);
    CloseHandle(part3);
    // The create call passed only a name, a type and a size, so the file system and the volume in
    // this line were filled in by the store.
    EXPECT_NE(wce::dev::FlashPartitionsText().find("part Part03 type=0x0E fs=exfat.dll volume=DataFlash sectors=7168 mounted=1"),
              std::string::npos)
        << wce::dev::FlashPartitionsText();
    FreeLibrary(fat);
}

TEST_F(FlashStore, RemovableStoresHaveFixedPartitions) {
    std::string card = wce::SystemDir() + "/cards/sdmmc";
    fs::create_directories(card);
    // The card must be mounted before OpenStore, as DSK2: is the store that stands for it here.
    ASSERT_EQ(wce::MountVolume(u"SDMMC", card), ERROR_SUCCESS);
    HANDLE sd = OpenStore(u"DSK2:");
    ASSERT_NE(sd, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenPartition(sd, u"Part00"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_FALSE(CreatePartitionEx(sd, u"Part01", 0x0B, 10));
    EXPECT_FALSE(DismountPartition(sd));  // a store handle is no partition
    CloseHandle(sd);
    // Unmounted after the store handle is closed, so the card does not stay behind for other tests
    // in this program.
    wce::UnmountVolume(u"SDMMC");
}

}  // namespace

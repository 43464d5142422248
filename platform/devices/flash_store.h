// The internal flash store "DSK1:": its boot area (2048-byte sectors 0-8191 in
// <root>/.system/flash/boot.img, read and written with IOCTL_DISK_READ/WRITE) and its partitions
// Part02 (\ResidentFlash) and Part03 (\DataFlash), kept in <root>/.system/flash/partitions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/types.h"
#include "platform/devices/storage.h"

#define IOCTL_DISK_READ 0x00075C08u
#define IOCTL_DISK_WRITE 0x00079C0Cu

// One scatter-gather transfer of whole sectors.
struct SG_BUF {
    PBYTE sb_buf;
    DWORD sb_len;
};
using PFN_REQDONE = DWORD (*)(struct SG_REQ*);
struct SG_REQ {
    DWORD sr_start;    // first sector
    DWORD sr_num_sec;  // sector count
    DWORD sr_num_sg;   // buffers in sr_sglist
    DWORD sr_status;   // set by the driver
    PFN_REQDONE sr_callback;
    SG_BUF sr_sglist[1];
};
using PSG_REQ = SG_REQ*;

// Storage manager calls on a store's partitions (the flash store's; a removable store has one
// fixed partition and refuses changes with ERROR_NOT_SUPPORTED).
BOOL GetStoreInfo(HANDLE store, PSTOREINFO info);
HANDLE OpenPartition(HANDLE store, LPCWSTR name);
BOOL GetPartitionInfo(HANDLE partition, PPARTINFO info);
// Exactly TRUE on success.
BOOL DismountPartition(HANDLE partition);
BOOL MountPartition(HANDLE partition);
BOOL DeletePartition(HANDLE store, LPCWSTR name);
BOOL CreatePartitionEx(HANDLE store, LPCWSTR name, BYTE partType, SECTORNUM sectors);

// Fatutil.DLL's export: formats (empties) a dismounted partition; options points to five 32-bit
// format options. 0 on success, else a system error number.
using PFN_FORMATVOLUME = DWORD (*)(HANDLE partition, void* diskInfo, const DWORD* options, void* progress,
                                   void* message);

namespace wce::dev {

inline constexpr DWORD kFlashSectorBytes = 2048;
inline constexpr DWORD kBootAreaSectors = 8192;
// Sectors after the boot area shared by the partitions.
inline constexpr SECTORNUM kPartitionSectors = 262144;
// The data partition's size in the default layout.
inline constexpr SECTORNUM kDataFlashSectors = 7168;

struct FlashPartition {
    std::string name;    // "Part02"
    BYTE type = 0;       // 0x12, 0x0E
    std::string fileSys;  // "FATFS", "exfat.dll"
    std::string volume;  // "ResidentFlash", "DataFlash"; empty for a partition no volume belongs to
    SECTORNUM sectors = 0;
    bool mounted = false;
};

std::string FlashDir();       // <root>/.system/flash
// Where the boot area, partition table and FAT states are kept: FlashDir(), or the staging slot's
// folder while one is open (flash_slot.h); likewise a volume's folder: <root>/<volume> or the slot's.
std::string FlashStateDir();
std::string FlashVolumeFolder(const std::string& volume);
std::string BootImagePath();  // boot.img in FlashStateDir()
// The partition table; the default layout when none was written.
std::vector<FlashPartition> ReadFlashPartitions();
DWORD WriteFlashPartitions(const std::vector<FlashPartition>& parts);
// Boot-area transfers of whole sectors; ERROR_SECTOR_NOT_FOUND outside sectors 0-8191.
DWORD ReadBootSectors(DWORD start, DWORD count, void* buffer);
DWORD WriteBootSectors(DWORD start, DWORD count, const void* buffer);
// Empties a dismounted partition's volume (its folder stays); the FAT utility's FormatVolume.
DWORD FormatFlashPartition(HANDLE partition);
// Removes everything inside <root>/<volume>; the folder itself stays.
DWORD EmptyVolumeFolder(const std::string& volume);
// At boot: every partition with a volume is mounted and its folder exists.
void MountFlashPartitionsAtBoot();
// The FAT state of a flash partition as the FAT checker finds it: damaged until the partition is
// formatted (devicectl flash fat damages or mends it). Kept in <root>/.system/flash/fat-damaged.
bool FlashFatDamaged(const std::string& partition);
DWORD SetFlashFatDamaged(const std::string& partition, bool damaged);
// For devicectl flash: one line per partition.
std::string FlashPartitionsText();

}  // namespace wce::dev

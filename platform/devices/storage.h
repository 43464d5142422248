// The storage manager: stores (the internal flash and each mounted removable volume) and their
// partitions, with the device's STOREINFO and PARTINFO records.
#pragma once

#include <cstddef>

#include "platform/core/types.h"

using SECTORNUM = ULONGLONG;

// Device type bits of a store.
#define STORAGE_DEVICE_TYPE_REMOVABLE_MEDIA 0x80000000u
#define STORAGE_DEVICE_TYPE_REMOVABLE_DRIVE 0x40000000u
#define STORAGE_DEVICE_TYPE_FLASH 0x00000008u
#define STORAGE_DEVICE_TYPE_SRAM 0x00000010u
#define STORAGE_DEVICE_TYPE_USB 0x00000020u
#define STORAGE_DEVICE_TYPE_SD 0x00000040u
#define STORAGE_DEVICE_CLASS_BLOCK 0x1u
#define STORAGE_DEVICE_FLAG_READWRITE 0x1u
// Store and partition attributes.
#define STORE_ATTRIBUTE_REMOVABLE 0x02u
#define STORE_ATTRIBUTE_AUTOMOUNT 0x20u
#define PARTITION_ATTRIBUTE_MOUNTED 0x10u

struct STORAGEDEVICEINFO {
    DWORD cbSize;
    WCHAR szProfile[32];
    DWORD dwDeviceClass;
    DWORD dwDeviceType;
    DWORD dwDeviceFlags;
};
static_assert(sizeof(STORAGEDEVICEINFO) == 80);

struct STOREINFO {
    DWORD cbSize;  // 240
    WCHAR szDeviceName[8];
    WCHAR szStoreName[32];
    DWORD dwDeviceClass;
    DWORD dwDeviceType;
    STORAGEDEVICEINFO sdi;
    DWORD dwDeviceFlags;
    SECTORNUM snNumSectors;
    DWORD dwBytesPerSector;
    DWORD dwReserved1;
    SECTORNUM snFreeSectors;
    SECTORNUM snBiggestPartCreatable;
    FILETIME ftCreated;
    FILETIME ftLastModified;
    DWORD dwAttributes;
    DWORD dwPartitionCount;
    DWORD dwMountCount;
    DWORD dwReserved2;
};
static_assert(sizeof(STOREINFO) == 240);
static_assert(offsetof(STOREINFO, szStoreName) == 20 && offsetof(STOREINFO, dwDeviceType) == 88 &&
              offsetof(STOREINFO, sdi) == 92 && offsetof(STOREINFO, snNumSectors) == 176 &&
              offsetof(STOREINFO, dwAttributes) == 224);

struct PARTINFO {
    DWORD cbSize;  // 296
    WCHAR szPartitionName[32];
    WCHAR szFileSys[32];
    WCHAR szVolumeName[64];
    DWORD dwReserved1;
    SECTORNUM snNumSectors;
    FILETIME ftCreated;
    FILETIME ftLastModified;
    DWORD dwAttributes;
    BYTE bPartType;
    BYTE bReserved[3];
};
static_assert(sizeof(PARTINFO) == 296);
static_assert(offsetof(PARTINFO, szVolumeName) == 132 && offsetof(PARTINFO, snNumSectors) == 264 &&
              offsetof(PARTINFO, dwAttributes) == 288);

using PSTOREINFO = STOREINFO*;
using PPARTINFO = PARTINFO*;

// Enumerations are snapshots taken at the first call; they end with FALSE and ERROR_NO_MORE_ITEMS.
// The record's cbSize must hold its size on input.
HANDLE FindFirstStore(PSTOREINFO info);
BOOL FindNextStore(HANDLE h, PSTOREINFO info);
BOOL FindCloseStore(HANDLE h);
// Opens a store by device name ("DSK2:"); INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when absent.
HANDLE OpenStore(LPCWSTR deviceName);
HANDLE FindFirstPartition(HANDLE store, PPARTINFO info);
BOOL FindNextPartition(HANDLE h, PPARTINFO info);
BOOL FindClosePartition(HANDLE h);

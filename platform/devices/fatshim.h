// Fatshim.dll's interface: the store table it fills from the storage manager and the FAT check of
// one partition (the check reads the flash partitions' simulated FAT state).
#pragma once

#include <cstddef>

#include "platform/core/types.h"

// A name across the library's interface: UTF-16, zero-terminated, passed by value.
struct VxFatName {
    WCHAR text[32];
};
static_assert(sizeof(VxFatName) == 64);

// A partition: its name, its volume name without the leading "\" (empty when no volume belongs to
// it), then twelve words: sectors (low, high), attributes, partition type, eight reserved.
struct VxFatPartEntry {
    VxFatName name;
    VxFatName volume;
    DWORD words[12];
};
static_assert(sizeof(VxFatPartEntry) == 176);

// A store: its store name, its device name ("DSK1:"), its partitions.
struct VxFatStoreEntry {
    VxFatName storeName;
    VxFatName device;
    VxFatPartEntry parts[10];
    DWORD partCount;
};
static_assert(sizeof(VxFatStoreEntry) == 1892);

struct VxFatStoreTable {
    VxFatStoreEntry stores[10];
    DWORD storeCount;
};
static_assert(offsetof(VxFatStoreTable, storeCount) == 18920);

// Exports, looked up by these names. VxGetStoreInfo returns the number of stores found (at most 10);
// VxAllocFATBuf a non-zero handle (0 when the partition is unknown); VxGetFATStatus 0 when the
// partition's FAT is damaged (status 0), non-zero when it is sound (status 1) or cannot be judged
// (status 2).
using PFN_VXGETSTOREINFO = DWORD (*)(VxFatStoreTable* table);
using PFN_VXFREEFATBUF = void (*)(DWORD buffer);
using PFN_VXALLOCFATBUF = DWORD (*)(VxFatName store, VxFatPartEntry partition);
using PFN_VXGETFATSTATUS = DWORD (*)(VxFatName store, VxFatPartEntry partition, DWORD* status, DWORD buffer);

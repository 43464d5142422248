// System information: memory status, the device's OEM text and the object-store / RAM memory division.
#pragma once

#include "platform/core/types.h"

struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;  // percent of physical memory in use
    DWORD dwTotalPhys;
    DWORD dwAvailPhys;
    DWORD dwTotalPageFile;
    DWORD dwAvailPageFile;
    DWORD dwTotalVirtual;
    DWORD dwAvailVirtual;
};
using LPMEMORYSTATUS = MEMORYSTATUS*;
static_assert(sizeof(MEMORYSTATUS) == 32);

// Byte counts from the host's /proc/meminfo (swap as the page file), each clamped to 32 bits; the
// virtual space is the device's 2 GB process space.
void GlobalMemoryStatus(LPMEMORYSTATUS status);

#define SPI_GETOEMINFO 258

// SPI_GETOEMINFO: copies the device's OEM text (first line of <root>/.system/oeminfo.txt, UTF-8;
// "HU800-NAVI" when the file is missing) into pvParam, a buffer of uiParam bytes, cut to fit and
// NUL-terminated; FALSE with ERROR_INSUFFICIENT_BUFFER when it cannot hold even the NUL.
// Other actions: FALSE with ERROR_INVALID_PARAMETER.
BOOL SystemParametersInfoW(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni);
#define SystemParametersInfo SystemParametersInfoW

#define SYSDIV_CHANGED 0
#define SYSDIV_INVALIDPARAM 1

// The simulated split of the device's memory between the object store and RAM, kept in
// <root>/.system/memdiv ("store ram" in pages; 8192 and 24576 pages of 4096 bytes by default).
BOOL GetSystemMemoryDivision(LPDWORD storePages, LPDWORD ramPages, LPDWORD pageSize);
// SYSDIV_CHANGED, or SYSDIV_INVALIDPARAM with ERROR_INVALID_PARAMETER when storePages is 0 or above
// the total; ERROR_WRITE_FAULT when the state cannot be stored.
DWORD SetSystemMemoryDivision(DWORD storePages);

// Device notifications through message queues: a program asks for the arrival and removal of devices
// of a class, and each one reaches its queue as a DEVDETAIL message. The platform announces the
// mounted volumes ("SDMMC", "USB Disk") when a card goes in or out (`devicectl card`).
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/core/types.h"

#ifndef WCE_GUID_DEFINED
#define WCE_GUID_DEFINED
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
#endif

// The class of mounted file-system volumes; their notifications name the volume ("SDMMC").
inline constexpr GUID FATFS_MOUNT_GUID = {0x169E1941, 0x04CE, 0x4690, {0x97, 0xAC, 0x77, 0x61, 0x87, 0xEB, 0x67, 0xCC}};

// One notification: the device's class, whether it arrived (TRUE) or left, and its name. cbName is
// the name's length in bytes without its terminator; the terminating NUL follows the name in the
// message, which is offsetof(DEVDETAIL, szName) + cbName + 2 bytes long.
struct DEVDETAIL {
    GUID guidDevClass;
    DWORD dwReserved;
    BOOL fAttached;
    int cbName;
    WCHAR szName[1];
};
static_assert(offsetof(DEVDETAIL, szName) == 28 && sizeof(DEVDETAIL) == 32);
using PDEVDETAIL = DEVDETAIL*;

// Asks for notifications of devices of the class (NULL or all zero bytes: every class) into the queue
// behind hMsgQ (an end of a queue made by CreateMsgQueue); with fAll the devices present now are
// announced at once. Returns the request's handle, or NULL with ERROR_INVALID_HANDLE (no queue) or
// ERROR_OUTOFMEMORY (too many requests). While a request lasts it counts as a writer of the queue.
HANDLE RequestDeviceNotifications(const GUID* devClass, HANDLE hMsgQ, BOOL fAll);
BOOL StopDeviceNotifications(HANDLE h);

namespace wce::dev {

// Announces that a volume was mounted (attached) or taken out, to every request of its class. A
// queue that is full or too small for the message misses it (with a debug line).
void AnnounceVolume(std::u16string_view name, bool attached);

}  // namespace wce::dev

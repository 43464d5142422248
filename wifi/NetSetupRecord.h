// The access-point record APINFO (292 bytes): WZC's configuration of a network followed by the Wi-Fi
// manager's own settings; also the record layout of NetSetup.cfg after its 4-byte format word.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/types.h"
#include "platform/wifi/wzcsapi.h"

// The manager's own settings of a network.
struct APUSERDATA {
    WCHAR szKey[26];       // key text, zero-terminated when shorter; written records keep it empty
    DWORD dwAddressMode;   // 1 static addresses, 0 DHCP
    WORD wIpAddress[4];    // one number per octet, first octet first
    WORD wSubnetMask[4];
    WORD wGateway[4];
    WORD wDns1[4];
    WORD wDns2[4];
};
static_assert(sizeof(APUSERDATA) == 96);
static_assert(offsetof(APUSERDATA, dwAddressMode) == 52 && offsetof(APUSERDATA, wIpAddress) == 56 &&
              offsetof(APUSERDATA, wDns2) == 88);

struct APINFO {
    WZC_WLAN_CONFIG wzcConfig;
    APUSERDATA userData;
};
static_assert(sizeof(APINFO) == 292);
static_assert(offsetof(APINFO, userData) == 196);

#define ADDRESS_MODE_DHCP 0
#define ADDRESS_MODE_STATIC 1

// NetSetup.cfg: this word, then the records in list order; no count (file size / 292).
inline constexpr DWORD kNetSetupFormat = 0x00010000;
inline constexpr const WCHAR* kNetSetupFolder = u"\\ResidentFlash\\VxRestore\\NETWISP";
inline constexpr const WCHAR* kNetSetupPath = u"\\ResidentFlash\\VxRestore\\NETWISP\\NetSetup.cfg";

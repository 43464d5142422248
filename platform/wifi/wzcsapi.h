// The wireless configuration client (WZC): its records, the interface calls (enumerate, query, set
// the preferred list, refresh, free), the pass-phrase derivation, and the event record the service
// writes into the named queue "WzcEventLoggingQueue".
//
// WZC_WLAN_CONFIG is kept in files by the programs (196 bytes, the device's 32-bit layout): its
// pointer members are 32-bit fields that carry no meaning here. INTF_ENTRY_EX and INTFS_KEY_TABLE
// stay in the caller's process and hold real pointers; the lists they carry (RAW_DATA) are owned by
// the entry and freed by WZCDeleteIntfObjEx (the table's names by LocalFree of the table's array).
//
// Calls answer for the device root's adapter, whichever backend the root uses (platform/wifi
// backend.h): ERROR_SUCCESS, or ERROR_INVALID_PARAMETER for a missing argument, ERROR_FILE_NOT_FOUND
// for an interface that is not there, ERROR_NOT_READY when the backend cannot be reached.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/types.h"

#define NDIS_802_11_LENGTH_SSID 32

struct NDIS_802_11_SSID {
    ULONG SsidLength;  // bytes, 0-32
    UCHAR Ssid[NDIS_802_11_LENGTH_SSID];
};
static_assert(sizeof(NDIS_802_11_SSID) == 36);

struct NDIS_802_11_CONFIGURATION_FH {
    ULONG Length;
    ULONG HopPattern;
    ULONG HopSet;
    ULONG DwellTime;
};
struct NDIS_802_11_CONFIGURATION {
    ULONG Length;
    ULONG BeaconPeriod;
    ULONG ATIMWindow;
    ULONG DSConfig;  // frequency in kHz
    NDIS_802_11_CONFIGURATION_FH FHConfig;
};
static_assert(sizeof(NDIS_802_11_CONFIGURATION) == 32);

// 32-bit device pointer fields (stored as found, never followed).
struct RAW_DATA32 {
    DWORD dwDataLen;
    DWORD pData;
};

struct WZC_EAPOL_PARAMS {
    BOOL bEnable8021x;
    DWORD dwEapFlags;
    DWORD dwEapType;
    DWORD dwAuthDataLen;
    DWORD pbAuthData;  // 32-bit device pointer
};
static_assert(sizeof(WZC_EAPOL_PARAMS) == 20);

// Privacy (encryption status) values.
enum : ULONG {
    Ndis802_11WEPEnabled = 0,
    Ndis802_11WEPDisabled = 1,
    Ndis802_11WEPKeyAbsent = 2,
    Ndis802_11WEPNotSupported = 3,
    Ndis802_11Encryption2Enabled = 4,  // TKIP
    Ndis802_11Encryption2KeyAbsent = 5,
    Ndis802_11Encryption3Enabled = 6,  // AES
    Ndis802_11Encryption3KeyAbsent = 7,
};
// AuthenticationMode values.
enum : ULONG {
    Ndis802_11AuthModeOpen = 0,
    Ndis802_11AuthModeShared = 1,
    Ndis802_11AuthModeAutoSwitch = 2,
    Ndis802_11AuthModeWPA = 3,
    Ndis802_11AuthModeWPAPSK = 4,
    Ndis802_11AuthModeWPANone = 5,
    Ndis802_11AuthModeWPA2 = 6,
    Ndis802_11AuthModeWPA2PSK = 7,
};
// InfrastructureMode values.
enum : ULONG { Ndis802_11IBSS = 0, Ndis802_11Infrastructure = 1, Ndis802_11AutoUnknown = 2 };

// dwCtlFlags of a configuration.
#define WZCCTL_WEPK_PRESENT 0x00000001u
#define WZCCTL_WEPK_XFORMAT 0x00000002u
#define WZCCTL_VOLATILE 0x00000004u
#define WZCCTL_POLICY 0x00000008u
#define WZCCTL_ONEX_ENABLED 0x00000010u

#define WZC_CTL_EAP_ENABLED 0x80000000u  // dwEapFlags: 802.1X wanted
#define WZC_EAP_TYPE_TLS 13

struct WZC_WLAN_CONFIG {
    ULONG Length;  // sizeof(WZC_WLAN_CONFIG)
    DWORD dwCtlFlags;
    UCHAR MacAddress[6];  // BSSID
    UCHAR Reserved[2];
    NDIS_802_11_SSID Ssid;
    ULONG Privacy;
    LONG Rssi;  // dBm
    ULONG NetworkTypeInUse;
    NDIS_802_11_CONFIGURATION Configuration;
    ULONG InfrastructureMode;
    UCHAR SupportedRates[8];
    ULONG KeyIndex;
    ULONG KeyLength;
    UCHAR KeyMaterial[32];
    ULONG AuthenticationMode;
    RAW_DATA32 rdUserData;
    WZC_EAPOL_PARAMS EapolParams;
    RAW_DATA32 rdNetworkData;
    ULONG WPAMCastCipher;
    ULONG ulMediaType;
};
static_assert(sizeof(WZC_WLAN_CONFIG) == 196);
static_assert(offsetof(WZC_WLAN_CONFIG, Ssid) == 16 && offsetof(WZC_WLAN_CONFIG, Privacy) == 52 &&
              offsetof(WZC_WLAN_CONFIG, Rssi) == 56 && offsetof(WZC_WLAN_CONFIG, InfrastructureMode) == 96 &&
              offsetof(WZC_WLAN_CONFIG, KeyIndex) == 108 && offsetof(WZC_WLAN_CONFIG, KeyLength) == 112 &&
              offsetof(WZC_WLAN_CONFIG, KeyMaterial) == 116 && offsetof(WZC_WLAN_CONFIG, AuthenticationMode) == 148 &&
              offsetof(WZC_WLAN_CONFIG, EapolParams) == 160 && offsetof(WZC_WLAN_CONFIG, WPAMCastCipher) == 188);

// A list of configurations (the visible and the preferred networks): NumberOfItems entries follow.
struct WZC_802_11_CONFIG_LIST {
    ULONG NumberOfItems;
    ULONG Index;  // the first entry to try
    WZC_WLAN_CONFIG Config[1];
};
static_assert(sizeof(WZC_802_11_CONFIG_LIST) == 204);
// Bytes of a list of n entries.
constexpr DWORD WzcConfigListSize(ULONG n) {
    return static_cast<DWORD>(offsetof(WZC_802_11_CONFIG_LIST, Config) + sizeof(WZC_WLAN_CONFIG) * (n ? n : 1));
}

struct RAW_DATA {
    DWORD dwDataLen;
    LPBYTE pData;
};

struct INTF_KEY_ENTRY {
    LPWSTR wszGuid;  // the adapter's name
};
struct INTFS_KEY_TABLE {
    DWORD dwNumIntfs;
    INTF_KEY_ENTRY* pIntfs;  // LocalFree the names, then the array
};

struct INTF_ENTRY_EX {
    LPWSTR wszGuid;  // the adapter, given by the caller
    LPWSTR wszDescr;
    ULONG ulMediaState;  // MEDIA_STATE_*
    ULONG ulMediaType;
    ULONG ulPhysicalMediaType;
    INT nInfraMode;
    INT nAuthMode;
    INT nWepStatus;
    DWORD dwCtlFlags;
    DWORD dwCapabilities;
    RAW_DATA rdSSID;        // NDIS_802_11_SSID bytes of the associated network (empty: none)
    RAW_DATA rdBSSID;       // its 6-byte BSSID
    RAW_DATA rdBSSIDList;   // WZC_802_11_CONFIG_LIST of the visible networks
    RAW_DATA rdStSSIDList;  // WZC_802_11_CONFIG_LIST of the preferred networks
    RAW_DATA rdCtrlData;
    BOOL bInitialized;
    DWORD nWPAMCastCipher;
};

// Field flags of the interface calls (dwInFlags, *pdwOutFlags).
#define INTF_ALL 0xFFFFFFFFu
#define INTF_ALL_FLAGS 0x0000FFFFu
#define INTF_SSID 0x00020000u
#define INTF_PREFLIST 0x00040000u
#define INTF_BSSID 0x01000000u
#define INTF_BSSIDLIST 0x02000000u
#define INTF_LIST_SCAN 0x08000000u
#define INTF_ALL_OIDS 0x7FFFFFFFu

// Fills the table with the names of the adapters WZC serves (none: dwNumIntfs 0).
DWORD WZCEnumInterfaces(LPWSTR pSrvAddr, INTFS_KEY_TABLE* pIntfs);
// Fills the entry of the adapter pIntf->wszGuid; *pdwOutFlags says which fields came.
DWORD WZCQueryInterfaceEx(LPWSTR pSrvAddr, DWORD dwInFlags, INTF_ENTRY_EX* pIntf, LPDWORD pdwOutFlags);
// With INTF_PREFLIST: the adapter's preferred list becomes pIntf->rdStSSIDList (a list of 0 entries,
// or no data, empties it). WZC then associates with the first preferred network in range whose
// key the access point accepts.
DWORD WZCSetInterfaceEx(LPWSTR pSrvAddr, DWORD dwInFlags, INTF_ENTRY_EX* pIntf, LPDWORD pdwOutFlags);
// With INTF_LIST_SCAN: asks the adapter for a new scan.
DWORD WZCRefreshInterfaceEx(LPWSTR pSrvAddr, DWORD dwInFlags, INTF_ENTRY_EX* pIntf, LPDWORD pdwOutFlags);
// Frees what a query put into the entry (not the caller's wszGuid).
void WZCDeleteIntfObjEx(INTF_ENTRY_EX* pIntf);
// Frees the names and the array of a table from WZCEnumInterfaces.
void WZCFreeKeyTable(INTFS_KEY_TABLE* pIntfs);

// The IEEE 802.11i pre-shared key: PBKDF2-HMAC-SHA1 of the pass phrase (8-63 bytes) with the
// configuration's SSID bytes as salt, 4096 iterations, 32 bytes into KeyMaterial (KeyLength 32).
// A pass phrase outside 8-63 bytes, or an SSID length above 32, leaves the configuration unchanged.
void WZCPassword2Key(WZC_WLAN_CONFIG* pwzcConfig, LPCSTR cszPassword);

// ---- the event queue ----
#define WZC_EVENT_QUEUE_NAME u"WzcEventLoggingQueue"

// Event ids.
enum : LONG {
    WZC_EVENT_STARTED = -1,
    WZC_EVENT_ASSOCIATING = 1,
    WZC_EVENT_ASSOCIATION_FAILED = 2,
    WZC_EVENT_ASSOCIATED = 3,
    WZC_EVENT_EAPOL_CLOSED = 4,
    WZC_EVENT_AUTHENTICATING = 5,
    WZC_EVENT_AUTHENTICATED = 6,
    WZC_EVENT_AUTH_CANCELLED = 7,
    WZC_EVENT_AUTH_FAILED = 8,
    WZC_EVENT_AUTH_RETRY = 9,
    WZC_EVENT_EXHAUSTED = 10,
    WZC_EVENT_REAUTHENTICATING = 11,
    WZC_EVENT_NETWORK_AVAILABLE = 12,
    WZC_EVENT_ASSOCIATED_8021X = 13,
    WZC_EVENT_CONFIGURED = 14,
};

struct WZC_EVENT_RECORD {
    LONG lEventId;
    DWORD dwReserved;
    char szSsid[33];  // UTF-8, zero-terminated
    UCHAR Reserved1[11];
    ULONG ulInfrastructureMode;  // 0 ad hoc
    WCHAR wszAdapter[264];       // the adapter's name
};
static_assert(sizeof(WZC_EVENT_RECORD) == 584);
static_assert(offsetof(WZC_EVENT_RECORD, szSsid) == 8 && offsetof(WZC_EVENT_RECORD, ulInfrastructureMode) == 52);

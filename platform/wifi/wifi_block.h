// The Wi-Fi state shared by every process of one device root (internal to platform/wifi and
// devicectl): one block mapped from <root>/.system/wifi.state, read and changed only under the
// kernel lock (wce::kernel::Lock). It holds the root's choice of backend and, for the simulated
// adapter, everything the adapter, its access points and its DHCP server know. A block of another
// layout is started afresh.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wifi/wzcsapi.h"

namespace wce::wifi {

constexpr std::uint32_t kWifiMagic = 0x49464957u;  // "WIFI"
constexpr std::uint32_t kWifiVersion = 2;
constexpr int kMaxAps = 24;
constexpr int kMaxPreferred = 8;
constexpr int kMaxSubscriptions = 16;

enum BackendKind : std::uint32_t { kBackendSim = 0, kBackendWpa = 1 };
enum ApSecurity : std::uint32_t { kSecOpen = 0, kSecWep = 1, kSecWpa = 2, kSecWpa2 = 3 };
enum DhcpMode : std::uint32_t { kDhcpOk = 0, kDhcpNone = 1, kDhcpLinkLocal = 2 };

// A simulated access point.
struct SimAp {
    std::uint32_t inUse;
    std::uint32_t ssidLen;
    std::uint8_t ssid[32];
    std::uint8_t bssid[6];
    std::uint8_t reserved[2];
    std::int32_t rssi;  // dBm
    std::uint32_t security;  // ApSecurity
    std::uint32_t adhoc;
    // What the access point accepts, derived from its key when it was added (the key text itself
    // is not kept): the 32-byte PSK of WPA and WPA2, the 5 or 13 key bytes of WEP.
    std::uint32_t materialLen;
    std::uint8_t material[32];
};
static_assert(sizeof(SimAp) == 96);

// A process's request for adapter notifications into one of its message queues.
struct Subscription {
    std::uint32_t inUse;
    std::uint32_t id;
    std::uint32_t queue;
    std::uint32_t serial;
    std::uint32_t mask;
    std::int32_t pid;
    std::uint64_t start;
};
static_assert(sizeof(Subscription) == 32);

// An IPv4 lease or static set-up, addresses in host order.
struct SimLease {
    std::uint32_t ip, mask, gateway, dhcpServer, dns1, dns2;
    std::uint32_t dhcp;  // 1 from DHCP, 0 static
    std::int32_t obtained, expires;  // seconds since 1970
};

struct WifiBlock {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint64_t size;

    // the root's choice: the simulated adapter, or wpa_supplicant's control socket
    std::uint32_t backend;  // BackendKind
    std::uint32_t reserved0;
    char wpaCtrlDir[256];
    char wpaIfname[32];

    // the simulated adapter
    std::uint32_t present;  // plugged in
    std::uint32_t bound;    // bound by NDIS
    std::uint8_t mac[6];
    std::uint8_t reserved1[2];
    std::uint32_t dhcpMode;  // DhcpMode
    std::uint32_t nextBssid;
    SimAp aps[kMaxAps];

    // WZC's preferred list of the adapter and its state of association
    std::uint32_t prefCount;
    std::uint32_t prefGen;       // raised by every change of the list
    std::uint32_t triedPrefGen;  // the list the last failed attempt was made with
    std::uint32_t associated;
    std::uint32_t assocSsidLen;
    std::uint8_t assocSsid[32];
    std::uint8_t assocBssid[6];
    std::uint8_t reserved2[2];
    std::uint64_t associatedAtMs;  // monotonic
    WZC_WLAN_CONFIG preferred[kMaxPreferred];

    // addresses: the lease in force, and one that the DHCP server grants once the association's
    // events have been read (or 3 s after the association)
    std::uint32_t leaseActive;
    std::uint32_t leasePending;
    SimLease lease;
    SimLease pending;
    std::uint32_t routeGen;  // raised by every change of address or route
    std::uint32_t scans;     // scans asked for

    // the unit's power as the adapter last saw it (the window server that ran; 0 while off): a
    // new one is a power-on, after which the adapter starts unassociated with an empty preferred list
    std::int32_t powerPid;
    std::uint32_t announceOwed;  // set at power-on: the first scan with a network in range gives event 12
    std::uint64_t powerStart;
    // WZC's "network available" (event 12) while unassociated: the last one (monotonic ms) and the
    // rescan period after which a scan gives it again (0: 60 s)
    std::uint64_t lastAnnounceMs;
    std::uint32_t rescanPeriodMs;
    std::uint32_t reserved4;

    // notification requests of "UIO1:"
    std::uint32_t nextSubscription;
    std::uint32_t reserved3;
    Subscription subs[kMaxSubscriptions];
};
static_assert(offsetof(WifiBlock, aps) % 8 == 0 && offsetof(WifiBlock, preferred) % 4 == 0);

// The block of this device root (mapped on first use; aborts when it cannot be mapped, as the
// drivers' block does). Read and change it only while holding wce::kernel::Lock.
WifiBlock* Block();

// The simulated adapter's name and description.
inline constexpr const char16_t* kSimAdapterName = u"NETRTWLANU1";
inline constexpr const char* kSimAdapterDescr = "Wireless LAN USB adapter";

}  // namespace wce::wifi

// The simulated adapter's controls, as the hands and the air around it would change it (devicectl
// and tests): plugging the adapter in and out, access points appearing, going and fading, and how
// the DHCP server answers. Each change writes the WZC events, adapter notifications and route
// changes that follow it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wifi/wifi_block.h"

namespace wce::wifi::sim {

struct ApSpec {
    std::string ssid;           // bytes, 1-32
    bool hasBssid = false;
    std::uint8_t bssid[6] = {};
    std::int32_t rssi = -50;    // dBm
    ApSecurity security = kSecOpen;
    std::string key;            // WPA/WPA2: pass phrase of 8-63 bytes; WEP: 5 or 13 characters, or 10 or 26 hex digits
    bool adhoc = false;
};

// "" on success, else what is wrong. An access point with the same SSID is replaced.
std::string AddAp(const ApSpec& spec);
// False when no access point has that SSID.
bool RemoveAp(const std::string& ssid);
bool SetApRssi(const std::string& ssid, std::int32_t dbm);
void SetAdapterPresent(bool present);
void SetDhcpMode(DhcpMode mode);
// WZC's rescan period while unassociated, after which a scan announces the networks in range again
// (event 12); 0 gives the service's 60 s. Tests shorten it.
void SetRescanPeriod(std::uint32_t ms);

}  // namespace wce::wifi::sim

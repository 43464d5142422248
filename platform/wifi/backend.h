// The Wi-Fi adapter behind the wireless configuration client, IP Helper and the drivers "UIO1:" and
// "NDS0:": one interface, two backends, chosen per device root (`devicectl wifi backend`):
//
// - the simulated adapter (the default): its state lives in the root's Wi-Fi block, so every
//   program and devicectl see one adapter with its access points; each change is made by the
//   process that asks for it, which also writes the WZC events, the notifications and the route
//   change that follow it.
// - wpa_supplicant's control socket for a real adapter (an operator or a test starts
//   wpa_supplicant; the backend never starts it nor changes links or addresses): scans, networks and
//   the association through the socket, addresses and routes from rtnetlink, WZC events and
//   notifications from a monitor thread of the process that watches the adapter.
//
// What a caller gets is what WZC and IP Helper return: configurations as WZC_WLAN_CONFIG records,
// addresses as numbers (host order).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/ndis.h"
#include "platform/wifi/wzcsapi.h"

namespace wce::wifi {

// What WZCQueryInterfaceEx reports of an adapter.
struct InterfaceState {
    std::u16string description;
    bool connected = false;   // media state
    std::string ssid;         // of the association (bytes), empty when none
    std::uint8_t bssid[6] = {};
    std::vector<WZC_WLAN_CONFIG> visible;    // the last scan
    std::vector<WZC_WLAN_CONFIG> preferred;  // the preferred list as set
};

// One adapter as IP Helper reports it.
struct AdapterAddresses {
    std::string name;         // ANSI
    std::string description;
    std::uint8_t mac[6] = {};
    std::uint32_t index = 1;
    bool dhcp = true;
    std::uint32_t ip = 0, mask = 0, gateway = 0, dhcpServer = 0;  // 0 none
    std::vector<std::uint32_t> dns;
    std::int32_t leaseObtained = 0, leaseExpires = 0;
};

class Backend : public wce::dev::WifiNic {
public:
    // WZC: the adapters it serves (none while the adapter is out or unbound).
    virtual std::vector<std::u16string> Interfaces() = 0;
    virtual DWORD Query(std::u16string_view intf, InterfaceState* out) = 0;
    virtual DWORD SetPreferred(std::u16string_view intf, const std::vector<WZC_WLAN_CONFIG>& list) = 0;
    virtual DWORD Refresh(std::u16string_view intf) = 0;
    // IP Helper.
    virtual bool Addresses(std::vector<AdapterAddresses>* out) = 0;
    // Changes at each change of the adapter's addresses or routes. Called under the kernel lock (by
    // the change handle's waits): it must neither block nor take other locks.
    virtual std::uint32_t RouteGenerationLocked() = 0;
    // How often a change handle's waiters look again (0: every change wakes them).
    virtual DWORD RoutePollMs() { return 0; }
    // The process watches the adapter (a WZC client started, notifications asked for): a backend
    // that needs a monitor thread starts it here.
    virtual void Watch() {}
};

// The backend of this process's device root, as the root's Wi-Fi block chooses it.
Backend* CurrentBackend();

// The backend in use and the adapter's state, one "name: value" line each: backend, adapter,
// SSID, BSSID, address, preferred SSIDs (never a key).
std::string StatusText();

// Installs the backends as the source of "UIO1:" and "NDS0:" (done when the library loads).
void InstallNicSource();

}  // namespace wce::wifi

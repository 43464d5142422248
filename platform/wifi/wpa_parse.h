// wpa_supplicant's control-socket texts as records: scan results, "key=value" replies (STATUS,
// SIGNAL_POLL), unsolicited events, and the SSID escapes it prints. Pure functions over bytes, each
// field checked; what does not parse is left out (a line) or reported (a reply), never guessed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wifi/wzcsapi.h"

namespace wce::wifi::wpa {

// One network of SCAN_RESULTS.
struct ScanEntry {
    std::uint8_t bssid[6] = {};
    int frequency = 0;     // MHz
    int signal = 0;        // dBm (or the driver's level above 0)
    std::string flags;     // "[WPA2-PSK-CCMP][ESS]"
    std::string ssid;      // bytes, escapes undone
};

// Undoes wpa_supplicant's printing of an SSID (\\, \", \e, \n, \r, \t, \xNN); nullopt for a broken
// escape or more than 32 bytes.
std::optional<std::string> UnescapeSsid(std::string_view text);
// "aa:bb:cc:dd:ee:ff"; false for anything else.
bool ParseBssid(std::string_view text, std::uint8_t out[6]);

// The lines of a SCAN_RESULTS reply after its header; lines that do not hold five well-formed
// fields are skipped. At most 64 entries.
std::vector<ScanEntry> ParseScanResults(std::string_view reply);
// "key=value" lines (STATUS, SIGNAL_POLL); lines without '=' are skipped; at most 64 keys.
std::map<std::string, std::string> ParseKeyValues(std::string_view reply);
// A reply that is a non-negative number (ADD_NETWORK); nullopt for FAIL or anything else.
std::optional<int> ParseNetworkId(std::string_view reply);
// A reply of "OK" (with or without its line end).
bool IsOk(std::string_view reply);

// A scan entry as WZC reports a visible network: flags give Privacy, AuthenticationMode and the
// infrastructure mode, the signal gives Rssi (clamped to -120..100).
WZC_WLAN_CONFIG ToWzcConfig(const ScanEntry& e);

enum class EventKind { Other, Connected, Disconnected, ScanResults, WrongKey, AssocReject, Terminating };
struct Event {
    int priority = -1;  // the "<N>" prefix, -1 when absent
    EventKind kind = EventKind::Other;
    std::uint8_t bssid[6] = {};
    bool hasBssid = false;
};
// One unsolicited message ("<3>CTRL-EVENT-CONNECTED - Connection to 01:.. completed [id=0 id_str=]").
Event ParseEvent(std::string_view text);

// The SSID as SET_NETWORK takes it: hexadecimal digits (no quotes), so that any bytes pass.
std::string HexSsid(std::string_view ssid);
// Key material as hexadecimal digits.
std::string Hex(const std::uint8_t* bytes, std::size_t n);

}  // namespace wce::wifi::wpa

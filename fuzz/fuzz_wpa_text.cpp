// Fuzz target: wpa_supplicant's replies and events (scan results, key=value lines, network ids,
// unsolicited events, SSID escapes) through the parsers the wpa_supplicant backend uses.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/wifi/wpa_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace wce::wifi::wpa;
    for (const ScanEntry& e : ParseScanResults(text)) {
        if (e.ssid.size() > 32) __builtin_trap();
        WZC_WLAN_CONFIG c = ToWzcConfig(e);
        if (c.Ssid.SsidLength > 32) __builtin_trap();
    }
    (void)ParseKeyValues(text);
    (void)ParseNetworkId(text);
    (void)ParseEvent(text);
    if (auto s = UnescapeSsid(text)) {
        if (s->size() > 32) __builtin_trap();
        (void)HexSsid(*s);
    }
    return 0;
}

// Fuzz target: NetSetup.cfg's bytes through the record checks the Wi-Fi manager's loader makes, then
// each kept record's SSID text and display values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wifi/AccessPoint.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<APINFO> records;
    std::string why;
    if (!ParseNetSetup(data, size, &records, &why)) return 0;
    for (const APINFO& r : records) {
        if (r.wzcConfig.Ssid.SsidLength > 32) __builtin_trap();  // the loader's promise
        WCHAR ssid[33];
        GetSsidText(&r, ssid);
        (void)SsidBytes(&r);
        (void)IsEncrypted(&r);
        (void)GetSignalBars(&r);
    }
    return 0;
}

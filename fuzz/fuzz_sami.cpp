// Fuzz target: the SAMI caption loader on arbitrary bytes, then lookups around what it kept.
#include <cstddef>
#include <cstdint>

#include "players/video/SamiParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256 * 1024) return 0;
    CSamiParser p;
    p.LoadBuffer(reinterpret_cast<const char*>(data), size);
    WCHAR l1[kSamiLineChars], l2[kSamiLineChars];
    for (const auto& [start, cap] : p.Captions()) {
        if (cap.szLine1[kSamiLineChars - 1] != 0 || cap.szLine2[kSamiLineChars - 1] != 0) __builtin_trap();
        for (DWORD t : {start, start + 249u, start - 1u}) p.GetCurrentSamiCaption(t, l1, l2, 250);
    }
    for (DWORD t : {0u, 0xFFFFFFFFu, 125u}) p.GetCurrentSamiCaption(t, l1, l2, size % 500);
    return 0;
}

// Fuzz target: the navigation program's fix record as WM_COPYDATA hands it to the launcher.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "launcher/NaviRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    NaviFixRecord before;
    std::memset(&before, 0x5A, sizeof before);
    NaviFixRecord r = before;
    const DWORD n = static_cast<DWORD>(size);
    BOOL ok = ParseNaviFixRecord(size ? data : nullptr, n, &r);
    if (ok) {
        // Taken: exactly the first 136 bytes.
        if (size < kNaviRecordSize || std::memcmp(&r, data, sizeof r) != 0) __builtin_trap();
    } else {
        // Refused: only a short payload, and the record is untouched.
        if (size >= kNaviRecordSize || std::memcmp(&r, &before, sizeof r) != 0) __builtin_trap();
    }
    return 0;
}

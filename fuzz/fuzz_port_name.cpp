// Fuzz target: the port name of a WM_DEVICECHANGE record (header and name as the platform hands
// them: a 12-byte header and a buffer of 260 characters behind it).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "launcher/LauncherFrame.h"

// Input: one byte for the receiving buffer's size, then the record's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int chars = data[0] % 64;
    std::vector<std::uint8_t> record(12 + 260 * 2, 0);
    std::memcpy(record.data(), data + 1, std::min(size - 1, record.size()));
    std::vector<WCHAR> name(static_cast<std::size_t>(chars) + 1, u'#');
    BOOL ok = CLauncherFrame::GetPortName(reinterpret_cast<const DEV_BROADCAST_HDR*>(record.data()), name.data(), chars);
    if (chars == 0) {
        if (ok || name[0] != u'#') __builtin_trap();
        return 0;
    }
    // Always terminated within the buffer; a name only from a port record.
    std::size_t len = 0;
    while (len < static_cast<std::size_t>(chars) && name[len]) ++len;
    if (len >= static_cast<std::size_t>(chars)) __builtin_trap();
    DWORD type;
    std::memcpy(&type, record.data() + 4, 4);
    if (ok && (type != DBT_DEVTYP_PORT || len == 0)) __builtin_trap();
    if (name[static_cast<std::size_t>(chars)] != u'#') __builtin_trap();
    return 0;
}

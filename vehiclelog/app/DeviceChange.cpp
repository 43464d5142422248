// ReadDeviceChangePort: the bounded read of a device notification.
#include "vehiclelog/app/DeviceChange.h"

#include <cstdint>
#include <cstring>

// Copies a port name out of an untyped byte block, checking the size and type fields first and
// clearing `name` only once they pass.
bool ReadDeviceChangePort(const void* payload, std::size_t available, std::u16string* name) {
    if (!payload || available < 12 || !name) return false;
    std::uint32_t size = 0, type = 0;
    std::memcpy(&size, payload, 4);
    std::memcpy(&type, static_cast<const std::uint8_t*>(payload) + 4, 4);
    if (type != 3 || size < 12) return false;
    const std::size_t bytes = size < available ? size : available;
    const auto* p = static_cast<const std::uint8_t*>(payload) + 12;
    name->clear();
    // Steps in whole 2-byte units: with bytes = 17 it reads offsets 0 and 2 and leaves the odd
    // last byte.
    for (std::size_t off = 0; off + 2 <= bytes - 12; off += 2) {
        char16_t c;
        std::memcpy(&c, p + off, 2);
        if (!c) break;
        name->push_back(c);
    }
    return true;
}

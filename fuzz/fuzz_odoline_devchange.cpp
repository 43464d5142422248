// libFuzzer target: a device-change payload read by the vehicle log gives a name that lies within
// the bytes it had, and never crashes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vehiclelog/app/DeviceChange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string name;
    if (!ReadDeviceChangePort(data, size, &name)) return 0;
    if (size < 12 || 12 + name.size() * 2 > size) __builtin_trap();
    for (char16_t c : name)
        if (c == 0) __builtin_trap();
    return 0;
}

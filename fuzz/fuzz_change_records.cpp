// The traffic-data backup's walk of change records: names taken only from within the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "utilities/tpegbackup/TpegCrc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::u16string> names;
    tpegbackup::AppendChangedNames(data, size, &names);
    for (const auto& n : names)
        if (n.empty() || n.size() * 2 + 12 > size) __builtin_trap();
    return 0;
}

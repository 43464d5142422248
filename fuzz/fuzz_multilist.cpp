// libFuzzer target: any "multilist.dat" text gives conflict lists of programs 0-21 with at most 22
// entries each, every entry a program index, and never crashes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "launcher/MultiList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ConflictList lists[kProgramEntries];
    std::memset(lists, 0xA5, sizeof lists);
    int records = ParseMultiList(reinterpret_cast<const char*>(data), size, lists);
    if (records < 0 || static_cast<std::size_t>(records) > size) __builtin_trap();
    for (const ConflictList& l : lists) {
        if (l.count > static_cast<std::uint32_t>(kProgramEntries)) __builtin_trap();
        for (std::uint32_t i = 0; i < l.count; ++i)
            if (l.index[i] >= static_cast<std::uint32_t>(kProgramEntries)) __builtin_trap();
    }
    return 0;
}

// Fuzz target: "\SDMMC\update.lst" read as the update program reads it (256-byte pieces); every
// name it deletes lies on the card.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "update/app/UpdateFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 64 * 1024) return 0;
    std::FILE* fp = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!fp) return 0;
    for (const std::u16string& path : hu::update::ReadUpdateList(fp)) {
        if (path.compare(0, 7, u"\\SDMMC\\") != 0 || path.size() <= 7) __builtin_trap();
        // No part of the name is "..".
        std::size_t start = 7;
        for (;;) {
            const std::size_t end = path.find_first_of(u"\\/", start);
            if (path.compare(start, (end == std::u16string::npos ? path.size() : end) - start, u"..") == 0)
                __builtin_trap();
            if (end == std::u16string::npos) break;
            start = end + 1;
        }
    }
    std::fclose(fp);
    return 0;
}

// Fuzz target: the version-resource reader on arbitrary files (ELF section walk and record checks).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/core/version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<unsigned char> rec;
    if (wce::version::ExtractRecordFromElf(data, size, &rec) == ERROR_SUCCESS) {
        // Whatever is accepted must be a well-formed record, and queries on its block stay inside.
        if (wce::version::ValidateRecord(rec.data(), rec.size()) != rec.size()) __builtin_trap();
        std::vector<unsigned char> block(12 + rec.size());
        std::uint32_t total = static_cast<std::uint32_t>(block.size());
        std::memcpy(block.data(), "HUVB", 4);
        std::memcpy(block.data() + 4, &total, 4);
        std::uint32_t tr = wce::version::kTranslation;
        std::memcpy(block.data() + 8, &tr, 4);
        std::memcpy(block.data() + 12, rec.data(), rec.size());
        void* p = nullptr;
        UINT len = 0;
        VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\ProductVersion", &p, &len);
        VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &p, &len);
    }
    // The record checker alone on raw input.
    wce::version::ValidateRecord(data, size);
    return 0;
}

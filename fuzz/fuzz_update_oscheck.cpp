// Fuzz target: the library's OS-part check (CheckOSCRC) on an arbitrary card package over a device
// root with a seeded boot area: it always ends, and the check never writes the store.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/update_fuzz_root.h"
#include "platform/devices/flash_store.h"
#include "update/lib/BootAreaImage.h"
#include "update/lib/UpdateRecords.h"
#include "update/lib/VxUpdate.h"

namespace {
std::string g_base;
std::vector<std::uint8_t> g_toc;

std::vector<std::uint8_t> Toc() {
    std::vector<std::uint8_t> v(2 * hu::update::kSectorBytes);
    if (wce::dev::ReadBootSectors(hu::update::kTocSector, 2, v.data()) != 0) __builtin_trap();
    return v;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_base = hu::fuzz::MakeUpdateFuzzRoot("oscheck", {"ResidentFlash"});
    for (auto& image : hu::update::MakeBootArea("1.0.24"))
        if (wce::dev::WriteBootSectors(image.start, static_cast<DWORD>(image.data.size() / hu::update::kSectorBytes),
                                       image.data.data()) != 0)
            abort();
    g_toc = Toc();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4 * 1024 * 1024) return 0;
    std::ofstream(g_base + "/card/DeviceUpdate.dat", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    CheckOSCRC(u"\\SDMMC\\DeviceUpdate.dat");
    if (Toc() != g_toc) __builtin_trap();
    return 0;
}

// Fuzz target: the library's OS-part check (CheckOSCRC) on an arbitrary card package over a device
// root with a seeded boot area: it always ends, and the check never writes the store.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/kernel.h"
#include "platform/core/pathmap.h"
#include "platform/core/sync.h"
#include "platform/devices/flash_store.h"
#include "update/lib/BootAreaImage.h"
#include "update/lib/UpdateRecords.h"
#include "update/lib/VxUpdate.h"

namespace {
std::string g_base;
std::vector<std::uint8_t> g_toc;

void RemoveRoot() {
    wce::kernel::DestroyAll();
    std::error_code ec;
    std::filesystem::remove_all(g_base, ec);
}

std::vector<std::uint8_t> Toc() {
    std::vector<std::uint8_t> v(2 * hu::update::kSectorBytes);
    if (wce::dev::ReadBootSectors(hu::update::kTocSector, 2, v.data()) != 0) __builtin_trap();
    return v;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "hu-fuzz-oscheck-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) abort();
    g_base = tmpl;
    std::filesystem::create_directories(tmpl + "/root/ResidentFlash");
    std::filesystem::create_directories(tmpl + "/card");
    setenv("DEVICE_ROOT", (tmpl + "/root").c_str(), 1);
    wce::DeviceRoot();
    CloseHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    std::atexit(RemoveRoot);
    if (wce::MountVolume(u"SDMMC", tmpl + "/card") != ERROR_SUCCESS) abort();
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

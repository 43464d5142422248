// Fuzz target: the package walk and the data-backup reader on arbitrary card files; nothing may be
// written outside the device root, and the reader always ends.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/update_fuzz_root.h"
#include "update/app/UpdateDecoder.h"

namespace {
std::string g_base;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_base = hu::fuzz::MakeUpdateFuzzRoot("update", {"ResidentFlash/VxRestore", "DataFlash"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256 * 1024) return 0;
    for (const char* name : {"/card/DeviceUpdate.dat", "/card/BackupData.dat", "/card/BackupDataAGPS.dat"})
        std::ofstream(g_base + name, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
    hu::update::UpdateContext ctx;
    ctx.productVersion = u"HU800-NAVI";
    ctx.nVerCheck = size > 0 && (data[0] & 1);
    hu::update::CUpdateDecoder dec(ctx);
    dec.SetUpdateFile();
    dec.SetUpdateBackupDataFile(FALSE);
    dec.SetUpdateBackupDataFile(TRUE);
    // Only the root and the card may hold anything.
    for (auto& e : std::filesystem::directory_iterator(g_base)) {
        auto n = e.path().filename().string();
        if (n != "root" && n != "card") __builtin_trap();
    }
    std::error_code ec;
    std::filesystem::remove_all(g_base + "/root/ResidentFlash", ec);
    std::filesystem::remove_all(g_base + "/root/DataFlash", ec);
    std::filesystem::create_directories(g_base + "/root/ResidentFlash/VxRestore");
    std::filesystem::create_directories(g_base + "/root/DataFlash");
    return 0;
}

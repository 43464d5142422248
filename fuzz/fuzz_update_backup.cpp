// Fuzz target: the data-backup reader alone on an arbitrary "\SDMMC\BackupData.dat" and its AGPS
// twin: a restore writes only below its own folder ("\ResidentFlash\VxRestore", "\DataFlash") and
// always ends.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/update_fuzz_root.h"
#include "update/app/UpdateDecoder.h"

namespace {
namespace fs = std::filesystem;
std::string g_base;

void FreshRoot() {
    std::error_code ec;
    for (const char* v : {"/root/ResidentFlash", "/root/DataFlash"}) fs::remove_all(g_base + v, ec);
    fs::create_directories(g_base + "/root/ResidentFlash/VxRestore");
    fs::create_directories(g_base + "/root/DataFlash");
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_base = hu::fuzz::MakeUpdateFuzzRoot("backup", {"ResidentFlash/VxRestore", "DataFlash"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256 * 1024) return 0;
    for (const char* name : {"/card/BackupData.dat", "/card/BackupDataAGPS.dat"})
        std::ofstream(g_base + name, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
    hu::update::UpdateContext ctx;
    hu::update::CUpdateDecoder dec(ctx);
    dec.SetUpdateBackupDataFile(FALSE);
    // The ordinary restore touches nothing of the flash but its folder.
    for (auto& e : fs::directory_iterator(g_base + "/root/ResidentFlash"))
        if (e.path().filename() != "VxRestore") __builtin_trap();
    if (!fs::is_empty(g_base + "/root/DataFlash")) __builtin_trap();
    dec.SetUpdateBackupDataFile(TRUE);
    for (auto& e : fs::directory_iterator(g_base))
        if (e.path().filename() != "root" && e.path().filename() != "card") __builtin_trap();
    FreshRoot();
    return 0;
}

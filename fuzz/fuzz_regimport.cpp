// Fuzz target: the registry import file on arbitrary bytes, installing or removing (first byte).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/ui/RegImport.h"
#include "platform/core/devroot.h"
#include "platform/core/kernel.h"
#include "platform/core/sync.h"
#include "platform/registry/registry.h"

namespace {
std::string g_root;

// The fuzzer's root and its kernel region go when the run ends.
void RemoveRoot() {
    wce::kernel::DestroyAll();
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
}

std::string g_file;

// Removes every key the input created so the registry stays small between inputs.
void ClearRoot(HKEY root) {
    WCHAR name[256];
    for (;;) {
        DWORD len = 256;
        if (RegEnumKeyExW(root, 0, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (RegDeleteKeyW(root, name) != ERROR_SUCCESS) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "hu-fuzz-regimport-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) abort();
    setenv("DEVICE_ROOT", tmpl.c_str(), 1);
    g_root = tmpl;
    // The layer's statics must exist before the handler is registered, so that they outlive it.
    wce::DeviceRoot();
    CloseHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    std::atexit(RemoveRoot);
    g_file = wce::DeviceRoot() + "/in.reg";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 8 * 1024) return 0;
    std::ofstream(g_file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    CRegFile f;
    f.SetProgramFolder(u"\\ResidentFlash\\Movara");
    f.ImportFile(u"\\in.reg", (data[0] & 1) ? TRUE : FALSE);
    ClearRoot(HKEY_LOCAL_MACHINE);
    ClearRoot(HKEY_CURRENT_USER);
    ClearRoot(HKEY_CLASSES_ROOT);
    return 0;
}

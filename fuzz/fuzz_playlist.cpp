// Fuzz target: the playlist file reader on arbitrary bytes, then a save and reload of what it kept.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/ui/PlayList.h"
#include "platform/core/devroot.h"
#include "platform/core/kernel.h"
#include "platform/core/sync.h"

namespace {
std::string g_root;

// The fuzzer's root and its kernel region go when the run ends.
void RemoveRoot() {
    wce::kernel::DestroyAll();
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
}
std::string g_file;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "hu-fuzz-playlist-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) abort();
    setenv("DEVICE_ROOT", tmpl.c_str(), 1);
    g_root = tmpl;
    // The layer's statics must exist before the handler is registered, so that they outlive it.
    wce::DeviceRoot();
    CloseHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    std::atexit(RemoveRoot);
    g_file = wce::DeviceRoot() + "/PlayList";
    // Records naming "\a" (any case) find an existing file and are kept.
    std::ofstream(wce::DeviceRoot() + "/a") << "x";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    std::ofstream(g_file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
    CPlayList pl;
    pl.LoadFile(u"\\PlayList");
    int n = pl.GetCount();
    for (int i = 0; i < n; ++i) {
        if (!pl.GetItem(FALSE, static_cast<UINT>(i)) || !pl.GetItem(TRUE, static_cast<UINT>(i))) __builtin_trap();
    }
    if (n > 0) {
        pl.SetCurrent(TRUE, static_cast<UINT>(data[0]) % static_cast<UINT>(n));
        pl.DeleteItem(FALSE, 0);
    }
    // What was kept saves and reloads whole.
    if (!pl.SaveFile(u"\\PlayList")) __builtin_trap();
    CPlayList back;
    if (!back.LoadFile(u"\\PlayList") || back.GetCount() != pl.GetCount()) __builtin_trap();
    return 0;
}

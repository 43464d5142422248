// A temporary device root and card for the updater's fuzz targets: made once, removed at exit.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>

#include "platform/core/devroot.h"
#include "platform/core/kernel.h"
#include "platform/core/pathmap.h"
#include "platform/core/sync.h"

namespace hu::fuzz {

inline std::string& UpdateFuzzBase() {
    static std::string base;
    return base;
}

// Makes <tmp>/root (the device root, with the folders given under it) and <tmp>/card (mounted as the
// card); returns <tmp>. The objects and files are removed when the process ends.
inline std::string MakeUpdateFuzzRoot(const char* tag, std::initializer_list<const char*> rootFolders) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string("hu-fuzz-") + tag + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) abort();
    UpdateFuzzBase() = tmpl;
    for (const char* folder : rootFolders) std::filesystem::create_directories(tmpl + "/root/" + folder);
    std::filesystem::create_directories(tmpl + "/card");
    setenv("DEVICE_ROOT", (tmpl + "/root").c_str(), 1);
    wce::DeviceRoot();
    CloseHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    std::atexit([] {
        wce::kernel::DestroyAll();
        std::error_code ec;
        std::filesystem::remove_all(UpdateFuzzBase(), ec);
    });
    if (wce::MountVolume(u"SDMMC", tmpl + "/card") != ERROR_SUCCESS) abort();
    return tmpl;
}

}  // namespace hu::fuzz

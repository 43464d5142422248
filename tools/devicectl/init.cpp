// devicectl init: creates or refreshes the device root's folders and inserts the sample card.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"
#include "platform/core/utf.h"
#include "platform/registry/registry.h"
#include "tools/devicectl/command.h"

namespace devicectl {

// The sample storage card that `init` and `card in` use when no folder is given.
std::string SampleCardFolder() { return wce::SystemDir() + "/cards/sdmmc"; }
bool InstallDevTrustKey();

bool MakeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0) {
        std::printf("created %s\n", path.c_str());
        return true;
    }
    if (errno == EEXIST) return true;
    std::fprintf(stderr, "devicectl: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

}  // namespace devicectl

DEVICECTL_COMMAND(init, "init", "init                      create or refresh the device root") {
    if (!args.empty()) {
        std::fprintf(stderr, "usage: devicectl init\n");
        return 2;
    }
    const std::string& root = wce::DeviceRoot();
    std::printf("device root %s\n", root.c_str());
    bool ok = true;
    for (const char* f : {"ResidentFlash", "ResidentFlash/Common", "Windows", "Temp"})
        ok = devicectl::MakeFolder(root + "/" + f) && ok;
    ok = devicectl::MakeFolder(wce::SystemDir() + "/cards") && ok;
    ok = devicectl::MakeFolder(devicectl::SampleCardFolder()) && ok;
    if (!ok) return 1;
    LONG rc = wce::reg::SeedDefaults();
    if (rc != ERROR_SUCCESS) {
        std::fprintf(stderr, "devicectl: cannot seed the registry (error %d)\n", static_cast<int>(rc));
        return 1;
    }
    std::printf("registry seeded\n");
    if (!devicectl::InstallDevTrustKey()) return 1;
    if (wce::MountedVolumes().empty()) {
        DWORD err = wce::MountVolume(u"SDMMC", devicectl::SampleCardFolder());
        if (err != ERROR_SUCCESS) {
            std::fprintf(stderr, "devicectl: cannot insert the sample card (error %u)\n", err);
            return 1;
        }
        std::printf("card in: SDMMC -> %s\n", devicectl::SampleCardFolder().c_str());
    } else {
        for (auto& v : wce::MountedVolumes())
            std::printf("mounted: %s -> %s\n", wce::ToUtf8(v.name).c_str(), v.hostFolder.c_str());
    }
    return 0;
}

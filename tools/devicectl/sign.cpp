// devicectl sign FILE [--as DEVICEPATH] [--key KEY.pem] [--digest]: signs a program for the device's
// trust check (FILE.sig), or with --digest a data file (an update package) over its SHA-256, with the
// build's development key, or the key named by --key or $HU_SIGNING_KEY. A
// signature holds for one device path: FILE's own (a device path, or a host path inside the root or
// a mounted card), or the one named by --as.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/pathmap.h"
#include "platform/core/utf.h"
#include "platform/devices/trust/trust.h"
#include "tools/devicectl/command.h"

#ifndef HU_DEV_SIGNING_KEY
#define HU_DEV_SIGNING_KEY ""
#endif

namespace devicectl {

// The build's development signing key (made at configure time in the build tree).
std::string DevSigningKeyPath() {
    if (const char* env = std::getenv("HU_SIGNING_KEY"); env && *env) return env;
    return HU_DEV_SIGNING_KEY;
}

bool ReadText(const std::string& path, std::string* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    *out = s.str();
    return static_cast<bool>(f) || f.eof();
}

}  // namespace devicectl

DEVICECTL_COMMAND(sign, "sign", "sign FILE [--as PATH] [--key KEY.pem] [--digest]  sign a card program or data file (FILE.sig) for its device path") {
    std::string file, as, key = devicectl::DevSigningKeyPath();
    bool digest = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--digest") {
            digest = true;
        } else if (args[i] == "--key" && i + 1 < args.size()) {
            key = args[++i];
        } else if (args[i] == "--as" && i + 1 < args.size()) {
            as = args[++i];
        } else if (file.empty() && args[i].rfind("--", 0) != 0) {
            file = args[i];
        } else {
            file.clear();
            break;
        }
    }
    if (file.empty()) {
        std::fprintf(stderr, "usage: devicectl sign FILE [--as DEVICEPATH] [--key KEY.pem] [--digest]\n");
        return 2;
    }
    // A device path ("\SDMMC\Tools\x.exe") names a file of the device root.
    std::string host = file;
    std::u16string devicePath = wce::FromUtf8(as);
    if (file[0] == '\\') {
        DWORD err = wce::MapPath(wce::FromUtf8(file), wce::PathMust::Exist, &host);
        if (err != ERROR_SUCCESS) {
            std::fprintf(stderr, "devicectl: %s not found on the device (error %u)\n", file.c_str(), err);
            return 1;
        }
        if (devicePath.empty()) devicePath = wce::FromUtf8(file);
    } else if (devicePath.empty()) {
        std::error_code ec;
        devicePath = wce::DevicePathOf(std::filesystem::absolute(host, ec).lexically_normal().string());
        if (devicePath.empty()) {
            std::fprintf(stderr,
                         "devicectl: %s is not on the device; name the device path it starts from with --as\n",
                         file.c_str());
            return 1;
        }
    }
    std::string pem;
    if (key.empty() || !devicectl::ReadText(key, &pem)) {
        std::fprintf(stderr, "devicectl: cannot read the signing key %s\n", key.empty() ? "(none built)" : key.c_str());
        return 1;
    }
    DWORD err = wce::SignHostFile(pem, host, devicePath, digest);
    if (err != ERROR_SUCCESS) {
        std::fprintf(stderr, "devicectl: cannot sign %s (error %u%s)\n", file.c_str(), err,
                     err == ERROR_INVALID_DATA   ? ": not an Ed25519 private key"
                     : err == ERROR_INVALID_NAME ? ": not a device path"
                                                 : "");
        return 1;
    }
    std::printf("signed %s for %s -> %s.sig\n", file.c_str(), wce::ToUtf8(devicePath).c_str(), host.c_str());
    return 0;
}

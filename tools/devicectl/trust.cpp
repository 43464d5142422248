// devicectl trust PUBKEY: adds an Ed25519 public key (PEM file) to the device's trusted keys for
// programs from removable media; also installs the build's development key at `init`.
#include <cstdio>
#include <string>

#include "platform/devices/trust/trust.h"
#include "tools/devicectl/command.h"

#ifndef HU_DEV_PUBLIC_KEY
#define HU_DEV_PUBLIC_KEY ""
#endif

namespace devicectl {

bool ReadText(const std::string& path, std::string* out);

// Adds the key in the PEM file; prints what it did. Returns the exit code.
int TrustKeyFile(const std::string& path) {
    std::string pem;
    if (!ReadText(path, &pem)) {
        std::fprintf(stderr, "devicectl: cannot read %s\n", path.c_str());
        return 1;
    }
    std::string fp;
    DWORD err = wce::AddTrustedKey(pem, &fp);
    if (err != ERROR_SUCCESS) {
        std::fprintf(stderr, "devicectl: %s: %s\n", path.c_str(),
                     err == ERROR_INVALID_DATA ? "not an Ed25519 public key" : "cannot store the key");
        return 1;
    }
    std::printf("trusted key %s (%s)\n", fp.c_str(), path.c_str());
    return 0;
}

// `devicectl init`: the build's development public key becomes a trusted key of the root.
bool InstallDevTrustKey() {
    std::string path = HU_DEV_PUBLIC_KEY;
    std::string pem;
    if (path.empty() || !ReadText(path, &pem)) {
        std::printf("no development signing key in this build; no key trusted\n");
        return true;
    }
    return TrustKeyFile(path) == 0;
}

}  // namespace devicectl

DEVICECTL_COMMAND(trust, "trust", "trust PUBKEY.pem            trust a key for programs from removable media") {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: devicectl trust PUBKEY.pem\n");
        return 2;
    }
    return devicectl::TrustKeyFile(args[0]);
}

// What the package reader and writer use of the update controller: the progress position, the
// options, the device's product text, the folders the DRM backup carries and the firmware search.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/types.h"

namespace hu::update {

inline constexpr int SIZE_APP_UPDATE_PROGRESS = 650;

struct UpdateContext {
    std::atomic<int> m_nProgress{0};
    int m_nOSUpdateCompleteProgress = 0;
    bool nVerCheck = false;            // option N_VER_CHECK: accept a package of another project
    std::u16string productVersion;     // GetProductVersion()
    std::vector<std::u16string> m_arrRestoreFolder;  // folders the DRM backup carries
    // MicomFileCheck in its search mode: writes the first firmware file's name (relative to
    // "\ResidentFlash") into the 260-byte buffer; TRUE when there is one.
    std::function<BOOL(char* name)> micomSearch;
    // The package writer's version text; empty: the installed system's ("\ResidentFlash\VersionVx.txt").
    std::string packageVersion;
    // The SHA-256 the package's signature was verified over. When set, the package reader hashes
    // every byte it reads of the package and refuses a package that is not the one checked (a card
    // swapped or a file changed after the check).
    std::optional<std::array<std::uint8_t, 32>> packageDigest;
    // Where the package reader, while it hashes, leaves a copy of the package's head and OS part
    // (the bytes checked) for the library's OS write; empty: no copy.
    std::u16string osPartCopy;
};

// The device's product text: the OEM information, or "Vx_VER 1.X.X" when it is empty.
std::u16string GetProductVersion();
// The search mode of MicomFileCheck: the first "\ResidentFlash\MicomFirmware*.hex".
BOOL FindMicomFirmware(char* name260);

}  // namespace hu::update

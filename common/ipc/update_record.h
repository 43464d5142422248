// The update package the device installed last, as the update program leaves it for the launcher:
// the 64 bytes of the package's signature file "\SDMMC\DeviceUpdate.dat.sig" in the registry value
// HKLM "Software\Vantelric\Update" "InstalledPackage" (REG_BINARY), written once the new system is in
// place. A package on the card whose signature file holds the same bytes is that package (a
// signature names the package's digest), so it is not offered again: a card taken out during the
// update keeps its package, which the run could not remove.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/registry/registry.h"

namespace hu::ipc {

inline constexpr const WCHAR* kUpdateKey = u"Software\\Vantelric\\Update";
inline constexpr const WCHAR* kInstalledPackageValue = u"InstalledPackage";
inline constexpr const WCHAR* kCardPackageSignature = u"\\SDMMC\\DeviceUpdate.dat.sig";
using PackageSignature = std::array<std::uint8_t, 64>;

// The card package's signature file, when it is exactly 64 bytes.
inline bool ReadCardPackageSignature(PackageSignature* sig) {
    HANDLE h = CreateFileW(kCardPackageSignature, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::uint8_t buf[65];
    DWORD got = 0;
    const BOOL read = ReadFile(h, buf, sizeof buf, &got, nullptr);
    CloseHandle(h);
    if (!read || got != sig->size()) return false;
    std::copy(buf, buf + sig->size(), sig->begin());
    return true;
}

// Records the installed package's signature; false when the registry refuses it.
inline bool RecordInstalledPackage(const PackageSignature& sig) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUpdateKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition) !=
        ERROR_SUCCESS)
        return false;
    const bool ok = RegSetValueExW(key, kInstalledPackageValue, 0, REG_BINARY, sig.data(),
                                   static_cast<DWORD>(sig.size())) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

// Whether the package on the card is the one the device installed last.
inline bool CardPackageInstalled() {
    PackageSignature card{}, installed{};
    if (!ReadCardPackageSignature(&card)) return false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUpdateKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = static_cast<DWORD>(installed.size());
    const bool read = RegQueryValueExW(key, kInstalledPackageValue, nullptr, &type, installed.data(), &size) ==
                          ERROR_SUCCESS &&
                      type == REG_BINARY && size == installed.size();
    RegCloseKey(key);
    return read && installed == card;
}

}  // namespace hu::ipc

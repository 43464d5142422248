// Small helpers of the function manager's tests: files at device paths, the storage card, a clean
// registry, the AV broadcasts a listener window got.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/ipc/messages.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/registry/registry.h"
#include "platform/windowing/tests/support.h"

namespace functest {

// Creates the file (and its folders) at a device path with the given bytes.
inline void PutFile(const std::u16string& path, const std::string& bytes = "x") {
    for (std::size_t i = 1; i < path.size(); ++i)
        if (path[i] == u'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << "cannot create a test file";
    DWORD written = 0;
    if (!bytes.empty()) WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

inline bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The storage card "SDMMC", an empty folder of the device root's card store.
inline void InsertCard() {
    std::string folder = wce::DeviceRoot() + "/.system/cards/sdmmc";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(wce::MountVolume(u"SDMMC", folder), 0u);
}

inline void RemoveCard() {
    wce::UnmountVolume(u"SDMMC");
    std::error_code ec;
    std::filesystem::remove_all(wce::DeviceRoot() + "/.system/cards/sdmmc", ec);
}

// Removes the keys the function manager reads and writes.
inline void ClearLauncherRegistry() {
    for (const char16_t* key : {u"Software\\Vantelric", u"ControlPanel"}) RegDeleteKeyW(HKEY_LOCAL_MACHINE, key);
    RegDeleteKeyW(HKEY_CURRENT_USER, u"SOFTWARE\\Tripdial");
    RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Vantelric");
}

inline DWORD RegDword(const char16_t* key, const char16_t* name, DWORD def = 0xDEADBEEF) {
    return wce::reg::GetDword(HKEY_LOCAL_MACHINE, key, name, def);
}

inline bool RegHas(const char16_t* key, const char16_t* name) {
    return RegDword(key, name, 0xDEADBEEF) != 0xDEADBEEF || RegDword(key, name, 0xBEEFDEAD) != 0xBEEFDEAD;
}

// The launcher's AV broadcasts (rear camera signal and off, AV input notice) that reached `listener`
// so far, in order: (message, (wParam, lParam)).
using Msgs = std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>>;
inline Msgs AvBroadcasts(HWND listener) {
    Msgs out;
    for (const wmtest::Seen& s : wmtest::Log())
        if (s.hwnd == listener &&
            (s.msg == WM_LAUN_REARCAM_SIGNAL || s.msg == WM_LAUN_REARCAM_OFF || s.msg == WM_LAUN_AVIN_NOTIFY))
            out.push_back({s.msg, {s.wp, s.lp}});
    return out;
}

}  // namespace functest

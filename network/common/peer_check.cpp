// Checks on what a client names in a request: its reply window and the files it wants written.
#include "network/common/peer_check.h"

#include "platform/core/pathmap.h"
#include "platform/core/utf.h"
#include "platform/windowing/winuser.h"

namespace hu::net {

namespace {

// True when a file name ends in ".exe" or ".dll" (any case).
bool ProgramOrLibraryName(std::u16string_view name) {
    if (name.size() < 4) return false;
    std::u16string_view ext = name.substr(name.size() - 4);
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    auto is = [&](std::u16string_view want) {
        for (std::size_t i = 0; i < 4; ++i)
            if (lower(ext[i]) != want[i]) return false;
        return true;
    };
    return is(u".exe") || is(u".dll");
}

}  // namespace

bool WindowBelongsTo(std::uint32_t window, DWORD senderPid) {
    HWND w = WindowFromU32(window);
    if (!w || !IsWindow(w)) return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    return pid != 0 && pid == senderPid;
}

bool WritablePath(std::u16string_view path) {
    // The check runs on the form the file layer opens: separators, "." components, trailing dots
    // and a trailing separator cannot hide the name.
    wce::DevicePathForm form;
    if (wce::NormalizeDevicePath(path, &form) != ERROR_SUCCESS) return false;
    if (form.comps.empty() || form.folderForm) return false;
    if (ProgramOrLibraryName(form.comps.back())) return false;
    // And on the file the open would reach, when a link inside the root leads elsewhere.
    wce::MappedPath m;
    if (wce::MapPathEx(path, wce::PathMust::ParentExist, &m) != ERROR_SUCCESS) return true;
    if (m.isRoot || m.isVolumeRoot) return false;
    std::u16string leaf = wce::FromUtf8(m.host.substr(m.host.rfind('/') + 1));
    return !ProgramOrLibraryName(leaf);
}

}  // namespace hu::net

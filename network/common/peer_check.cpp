// Checks on what a client names in a request: its reply window and the files it wants written.
#include "network/common/peer_check.h"

#include "platform/windowing/winuser.h"

namespace hu::net {

bool WindowBelongsTo(std::uint32_t window, DWORD senderPid) {
    HWND w = WindowFromU32(window);
    if (!w || !IsWindow(w)) return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    return pid != 0 && pid == senderPid;
}

bool WritablePath(std::u16string_view path) {
    // Trailing dots and spaces are dropped by the file system, so "x.exe." names x.exe.
    while (!path.empty() && (path.back() == u'.' || path.back() == u' ')) path.remove_suffix(1);
    if (path.size() < 4) return true;
    std::u16string_view ext = path.substr(path.size() - 4);
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    auto is = [&](std::u16string_view want) {
        for (std::size_t i = 0; i < 4; ++i)
            if (lower(ext[i]) != want[i]) return false;
        return true;
    };
    return !is(u".exe") && !is(u".dll");
}

}  // namespace hu::net

// Device-level requests: system notices, display power and message senders' image paths.
#include "platform/windowing/system.h"

#include <atomic>

#include "platform/core/kernel.h"

namespace wce::wm {

namespace {
std::atomic<bool> g_displayOn{true};
}

BOOL PostSystemNotice(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return PostMessageW(hwnd, msg, wParam, lParam);
}

BOOL SetDisplayPower(bool on) {
    g_displayOn = on;
    return TRUE;
}

bool DisplayPowered() { return g_displayOn; }

}  // namespace wce::wm

namespace wce {

std::u16string GetProcessImagePath(DWORD pid) {
    for (const auto& p : kernel::ListProcesses())
        if (p.pid == static_cast<int>(pid)) return p.exePath;
    return {};
}

std::u16string GetMessageSenderImagePath() {
    DWORD pid = GetMessageSenderProcessId();
    return pid == 0 ? std::u16string() : GetProcessImagePath(pid);
}

}  // namespace wce

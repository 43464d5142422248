// The simulated drivers' base: refusals, debug lines and registration by name.
#include "platform/devices/sim_device.h"

#include <cstdio>

#include "platform/core/debug.h"
#include "platform/core/handles.h"
#include "platform/core/utf.h"

namespace wce::dev {

// Gives drivers that work by control codes their shared behaviour: reads and writes fail with a
// zero count, and a refused control code leaves a debug line and an error. Registration ties a
// name to a factory, which runs at each open to supply the object behind the new handle.
BOOL SimDevice::Read(void*, DWORD, DWORD* read) {
    if (read) *read = 0;
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
}

BOOL SimDevice::Write(const void*, DWORD, DWORD* written) {
    if (written) *written = 0;
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
}

BOOL SimDevice::Refuse(DWORD code, const char* why) const {
    char line[160];
    // A long reason is cut so that the line fits 159 characters and the terminator.
    std::snprintf(line, sizeof line, "control 0x%08X refused: %s", static_cast<unsigned>(code), why);
    DeviceLog(name_, line);
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

void DeviceLog(const std::string& device, const std::string& text) {
    std::u16string line = FromUtf8("[" + device + "] " + text + "\r\n");
    OutputDebugStringW(line.c_str());
}

void RegisterSimDevice(std::u16string_view name, std::function<std::shared_ptr<StreamDevice>()> make) {
    RegisterDeviceOpener(name, [make](std::u16string_view, DWORD, DWORD, DWORD, DWORD) -> HANDLE {
        auto dev = make();
        if (!dev) {
            // The factory's own error is kept; a missing file is reported only when no error is
            // set.
            if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
        HANDLE h = AddHandle(std::move(dev));
        if (!h) return INVALID_HANDLE_VALUE;
        SetLastError(ERROR_SUCCESS);
        return h;
    });
}

}  // namespace wce::dev

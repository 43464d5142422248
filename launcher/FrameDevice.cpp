// Control codes to the unit's drivers opened by name.
#include "launcher/FrameDevice.h"

#include "platform/core/files.h"
#include "platform/core/handles.h"

// Runs one open, control and close cycle per call, so no driver handle outlives it and callers
// share no state.
BOOL LaunDeviceControl(LPCWSTR device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                       DWORD disposition, BOOL* opened) {
    if (opened) *opened = FALSE;
    HANDLE h = ::CreateFileW(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             disposition, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    if (opened) *opened = TRUE;
    DWORD returned = 0;
    BOOL ok = ::DeviceIoControl(h, code, in, inSize, out, outSize, &returned, nullptr);
    // Saved before CloseHandle, which may overwrite the thread's last error; the driver's own code
    // is put back for the caller.
    DWORD err = ok ? ERROR_SUCCESS : ::GetLastError();
    ::CloseHandle(h);
    if (!ok) ::SetLastError(err);
    return ok;
}

// How the GPS port reaches the serial driver: device names go through the device hook, so the
// port works whether or not CreateFileW already routes "COMn:" names to it.
#pragma once

#include "platform/core/devices_hook.h"
#include "platform/core/files.h"

namespace launcher_gps {

inline HANDLE PortCreateFile(LPCWSTR name, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    HANDLE h = INVALID_HANDLE_VALUE;
    if (wce::OpenDeviceByName(name, access, share, disposition, flags, &h)) return h;
    return CreateFileW(name, access, share, nullptr, disposition, flags, nullptr);
}

inline BOOL PortReadFile(HANDLE h, void* buffer, DWORD toRead, DWORD* read) {
    if (auto dev = wce::LookupStreamDevice(h)) return dev->Read(buffer, toRead, read);
    return ReadFile(h, buffer, toRead, read, nullptr);
}

inline BOOL PortWriteFile(HANDLE h, const void* buffer, DWORD toWrite, DWORD* written) {
    if (auto dev = wce::LookupStreamDevice(h)) return dev->Write(buffer, toWrite, written);
    return WriteFile(h, buffer, toWrite, written, nullptr);
}

}  // namespace launcher_gps

// Stream devices ("COM7:", "\\.\COM10:"): the hook through which CreateFileW, ReadFile and WriteFile
// reach drivers that live outside the core layer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/handles.h"
#include "platform/core/types.h"

namespace wce {

// A handle opened through a device opener. Its kind is ObjKind::Device; the driver implements the
// transfers and sets the last error itself when they fail.
class StreamDevice : public KernelObject {
public:
    ObjKind Kind() const override { return ObjKind::Device; }
    virtual BOOL Read(void* buffer, DWORD toRead, DWORD* read) = 0;
    virtual BOOL Write(const void* buffer, DWORD toWrite, DWORD* written) = 0;
    // DeviceIoControl: *returned is 0 on entry. A driver that takes no control codes refuses them all.
    virtual BOOL IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
        (void)code, (void)in, (void)inSize, (void)out, (void)outSize, (void)returned;
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
};

// Opens the named device (the whole name, e.g. u"COM7:") and returns a handle, or
// INVALID_HANDLE_VALUE with the last error set.
using DeviceOpener = std::function<HANDLE(std::u16string_view name, DWORD access, DWORD share,
                                          DWORD disposition, DWORD flagsAndAttributes)>;

// Registers an opener for device names that start with prefix (compared without regard to case)
// and end in ':'. A later registration of the same prefix replaces the earlier one, except that the
// drivers' library, when loaded on demand, leaves an opener the program registered itself.
void RegisterDeviceOpener(std::u16string_view prefix, DeviceOpener opener);

// For CreateFileW: when name is a device name some opener claims, opens it into *out and returns
// true; otherwise returns false and CreateFileW goes on with the file system. A driver's name that
// no opener claims yet loads the drivers' library first (once per process), so its drivers are
// reached whether or not the program was linked with it.
bool OpenDeviceByName(LPCWSTR name, DWORD access, DWORD share, DWORD disposition, DWORD flags, HANDLE* out);

// Loads a library of the layer from the folder the core library was loaded from (by file name, e.g.
// "libwce_wifi.so"), once per process however often it is asked; true when it is loaded. What it
// registers as it loads stays for the life of the process. For the layer's own parts that fill a
// hook of another part (drivers, the Wi-Fi adapter behind them), which a program may reach without
// calling into them.
bool LoadLayerLibrary(const std::string& fileName);

// The stream device behind a handle, or nullptr when the handle is not one (last error untouched).
std::shared_ptr<StreamDevice> LookupStreamDevice(HANDLE h);

}  // namespace wce

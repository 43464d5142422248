// The update library's device access and its lock of the system (UpdateLockSystem).
#include "update/lib/VxDevice.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"
#include "platform/devices/flash_store.h"
#include "platform/devices/ioctl.h"
#include "update/lib/VxUpdate.h"

namespace vxupdate {
namespace {

// Trace and Error both end here with a finished UTF-8 line. The line end is added after the
// conversion to UTF-16, so callers pass their text without one.
void Emit(const std::string& line) {
    std::u16string w = wce::FromUtf8(line);
    w += u"\r\n";
    OutputDebugStringW(w.c_str());
}

// Text longer than the buffer is cut at 1023 characters, since vsnprintf keeps the last byte for
// the NUL. The call uses up ap: the caller does va_start and va_end, and must not read ap again
// afterwards.
std::string Format(const char* fmt, va_list ap) {
    char buf[1024];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    return buf;
}

}  // namespace

void Trace(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    Emit("\x1b[1;36m[VxUpdate.dll] " + Format(fmt, ap) + "\x1b[0m");
    va_end(ap);
}

void Error(const char* file, int line, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // Only the file name goes into the trace: "update/lib/VxDevice.cpp" becomes "VxDevice.cpp",
    // and a name without a slash is used whole.
    const char* base = std::strrchr(file, '/');
    char head[256];
    std::snprintf(head, sizeof head, "ERROR: %s line %d:", base ? base + 1 : file, line);
    Emit(std::string(head) + "\x1b[1;31m" + Format(fmt, ap) + "\x1b[0m");
    va_end(ap);
}

namespace {
// Shared by ReadSector and WriteSector, which differ only in the control code. The whole transfer
// is described by one scatter/gather entry, so buffer must be one contiguous block of count *
// kFlashSectorBytes bytes.
bool Transfer(HANDLE store, DWORD code, std::uint8_t* buffer, DWORD first, DWORD count) {
    SG_REQ req{};
    req.sr_start = first;
    req.sr_num_sec = count;
    req.sr_num_sg = 1;
    req.sr_status = 0;
    req.sr_callback = nullptr;
    req.sr_sglist[0].sb_buf = buffer;
    req.sr_sglist[0].sb_len = count * wce::dev::kFlashSectorBytes;
    DWORD ret = 0;
    return DeviceIoControl(store, code, &req, sizeof req, nullptr, 0, &ret, nullptr) == TRUE;
}
}  // namespace

bool ReadSector(HANDLE store, std::vector<std::uint8_t>* buffer, DWORD first, DWORD count) {
    // Emptied before the checks, so a refused call also leaves no old sectors behind.
    buffer->clear();
    if (store == INVALID_HANDLE_VALUE || store == nullptr) return false;
    // The sector count comes from records the device or a package holds: bounded by the boot area.
    if (count == 0 || count > wce::dev::kBootAreaSectors) {
        VX_ERROR("ReadSector Error! (%u sectors at %u)", count, first);
        return false;
    }
    // The buffer gets its full size before the transfer because the driver fills it through
    // data(). The count is widened first, so the product is computed as size_t.
    buffer->assign(static_cast<std::size_t>(count) * wce::dev::kFlashSectorBytes, 0);
    if (!Transfer(store, IOCTL_DISK_READ, buffer->data(), first, count)) {
        VX_ERROR("ReadSector Error! (%u sectors at %u)", count, first);
        buffer->clear();
        return false;
    }
    return true;
}

bool WriteSector(HANDLE store, const std::uint8_t* buffer, DWORD first, DWORD count) {
    if (store == INVALID_HANDLE_VALUE || store == nullptr || count == 0) return false;
    // The request has a single non-const buffer field for both directions, hence the cast.
    return Transfer(store, IOCTL_DISK_WRITE, const_cast<std::uint8_t*>(buffer), first, count);
}

HANDLE OpenDevice(const WCHAR* name) {
    // With a share mode of 0 a second open fails while a handle is held, so every caller has to
    // close its handle on each path. Failure is INVALID_HANDLE_VALUE, not null.
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool PrepareEbootAccess() {
    HANDLE svd = OpenDevice(u"SVD1:");
    if (svd == INVALID_HANDLE_VALUE) {
        VX_ERROR("CreateFile Error!!!");
        return false;
    }
    DWORD ret = 0;
    BOOL ok = DeviceIoControl(svd, IOCTL_SVD_EBOOT_ACCESS, nullptr, 0, nullptr, 0, &ret, nullptr);
    // Closed before the result is looked at, so success and failure both release the device.
    CloseHandle(svd);
    if (!ok) VX_ERROR("DeviceIoControl Error!!!");
    return ok;
}

}  // namespace vxupdate

using namespace vxupdate;

// The steps run in a fixed order: the driver's lock, the opening of the event, the clearing of the
// bit data when unlocking, and last the event's state. A step that fails gives UPDATE_E_DEVICE and
// the later ones are not run.
extern "C" DWORD UpdateLockSystem(int lock) {
    Trace("UpdateLockSystem [%d]", lock);
    HANDLE svd = OpenDevice(u"SVD1:");
    if (svd == INVALID_HANDLE_VALUE) {
        VX_ERROR("CreateFile Error!!!");
        return UPDATE_E_DEVICE;
    }
    DWORD ret = 0;
    BYTE byte = lock ? 1 : 2;
    if (!DeviceIoControl(svd, IOCTL_SVD_UPDATE_LOCK, &byte, 1, nullptr, 0, &ret, nullptr)) {
        VX_ERROR("DeviceIoControl Error!!!");
        CloseHandle(svd);
        return UPDATE_E_DEVICE;
    }
    // This opens an event that must already exist. Failure is null here, unlike OpenDevice, so the
    // test below differs.
    HANDLE remocon = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"EVENT_NAME_REMOCON_ENABLE");
    if (!remocon) {
        VX_ERROR("OpenEvent Error!!!");
        CloseHandle(svd);
        return UPDATE_E_DEVICE;
    }
    DWORD result = 0;
    if (lock == 0) {
        BYTE none = 0;
        if (!DeviceIoControl(svd, IOCTL_SVD_CLEAR_BIT_DATA, &none, 1, nullptr, 0, &ret, nullptr)) {
            VX_ERROR("DeviceIoControl Error!!!");
            // Kept in result instead of returned at once, so that both handles are closed at the
            // common exit and the event is left unchanged.
            result = UPDATE_E_DEVICE;
        } else {
            Trace("IOCTL_SVD_CLEAR_BIT_DATA");
        }
    }
    if (result == 0) {
        // The remote control is ignored while the system is locked.
        if (lock == 1)
            ResetEvent(remocon);
        else
            SetEvent(remocon);
    }
    CloseHandle(remocon);
    CloseHandle(svd);
    return result;
}

// SetAutoRunForMICOM over the micro-controller's EEPROM write.
#include "common/ui/MicomAutoRun.h"

#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/devices/ioctl.h"

// Opens the device, sends one two-byte EEPROM write and closes it again; it returns 0 on every
// path, so only the debug log tells a failure.
int SetAutoRunForMICOM(BOOL on, LPCWSTR device) {
    NKDbgPrintfW(u"[MICOM] SetAutoRunForMICOM() %s\r\n", on ? u"ON" : u"OFF");
    HANDLE h = CreateFileW(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        NKDbgPrintfW(u"[MICOM] SetAutoRunForMICOM() CreateFile Error(%u)\r\n", static_cast<unsigned>(GetLastError()));
        return 0;
    }
    // The item number comes first, then its new value; any non-zero `on` becomes 0xFF.
    BYTE in[2] = {PIC_ITEM_AV_AUTOSTART, static_cast<BYTE>(on ? 0xFF : 0x00)};
    DWORD got = 0;
    // A failed write still goes on to CloseHandle.
    if (!DeviceIoControl(h, IOCTL_PIC_EEPROM_WRITE, in, sizeof in, nullptr, 0, &got, nullptr))
        NKDbgPrintfW(u"[MICOM] SetAutoRunForMICOM() DeviceIoControl Error(%u)\r\n", static_cast<unsigned>(GetLastError()));
    CloseHandle(h);
    return 0;
}

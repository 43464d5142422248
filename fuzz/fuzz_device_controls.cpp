// Fuzz target: control codes with any input bytes and buffer sizes on every simulated driver. A call
// never reads or writes past the buffers it is given (the sanitizers watch) and answers within them.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/devices/ioctl.h"

namespace wce {
void ShutdownDeviceRootForTests();
}

namespace {

const char16_t* const kDevices[] = {u"PIC1:", u"BKL1:", u"AVO1:", u"TVP1:", u"VxV1:", u"UID1:", u"SVD1:"};
const DWORD kCodes[] = {IOCTL_PIC_INIT,         IOCTL_PIC_EEPROM_WRITE, IOCTL_PIC_EEPROM_READ,   IOCTL_PIC_REG_READ,
                        IOCTL_BKL_GET_LEVEL,    IOCTL_AV_STOP,          IOCTL_AV_SET_CHANNEL,    IOCTL_UID_GET_NUMBER,
                        IOCTL_SVD_UPDATE_LOCK,  IOCTL_SVD_PORT_MODE,    IOCTL_SVD_EBOOT_ACCESS,  IOCTL_SVD_BIT_DATA_QUERY,
                        IOCTL_SVD_CLEAR_BIT_DATA, IOCTL_SVD_SET_BIT_DATA};
HANDLE g_handles[sizeof kDevices / sizeof kDevices[0]];
std::string g_root;

void Cleanup() {
    for (HANDLE h : g_handles) CloseHandle(h);
    wce::ShutdownDeviceRootForTests();
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_root = (std::filesystem::temp_directory_path() / "hu-fuzz-devices-XXXXXX").string();
    if (!mkdtemp(g_root.data())) abort();
    setenv("DEVICE_ROOT", g_root.c_str(), 1);
    wce::DeviceRoot();
    for (std::size_t i = 0; i < sizeof kDevices / sizeof kDevices[0]; ++i) {
        g_handles[i] = CreateFileW(kDevices[i], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (g_handles[i] == INVALID_HANDLE_VALUE) abort();
    }
    atexit(Cleanup);
    return 0;
}

// Input: device, code choice (a known code, or any 32-bit code), output size, flags, input bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8 || size > 4096) return 0;
    HANDLE h = g_handles[data[0] % (sizeof kDevices / sizeof kDevices[0])];
    DWORD code;
    if (data[1] & 0x80) {
        std::memcpy(&code, data + 2, 4);
    } else {
        code = kCodes[data[1] % (sizeof kCodes / sizeof kCodes[0])];
    }
    DWORD outSize = data[6] % 9;
    bool outBuffer = data[7] & 1, inBuffer = data[7] & 2;
    std::vector<std::uint8_t> in(data + 8, data + size);  // exactly the bytes given
    // The register read answers one byte into an output declared as 0 bytes, as its callers expect.
    std::vector<std::uint8_t> out(outSize ? outSize : 1);
    DWORD returned = 0xFFFFFFFF;
    BOOL ok = DeviceIoControl(h, code, inBuffer && !in.empty() ? in.data() : nullptr, static_cast<DWORD>(in.size()),
                              outBuffer ? out.data() : nullptr, outSize, &returned, nullptr);
    if (ok && returned > out.size()) __builtin_trap();
    if (!ok && (returned != 0 || GetLastError() != ERROR_INVALID_PARAMETER)) __builtin_trap();
    return 0;
}

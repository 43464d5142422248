// "UID1:", the device number: a setting of the device root (`devicectl uid`), 12345678 at first.
#include <cstring>

#include "platform/core/kernel.h"
#include "platform/devices/device_block.h"
#include "platform/devices/ioctl.h"
#include "platform/devices/sim_device.h"

namespace wce::dev {
namespace {

// Answers a single control code by copying the 32-bit number from the device block to the caller;
// a different code, or an output that cannot hold four bytes, is refused before the block is read.
class DeviceNumber : public SimDevice {
public:
    DeviceNumber() : SimDevice("UID1") {}

    BOOL IoControl(DWORD code, const void*, DWORD, void* out, DWORD outSize, DWORD* returned) override {
        if (code != IOCTL_UID_GET_NUMBER) return Refuse(code, "unknown code");
        if (!OutputHolds(out, outSize, 4)) return Refuse(code, "needs a 4-byte output");
        std::uint32_t n;
        {
            // The lock covers only the copy out of the block; the caller's buffer is written
            // afterwards.
            kernel::Lock lock;
            n = Block()->deviceNumber;
        }
        std::memcpy(out, &n, 4);
        *returned = 4;
        return TRUE;
    }
};

const bool g_registered = [] {
    RegisterSimDevice(u"UID1:", [] { return std::make_shared<DeviceNumber>(); });
    return true;
}();

}  // namespace
}  // namespace wce::dev

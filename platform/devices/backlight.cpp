// "BKL1:", the backlight: answers the level it shows. The level follows the registry value
// ControlPanel\BackLight ACBacklightLevel each time "BackLightLevelChangeEvent" is set; the device
// host does that following (see device_host.h).
#include <cstring>

#include "platform/core/kernel.h"
#include "platform/devices/device_block.h"
#include "platform/devices/ioctl.h"
#include "platform/devices/sim_device.h"

namespace wce::dev {
namespace {

class Backlight : public SimDevice {
public:
    Backlight() : SimDevice("BKL1") {}

    BOOL IoControl(DWORD code, const void*, DWORD, void* out, DWORD outSize, DWORD* returned) override {
        if (code != IOCTL_BKL_GET_LEVEL) return Refuse(code, "unknown code");
        if (!OutputHolds(out, outSize, 4)) return Refuse(code, "needs a 4-byte output");
        std::uint32_t level;
        {
            kernel::Lock lock;
            level = Block()->backlight;
        }
        std::memcpy(out, &level, 4);
        *returned = 4;
        return TRUE;
    }
};

const bool g_registered = [] {
    RegisterSimDevice(u"BKL1:", [] { return std::make_shared<Backlight>(); });
    return true;
}();

}  // namespace
}  // namespace wce::dev

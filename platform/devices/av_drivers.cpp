// "AVO1:" (AV output), "TVP1:" (the tuner's video input) and "VxV1:" (the AV-in capture): each
// takes the stop call and a channel or input value, and records them for devicectl state.
#include <cstring>

#include "platform/core/kernel.h"
#include "platform/devices/device_block.h"
#include "platform/devices/ioctl.h"
#include "platform/devices/sim_device.h"

namespace wce::dev {
namespace {

class AvDriver : public SimDevice {
public:
    AvDriver(const char* name, int index) : SimDevice(name), index_(index) {}

    BOOL IoControl(DWORD code, const void* in, DWORD inSize, void*, DWORD, DWORD*) override {
        switch (code) {
            case IOCTL_AV_STOP: {
                kernel::Lock lock;
                ++Block()->avStops[index_];
                return TRUE;
            }
            case IOCTL_AV_SET_CHANNEL: {
                if (!InputHolds(in, inSize, 4)) return Refuse(code, "needs a 4-byte value");
                std::uint32_t v;
                std::memcpy(&v, in, 4);
                kernel::Lock lock;
                Block()->avValue[index_] = v;
                ++Block()->avValueSets[index_];
                return TRUE;
            }
            default:
                return Refuse(code, "unknown code");
        }
    }

private:
    int index_;
};

const bool g_registered = [] {
    RegisterSimDevice(u"AVO1:", [] { return std::make_shared<AvDriver>("AVO1", kAvOut); });
    RegisterSimDevice(u"TVP1:", [] { return std::make_shared<AvDriver>("TVP1", kAvTuner); });
    RegisterSimDevice(u"VxV1:", [] { return std::make_shared<AvDriver>("VxV1", kAvCapture); });
    return true;
}();

}  // namespace
}  // namespace wce::dev

// "PIC1:", the micro-controller: its EEPROM items (boot mode, guide line, AV auto-start), the
// firmware version registers, the start-up call and the restart of the unit.
#include <cstring>

#include "platform/core/kernel.h"
#include "platform/devices/device_block.h"
#include "platform/devices/ioctl.h"
#include "platform/devices/micom_loader.h"
#include "platform/devices/sim_device.h"

namespace wce::dev {

// Only records the request in the shared block and wakes the waiters; the calling program keeps
// running when this returns.
void RequestUnitRestart() {
    bool host;
    {
        kernel::Lock lock;
        DeviceBlock* b = Block();
        ++b->restartRequests;
        // hostReady alone may be left over from a host that died, so the process is checked too.
        // The result picks the log text; the request is counted either way.
        host = b->hostReady && Alive(b->hostPid, b->hostStart);
    }
    kernel::WakeAll();
    DeviceLog("PIC1", host ? "restart of the unit requested"
                           : "restart requested, but no device host runs (devicectl boot): nothing restarts");
}

namespace {

class MicroController : public SimDevice {
public:
    MicroController() : SimDevice("PIC1") {}

    // The object keeps no state of its own: items, registers and counters live in the shared block
    // and are touched under the kernel lock. Only the two read codes set *returned, so their
    // callers must pass a valid pointer.
    BOOL IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
        switch (code) {
            case IOCTL_PIC_INIT: {
                kernel::Lock lock;
                ++Block()->picInits;
                return TRUE;
            }
            case IOCTL_PIC_EEPROM_WRITE: {
                if (!InputHolds(in, inSize, 2)) return Refuse(code, "needs {item, value}");
                const auto* b = static_cast<const std::uint8_t*>(in);
                kernel::Lock lock;
                // The first byte picks the item and the second is stored as it is: {5, 0xFF} sets
                // item 5 to 0xFF.
                Block()->picItems[b[0]] = b[1];
                return TRUE;
            }
            case IOCTL_PIC_EEPROM_READ: {
                if (!InputHolds(in, inSize, 1)) return Refuse(code, "needs the item");
                if (!OutputHolds(out, outSize, 1)) return Refuse(code, "needs a 1-byte output");
                std::uint8_t item = *static_cast<const std::uint8_t*>(in);
                kernel::Lock lock;
                *static_cast<std::uint8_t*>(out) = Block()->picItems[item];
                *returned = 1;
                return TRUE;
            }
            case IOCTL_PIC_REG_READ: {
                // Callers pass the address of one byte with an output size of 0: one byte is answered.
                if (!InputHolds(in, inSize, 1)) return Refuse(code, "needs the register");
                if (!out) return Refuse(code, "needs an output byte");
                std::uint8_t reg = *static_cast<const std::uint8_t*>(in);
                // These are the three registers that the boot loader's 'g' fills when it is given
                // a version; another number is refused before the block is read.
                if (reg != 2 && reg != 4 && reg != 6) return Refuse(code, "no such register");
                kernel::Lock lock;
                *static_cast<std::uint8_t*>(out) = Block()->picRegs[reg];
                *returned = 1;
                return TRUE;
            }
            case IOCTL_PIC_RESET:
                // The answer is TRUE even when no device host runs; only the log tells the
                // difference.
                RequestUnitRestart();
                return TRUE;
            default:
                return Refuse(code, "unknown code");
        }
    }
};

// Exists for its initializer, which registers the device while the program's static objects are
// set up.
const bool g_registered = [] {
    RegisterSimDevice(u"PIC1:", [] { return std::make_shared<MicroController>(); });
    return true;
}();

}  // namespace
}  // namespace wce::dev

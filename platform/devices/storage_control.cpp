// "SVD1:", the storage driver's control side used around an update: the update lock, the port
// mode of the micro-controller's serial line, boot-area access, the bit data and the flash store's
// staging slot (opened with the bit data, committed, dropped at the unlock). Every call is
// recorded for devicectl state; the bit data outlives restarts, the lock and its holder do not.
#include <unistd.h>

#include "platform/core/kernel.h"
#include "platform/devices/device_block.h"
#include "platform/devices/flash_slot.h"
#include "platform/devices/ioctl.h"
#include "platform/devices/sim_device.h"

namespace wce::dev {
namespace {

class StorageControl : public SimDevice {
public:
    StorageControl() : SimDevice("SVD1") {}

    BOOL IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
        const auto* bytes = static_cast<const std::uint8_t*>(in);
        switch (code) {
            case IOCTL_SVD_UPDATE_LOCK: {
                if (!InputHolds(in, inSize, 1)) return Refuse(code, "needs one byte");
                if (bytes[0] != 1 && bytes[0] != 2) return Refuse(code, "the byte must be 1 (lock) or 2 (unlock)");
                // The unlock ends the update: an uncommitted staging slot is dropped.
                if (bytes[0] == 2 && EndFlashTransaction() != ERROR_SUCCESS) return Refuse(code, "the flash transaction did not end");
                {
                    kernel::Lock lock;
                    Block()->svdLocked = bytes[0] == 1;
                    if (bytes[0] == 1) {
                        Block()->svdHolderPid = static_cast<std::int32_t>(::getpid());
                        Block()->svdHolderStart = kernel::SelfStartTime();
                    }
                    Record(code, bytes[0]);
                }
                kernel::WakeAll();  // the device host watches the lock's holder from now on
                return TRUE;
            }
            case IOCTL_SVD_PORT_MODE: {
                if (!InputHolds(in, inSize, 1)) return Refuse(code, "needs one byte");
                if (bytes[0] != 1 && bytes[0] != 2) return Refuse(code, "the mode must be 1 or 2");
                kernel::Lock lock;
                Block()->svdPortMode = bytes[0];
                Record(code, bytes[0]);
                return TRUE;
            }
            case IOCTL_SVD_EBOOT_ACCESS: {
                kernel::Lock lock;
                ++Block()->svdEbootAccesses;
                Record(code, 0);
                return TRUE;
            }
            case IOCTL_SVD_BIT_DATA_QUERY: {
                if (!OutputHolds(out, outSize, 1)) return Refuse(code, "needs a 1-byte output");
                kernel::Lock lock;
                *static_cast<std::uint8_t*>(out) = static_cast<std::uint8_t>(Block()->svdBitData);
                *returned = 1;
                Record(code, 0);
                return TRUE;
            }
            case IOCTL_SVD_COMMIT_SLOT: {
                if (CommitFlashSlot() != ERROR_SUCCESS) return Refuse(code, "the switch to the staged system failed");
                kernel::Lock lock;
                Record(code, 0);
                return TRUE;
            }
            case IOCTL_SVD_CLEAR_BIT_DATA:
            case IOCTL_SVD_SET_BIT_DATA: {
                // Callers pass an input length of 1 and no data: nothing is read. Setting it opens
                // the flash store's staging slot, before any partition is touched.
                if (code == IOCTL_SVD_SET_BIT_DATA && OpenFlashSlot() != ERROR_SUCCESS)
                    return Refuse(code, "no staging slot could be opened");
                kernel::Lock lock;
                Block()->svdBitData = code == IOCTL_SVD_SET_BIT_DATA;
                Record(code, 0);
                return TRUE;
            }
            default:
                return Refuse(code, "unknown code");
        }
    }

private:
    // Lock held.
    static void Record(DWORD code, std::uint32_t arg) {
        DeviceBlock* b = Block();
        SvdRecord& r = b->svd[b->svdSeq % kSvdRecords];
        r.seq = ++b->svdSeq;
        r.code = code;
        r.arg = arg;
        r.pid = static_cast<std::int32_t>(::getpid());
    }
};

const bool g_registered = [] {
    RegisterSimDevice(u"SVD1:", [] { return std::make_shared<StorageControl>(); });
    return true;
}();

}  // namespace
}  // namespace wce::dev

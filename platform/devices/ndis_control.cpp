// "NDS0:", NDIS control: binds, unbinds and rebinds an adapter named by a multi-string and lists the
// protocols bound to it, over the adapter platform/wifi provides.
#include <cstring>

#include "platform/core/utf.h"
#include "platform/devices/ndis.h"
#include "platform/devices/sim_device.h"

namespace wce::dev {
namespace {

// Checks the control code and the multi-string name before the adapter object is called, then
// hands the name on to it. Bind, unbind and rebind turn a nonzero result into the caller's last
// error, while the bindings query packs the protocol list into the output buffer. The registered
// factory fetches the adapter at each open, and the device keeps a plain pointer to it that it
// does not delete.
class NdisControl : public SimDevice {
public:
    explicit NdisControl(WifiNic* nic) : SimDevice("NDS0"), nic_(nic) {}

    BOOL IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
        if (code != IOCTL_NDIS_BIND_ADAPTER && code != IOCTL_NDIS_UNBIND_ADAPTER && code != IOCTL_NDIS_REBIND_ADAPTER &&
            code != IOCTL_NDIS_GET_ADAPTER_BINDINGS)
            return Refuse(code, "unknown code");
        std::u16string name;
        if (!ReadMultiStringName(in, inSize, &name)) return Refuse(code, "needs an adapter name as a multi-string");
        DWORD err = 0;
        switch (code) {
        case IOCTL_NDIS_BIND_ADAPTER: err = nic_->Bind(name); break;
        case IOCTL_NDIS_UNBIND_ADAPTER: err = nic_->Unbind(name); break;
        case IOCTL_NDIS_REBIND_ADAPTER: err = nic_->Rebind(name); break;
        default: return Bindings(name, out, outSize, returned);
        }
        if (err) {
            SetLastError(err);
            return FALSE;
        }
        return TRUE;
    }

private:
    BOOL Bindings(const std::u16string& name, void* out, DWORD outSize, DWORD* returned) {
        std::vector<std::u16string> protocols;
        if (DWORD err = nic_->Protocols(name, &protocols)) {
            SetLastError(err);
            return FALSE;
        }
        std::u16string multi;
        for (const auto& p : protocols) {
            multi += p;
            multi.push_back(0);
        }
        // The extra zero ends the list: protocols "A" and "BC" become A,0,B,C,0,0, which is 6
        // units or 12 bytes.
        multi.push_back(0);
        const DWORD need = static_cast<DWORD>(multi.size() * 2);
        // A null or short buffer receives no partial list; the size needed goes into *returned, so
        // a caller can ask first and allocate afterwards.
        if (!out || outSize < need) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            *returned = need;
            return FALSE;
        }
        std::memcpy(out, multi.data(), need);
        *returned = need;
        return TRUE;
    }

    WifiNic* nic_;
};

const bool g_registered = [] {
    RegisterSimDevice(u"NDS0:", []() -> std::shared_ptr<StreamDevice> {
        WifiNic* nic = CurrentWifiNic();
        if (!nic) {
            SetLastError(ERROR_DEVICE_NOT_AVAILABLE);
            return nullptr;
        }
        return std::make_shared<NdisControl>(nic);
    });
    return true;
}();

}  // namespace
}  // namespace wce::dev

// "UIO1:", NDIS user-mode I/O: the adapters' bindings, the RSSI query, notifications into a message
// queue and the adapter's statistics, over the adapter platform/wifi provides.
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/core/utf.h"
#include "platform/devices/msgqueue.h"
#include "platform/devices/ndis.h"
#include "platform/devices/sim_device.h"

namespace wce::dev {
namespace {

// Carries control calls to the adapter object, which comes from an installable source function and
// is looked up at each open. The queries copy the caller's input into a local, ask the adapter and
// write a whole record back. A notification request resolves the queue handle to slot and serial
// and subscribes with them; the id is kept per device object, so the next request, a cancel or the
// destructor can end it. The source is atomic, so one thread can install it while another opens a
// device.
std::atomic<WifiNicSource> g_source{nullptr};

// The adapter name a record points at: at most 259 characters, zero-terminated within them.
bool NameAt(LPCWSTR p, std::u16string* out) {
    if (!p) return false;
    // The bound stops the scan of the caller's string after 260 units, so a zero at index 259
    // still passes and a longer name is refused.
    for (std::size_t i = 0; i < 260; ++i) {
        if (p[i] == 0) {
            if (i == 0) return false;
            out->assign(p, i);
            return true;
        }
    }
    return false;
}

class NdisUio : public SimDevice {
public:
    explicit NdisUio(WifiNic* nic) : SimDevice("UIO1"), nic_(nic) {}
    // Closing without a cancel must still end the subscription, or the adapter would go on posting
    // for a device that no longer exists.
    ~NdisUio() override { Cancel(); }

    BOOL IoControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
        switch (code) {
        case IOCTL_NDISUIO_QUERY_BINDING: return QueryBinding(code, in, inSize, out, outSize, returned);
        case IOCTL_NDISUIO_QUERY_OID_VALUE: return QueryOid(code, in, inSize, out, outSize, returned);
        case IOCTL_NDISUIO_REQUEST_NOTIFICATION: return Request(code, in, inSize);
        case IOCTL_NDISUIO_CANCEL_NOTIFICATION: Cancel(); return TRUE;
        case IOCTL_NDISUIO_NIC_STATISTICS: return Statistics(code, in, inSize, out, outSize, returned);
        default: return Refuse(code, "unknown code");
        }
    }

private:
    BOOL QueryBinding(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
        if (!InputHolds(in, inSize, sizeof(ULONG))) return Refuse(code, "needs the binding index");
        if (!OutputHolds(out, outSize, sizeof(NDISUIO_QUERY_BINDING))) return Refuse(code, "needs a 20-byte output");
        ULONG index;
        // Copied bytewise because the caller's buffer need not be aligned for a ULONG.
        std::memcpy(&index, in, sizeof index);
        auto bindings = nic_->Bindings();
        // Callers enumerate by raising the index from 0 until this error tells them that the list
        // is finished.
        if (index >= bindings.size()) {
            SetLastError(ERROR_NO_MORE_ITEMS);
            return FALSE;
        }
        const std::u16string& name = bindings[index];
        const std::u16string descr = u"Wireless LAN adapter";
        const DWORD nameBytes = static_cast<DWORD>((name.size() + 1) * 2);
        const DWORD descrBytes = static_cast<DWORD>((descr.size() + 1) * 2);
        // For an adapter named "AB", nameBytes is 6 and descrBytes 42 (20 characters and a zero),
        // so need is 20 + 6 + 42 = 68 and the description starts at offset 26.
        const DWORD need = sizeof(NDISUIO_QUERY_BINDING) + nameBytes + descrBytes;
        if (outSize < need) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        NDISUIO_QUERY_BINDING q{index, sizeof(NDISUIO_QUERY_BINDING), nameBytes,
                                static_cast<ULONG>(sizeof(NDISUIO_QUERY_BINDING) + nameBytes), descrBytes};
        auto* bytes = static_cast<std::uint8_t*>(out);
        // Clearing the whole span supplies both terminating zeros, since the two string copies
        // below leave them out.
        std::memset(bytes, 0, need);
        std::memcpy(bytes, &q, sizeof q);
        std::memcpy(bytes + q.DeviceNameOffset, name.data(), name.size() * 2);
        std::memcpy(bytes + q.DeviceDescrOffset, descr.data(), descr.size() * 2);
        *returned = need;
        return TRUE;
    }

    BOOL QueryOid(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
        if (!InputHolds(in, inSize, sizeof(NDISUIO_QUERY_OID)) || !OutputHolds(out, outSize, sizeof(NDISUIO_QUERY_OID)))
            return Refuse(code, "needs an NDISUIO_QUERY_OID in and out");
        NDISUIO_QUERY_OID q;
        std::memcpy(&q, in, sizeof q);
        std::u16string adapter;
        if (!NameAt(q.ptcDeviceName, &adapter)) return Refuse(code, "names no adapter");
        if (q.Oid != OID_802_11_RSSI) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return FALSE;
        }
        std::int32_t dbm = 0;
        if (!nic_->Rssi(adapter, &dbm)) {
            SetLastError(ERROR_NOT_READY);
            return FALSE;
        }
        std::memcpy(q.Data, &dbm, sizeof dbm);
        // The record goes back whole, so the caller finds its own Oid and name pointer unchanged
        // next to the new Data.
        std::memcpy(out, &q, sizeof q);
        *returned = sizeof q;
        return TRUE;
    }

    BOOL Request(DWORD code, const void* in, DWORD inSize) {
        if (!InputHolds(in, inSize, sizeof(NDISUIO_REQUEST_NOTIFICATION)))
            return Refuse(code, "needs an NDISUIO_REQUEST_NOTIFICATION");
        NDISUIO_REQUEST_NOTIFICATION r;
        std::memcpy(&r, in, sizeof r);
        std::uint32_t queue = 0, serial = 0;
        // The handle is resolved before the old request is cancelled, so a bad handle leaves the
        // earlier subscription running.
        if (!QueueOfHandle(r.hMsgQueue, &queue, &serial)) return Refuse(code, "the handle is no message queue");
        // One device object holds one subscription. The old one ends first, so if the adapter then
        // has no room for the new one, the device is left with none.
        Cancel();
        std::uint32_t id = nic_->Subscribe(queue, serial, r.dwNotificationTypes);
        if (!id) {
            SetLastError(ERROR_OUTOFMEMORY);
            return FALSE;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        subscription_ = id;
        return TRUE;
    }

    void Cancel() {
        std::uint32_t id;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The id is taken and cleared in one step under the mutex, so of two concurrent
            // cancels only one gets it and unsubscribes.
            id = subscription_;
            subscription_ = 0;
        }
        // Called after the mutex is released, so the adapter's own locking never nests inside this
        // one.
        if (id) nic_->Unsubscribe(id);
    }

    BOOL Statistics(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) {
        if (!InputHolds(in, inSize, sizeof(NIC_STATISTICS)) || !OutputHolds(out, outSize, sizeof(NIC_STATISTICS)))
            return Refuse(code, "needs a NIC_STATISTICS in and out");
        NIC_STATISTICS s;
        std::memcpy(&s, in, sizeof s);
        std::u16string adapter;
        if (!NameAt(s.ptcDeviceName, &adapter)) return Refuse(code, "names no adapter");
        NicState st;
        if (!nic_->Statistics(adapter, &st)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
        // Saved because the clearing below would wipe the caller's pointer, which has to go back
        // in the answer.
        LPCWSTR name = s.ptcDeviceName;
        // Fields not set below, among them the packet and byte counters, are reported as 0 rather
        // than with what the caller passed in.
        std::memset(&s, 0, sizeof s);
        s.Size = sizeof s;
        s.ptcDeviceName = name;
        s.DeviceState = 1;
        s.MediaState = st.connected ? MEDIA_STATE_CONNECTED : MEDIA_STATE_DISCONNECTED;
        s.PhysicalMedium = st.wireless ? NdisPhysicalMediumWirelessLan : NdisPhysicalMediumUnspecified;
        s.LinkSpeed = st.linkSpeed;
        std::memcpy(out, &s, sizeof s);
        *returned = sizeof s;
        return TRUE;
    }

    WifiNic* nic_;
    std::mutex mutex_;
    std::uint32_t subscription_ = 0;
};

const bool g_registered = [] {
    RegisterSimDevice(u"UIO1:", []() -> std::shared_ptr<StreamDevice> {
        WifiNic* nic = CurrentWifiNic();
        if (!nic) {
            SetLastError(ERROR_DEVICE_NOT_AVAILABLE);
            return nullptr;
        }
        return std::make_shared<NdisUio>(nic);
    });
    return true;
}();

}  // namespace

void SetWifiNicSource(WifiNicSource source) { g_source.store(source); }

WifiNic* CurrentWifiNic() {
    WifiNicSource s = g_source.load();
    if (!s) {
        // The adapter comes from the Wi-Fi library, which installs it as it loads: a program that
        // opens the NDIS drivers without calling into that library may not have it loaded.
        LoadLayerLibrary(WCE_WIFI_LIBRARY);
        // Loading the library can install the source through SetWifiNicSource, so it is read
        // again; if it is still null, the open fails with ERROR_DEVICE_NOT_AVAILABLE.
        s = g_source.load();
    }
    return s ? s() : nullptr;
}

bool ReadMultiStringName(const void* in, DWORD inSize, std::u16string* name) {
    // The shortest name that can pass is one character and its zero, 4 bytes.
    if (!in || inSize < 4) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(in);
    // An odd trailing byte is dropped by the division: 7 bytes give 3 units.
    const std::size_t units = inSize / 2;
    std::u16string s;
    // With 259 characters the zero sits at index 259 and is still seen; with 260 the loop runs out
    // and the name is refused.
    for (std::size_t i = 0; i < units && i < 260; ++i) {
        char16_t c;
        std::memcpy(&c, bytes + i * 2, 2);
        if (c == 0) {
            if (s.empty()) return false;
            *name = s;
            return true;
        }
        s.push_back(c);
    }
    return false;
}

}  // namespace wce::dev

// Device notification requests kept in the drivers' shared block, and the announcements of volumes.
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/core/handles.h"
#include "platform/core/kernel.h"
#include "platform/core/pathmap.h"
#include "platform/core/utf.h"
#include "platform/devices/device_block.h"
#include "platform/devices/msgqueue.h"
#include "platform/devices/pnp.h"
#include "platform/devices/sim_device.h"

namespace wce::dev {
namespace {

// The request's handle: closing it ends the request.
class Request : public KernelObject {
public:
    Request(std::uint32_t index, std::uint32_t id) : index_(index), id_(id) {}
    ~Request() override {
        {
            kernel::Lock lock;
            NotifyRegistration& r = Block()->registrations[index_];
            // The slot may have been freed and given to another request in the meantime; the id
            // tells whether it is still this one's, so a late close cannot end somebody else's
            // request.
            if (r.inUse && r.id == id_) r = NotifyRegistration{};
            // Runs after the slot is cleared, because a registration keeps its queue alive and
            // this may have been the last one.
            PruneQueuesLocked();
        }
        kernel::WakeAll();
    }
    ObjKind Kind() const override { return ObjKind::Other; }

private:
    std::uint32_t index_, id_;
};

// An all-zero class stands for every device class in the checks below.
bool AllZero(const std::uint8_t* g) {
    for (int i = 0; i < 16; ++i)
        if (g[i]) return false;
    return true;
}

std::vector<std::uint8_t> Message(const GUID& cls, std::u16string_view name, bool attached) {
    // The vector starts zeroed, and its last two bytes stay so as the name's terminator. A name of
    // 4 characters takes 8 bytes plus 2 after the header, while cbName says 8.
    std::vector<std::uint8_t> m(offsetof(DEVDETAIL, szName) + name.size() * 2 + 2, 0);
    DEVDETAIL d{};
    d.guidDevClass = cls;
    d.fAttached = attached ? TRUE : FALSE;
    d.cbName = static_cast<int>(name.size() * 2);
    std::memcpy(m.data(), &d, offsetof(DEVDETAIL, szName));
    std::memcpy(m.data() + offsetof(DEVDETAIL, szName), name.data(), name.size() * 2);
    return m;
}

// Posts one notification to the request (lock held).
void Deliver(const NotifyRegistration& r, const std::vector<std::uint8_t>& m, std::u16string_view name) {
    // A failed post is only logged: one full or closed queue must not keep the other requests from
    // being served.
    if (PostToQueueLocked(r.queue, r.queueSerial, m.data(), static_cast<DWORD>(m.size()))) return;
    DeviceLog("DEVNOTIFY", "a queue missed the notification of " + ToUtf8(name) + " (full, closed or too small)");
}

}  // namespace

void AnnounceVolume(std::u16string_view name, bool attached) {
    auto m = Message(FATFS_MOUNT_GUID, name, attached);
    {
        kernel::Lock lock;
        for (auto& r : Block()->registrations) {
            if (!r.inUse) continue;
            // The start time is checked with the pid because the system can reuse a pid. An entry
            // whose process ended without closing its handle is freed here.
            if (r.pid != static_cast<std::int32_t>(::getpid()) && !Alive(r.pid, r.start)) {
                r = NotifyRegistration{};
                continue;
            }
            if (!AllZero(r.deviceClass) && std::memcmp(r.deviceClass, &FATFS_MOUNT_GUID, 16) != 0) continue;
            Deliver(r, m, name);
        }
    }
    // Posting wakes nobody by itself, so readers are woken once, after the lock is released.
    kernel::WakeAll();
}

}  // namespace wce::dev

using namespace wce;
using namespace wce::dev;

HANDLE RequestDeviceNotifications(const GUID* devClass, HANDLE hMsgQ, BOOL fAll) {
    std::uint32_t queue = 0, serial = 0;
    if (!QueueOfHandle(hMsgQ, &queue, &serial)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::uint8_t cls[16] = {};
    if (devClass) std::memcpy(cls, devClass, 16);
    const bool wantsVolumes = AllZero(cls) || std::memcmp(cls, &FATFS_MOUNT_GUID, 16) == 0;
    std::vector<VolumeInfo> present;
    // The volumes are listed before the kernel lock is taken, which keeps that work out of the
    // locked section.
    if (fAll && wantsVolumes) present = MountedVolumes();
    std::uint32_t index = 0, id = 0;
    {
        kernel::Lock lock;
        DeviceBlock* b = Block();
        int found = -1;
        // The loop goes on after the first free slot, so entries of dead processes are cleared
        // across the whole table.
        for (int i = 0; i < kMaxRegistrations; ++i) {
            NotifyRegistration& r = b->registrations[i];
            if (r.inUse && r.pid != static_cast<std::int32_t>(::getpid()) && !Alive(r.pid, r.start)) r = NotifyRegistration{};
            if (!r.inUse && found < 0) found = i;
        }
        if (found < 0) {
            SetLastError(ERROR_OUTOFMEMORY);
            return nullptr;
        }
        NotifyRegistration& r = b->registrations[found];
        r = NotifyRegistration{};
        r.inUse = 1;
        r.id = b->nextRegistration++;
        // When the counter wraps, 0 is skipped and numbering goes on from 1.
        if (b->nextRegistration == 0) b->nextRegistration = 1;
        r.queue = queue;
        r.queueSerial = serial;
        r.pid = static_cast<std::int32_t>(::getpid());
        r.start = kernel::SelfStartTime();
        std::memcpy(r.deviceClass, cls, 16);
        // Posted under the same lock that registers the request, so a later announcement cannot
        // reach the queue ahead of the volumes already present.
        for (auto& v : present) Deliver(r, Message(FATFS_MOUNT_GUID, v.name, true), v.name);
        index = static_cast<std::uint32_t>(found);
        id = r.id;
    }
    kernel::WakeAll();
    // From here the handle's object owns the slot, and its destructor frees it.
    HANDLE h = AddHandle(std::make_shared<Request>(index, id));
    if (h) SetLastError(ERROR_SUCCESS);
    return h;
}

BOOL StopDeviceNotifications(HANDLE h) {
    auto obj = LookupHandle(h);
    // The type check keeps this call from closing a handle of another kind, such as the queue's
    // own.
    if (!obj || !std::dynamic_pointer_cast<Request>(obj)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The registration is not cleared here but in the object's destructor, once the last reference
    // is gone; obj still holds one until this function returns.
    return RemoveHandle(h) ? TRUE : FALSE;
}

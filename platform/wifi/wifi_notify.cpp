// WZC events and adapter notifications written on behalf of the adapter.
#include "platform/wifi/wifi_notify.h"

#include <unistd.h>

#include <cstring>

#include "platform/core/kernel.h"
#include "platform/devices/msgqueue.h"
#include "platform/devices/named_queue.h"
#include "platform/devices/ndis.h"
#include "platform/wifi/wifi_block.h"
#include "platform/wifi/wzcsapi.h"

namespace wce::wifi {

// Turns adapter changes into queue messages. WZC events go to one named queue; adapter
// notifications go to the subscribers listed in the shared block. SubscribeLocked fills an entry
// there, and UnsubscribeLocked clears it, as does a later walk that finds its process gone. The
// caller must hold the kernel lock throughout.
void PostWzcEventLocked(LONG id, const std::uint8_t* ssid, std::uint32_t ssidLen, bool adhoc, std::u16string_view adapter) {
    WZC_EVENT_RECORD r{};
    r.lEventId = id;
    if (ssid && ssidLen) std::memcpy(r.szSsid, ssid, ssidLen > 32 ? 32 : ssidLen);
    r.ulInfrastructureMode = adhoc ? Ndis802_11IBSS : Ndis802_11Infrastructure;
    std::memcpy(r.wszAdapter, adapter.data(), (adapter.size() > 263 ? 263 : adapter.size()) * 2);
    wce::dev::PostToNamedQueueLocked(WZC_EVENT_QUEUE_NAME, &r, sizeof r);
}

void PostNicNotificationLocked(DWORD type, std::u16string_view adapter, bool ownOnly) {
    NDISUIO_DEVICE_NOTIFICATION n{};
    n.dwNotificationType = type;
    std::memcpy(n.ptcDeviceName, adapter.data(), (adapter.size() > 263 ? 263 : adapter.size()) * 2);
    const auto self = static_cast<std::int32_t>(::getpid());
    for (auto& s : Block()->subs) {
        if (!s.inUse) continue;
        // The start time is checked with the pid, since a pid can be reused by another process.
        if (s.pid != self && !wce::kernel::ProcessAlive(s.pid, s.start)) {
            s = Subscription{};
            continue;
        }
        if (ownOnly && s.pid != self) continue;
        // One common bit is enough: a mask of 0xFFFFFFFF takes every type.
        if (s.mask & type) wce::dev::PostToQueueLocked(s.queue, s.serial, &n, sizeof n);
    }
}

std::uint32_t SubscribeLocked(std::uint32_t queue, std::uint32_t serial, DWORD mask) {
    WifiBlock* b = Block();
    const auto self = static_cast<std::int32_t>(::getpid());
    for (auto& s : b->subs) {
        // A slot freed here passes the next test and is reused at once.
        if (s.inUse && s.pid != self && !wce::kernel::ProcessAlive(s.pid, s.start)) s = Subscription{};
        if (s.inUse) continue;
        s.inUse = 1;
        s.id = b->nextSubscription++;
        // 0 is the answer for a full table, so the counter skips it when it wraps after
        // 0xFFFFFFFF.
        if (!b->nextSubscription) b->nextSubscription = 1;
        s.queue = queue;
        s.serial = serial;
        s.mask = mask;
        s.pid = self;
        s.start = wce::kernel::SelfStartTime();
        return s.id;
    }
    return 0;
}

// An id that is not in the table changes nothing.
void UnsubscribeLocked(std::uint32_t id) {
    for (auto& s : Block()->subs)
        if (s.inUse && s.id == id) s = Subscription{};
}

}  // namespace wce::wifi

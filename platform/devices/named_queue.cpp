// Message queues found by name on behalf of the platform.
#include "platform/devices/named_queue.h"

#include <cstring>

#include "platform/devices/device_block.h"
#include "platform/devices/msgqueue.h"

namespace wce::dev {
namespace {

// Finds a queue by a linear scan of the device block's slots, comparing lengths first and then
// bytes. An empty name finds nothing, so unnamed queues cannot be matched by it. Callers keep the
// kernel lock from the lookup until they are done with the slot.
QueueSlot* Named(std::u16string_view name) {
    if (name.empty()) return nullptr;
    for (auto& q : Block()->queues)
        if (q.inUse && q.nameLen == name.size() && std::memcmp(q.name, name.data(), name.size() * 2) == 0) return &q;
    return nullptr;
}

}  // namespace

bool PostToNamedQueueLocked(std::u16string_view name, const void* data, DWORD size) {
    QueueSlot* q = Named(name);
    if (!q) return false;
    return PostToQueueLocked(static_cast<std::uint32_t>(q - Block()->queues), q->serial, data, size);
}

std::uint32_t PendingInNamedQueueLocked(std::u16string_view name) {
    QueueSlot* q = Named(name);
    return q ? q->count : 0;
}

}  // namespace wce::dev

// Message queues found by name on behalf of the platform (a service writing into a queue that a
// program created and reads): internal to the platform's services.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/types.h"

namespace wce::dev {

// Adds a message to the named queue without waiting: false when no queue of that name exists, or
// it is full, or the message is longer than its messages may be. Kernel lock held; the caller wakes
// the waiters afterwards (kernel::WakeAll).
bool PostToNamedQueueLocked(std::u16string_view name, const void* data, DWORD size);
// Messages waiting in the named queue (0 when there is no such queue). Kernel lock held.
std::uint32_t PendingInNamedQueueLocked(std::u16string_view name);

}  // namespace wce::dev

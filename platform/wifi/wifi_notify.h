// What both backends write when the adapter changes (internal to platform/wifi): WZC events into the
// named queue "WzcEventLoggingQueue", and "UIO1:" notifications into the queues that asked for them
// (kept in the root's Wi-Fi block). Kernel lock held; the caller wakes the waiters afterwards.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/core/types.h"

namespace wce::wifi {

void PostWzcEventLocked(LONG id, const std::uint8_t* ssid, std::uint32_t ssidLen, bool adhoc, std::u16string_view adapter);
// To every live request whose types include `type`; with ownOnly, to this process's requests only.
void PostNicNotificationLocked(DWORD type, std::u16string_view adapter, bool ownOnly);
// A request of this process; its id, 0 when the table is full.
std::uint32_t SubscribeLocked(std::uint32_t queue, std::uint32_t serial, DWORD mask);
void UnsubscribeLocked(std::uint32_t id);

}  // namespace wce::wifi

// Where the requester's messages to its client go (the client window, or a test's recorder).
#pragma once

#include <functional>

#include "platform/core/types.h"

namespace hu::net {

// msg, wParam, lParam, sent synchronously to the client.
using ClientSink = std::function<void(UINT, WPARAM, LPARAM)>;

}  // namespace hu::net

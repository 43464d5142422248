// The simulated adapter's backend (internal to platform/wifi).
#pragma once

#include "platform/wifi/backend.h"

namespace wce::wifi {

// The process's simulated backend over the root's Wi-Fi block.
Backend* SimBackendInstance();
// Makes the adapter's TCP/IP registry key when it is missing (as the adapter's driver does).
void PrepareSimAdapter();

}  // namespace wce::wifi

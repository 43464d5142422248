// The wpa_supplicant backend (internal to platform/wifi).
#pragma once

#include <memory>
#include <string>

#include "platform/wifi/backend.h"

namespace wce::wifi {

// A backend for the interface `ifname` of the wpa_supplicant whose control sockets are in ctrlDir.
std::unique_ptr<Backend> MakeWpaBackend(const std::string& ctrlDir, const std::string& ifname);

}  // namespace wce::wifi

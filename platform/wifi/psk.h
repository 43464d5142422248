// The IEEE 802.11i pass-phrase derivation shared by WZCPassword2Key, the simulated access points
// and the wpa_supplicant backend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace wce::wifi {

// PBKDF2 with HMAC-SHA1, 4096 iterations, the SSID bytes as salt, 32 bytes out. False (out
// untouched) for a pass phrase outside 8-63 bytes or an SSID longer than 32 bytes.
bool DerivePsk(std::string_view passphrase, const std::uint8_t* ssid, std::size_t ssidLen, std::uint8_t out[32]);

}  // namespace wce::wifi

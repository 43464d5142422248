// Sealing Wi-Fi key material with the device's own key, so that stored profiles (pre-shared keys, WEP
// keys) are of no use off the device: AES-256-GCM under a key made at first use and kept in the
// root's system folder (<root>/.system/wifi.key), which no program reaches through device paths.
// A copy of a profile file on a card, or the file moved to another unit, cannot be opened.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wce::wifi {

constexpr std::size_t kSealNonceBytes = 12;
constexpr std::size_t kSealTagBytes = 16;

// Encrypts `data` (up to 256 bytes) in place (its length unchanged) under the device key, bound to `context` (what
// the data belongs to: opening it with another context fails). False when the device key cannot
// be made or read; `data` is then left as it was.
bool SealWithDeviceKey(const void* context, std::size_t contextLen, std::uint8_t* data, std::size_t len,
                       std::uint8_t nonce[kSealNonceBytes], std::uint8_t tag[kSealTagBytes]);
// Decrypts what SealWithDeviceKey made, in place. False, `data` unchanged, when it was sealed by
// another key or for another context, or was changed since.
bool OpenWithDeviceKey(const void* context, std::size_t contextLen, std::uint8_t* data, std::size_t len,
                       const std::uint8_t nonce[kSealNonceBytes], const std::uint8_t tag[kSealTagBytes]);

}  // namespace wce::wifi

// WZCPassword2Key and the pass-phrase derivation behind it (PBKDF2-HMAC-SHA1 through OpenSSL, opened
// at the first derivation).
#include <string.h>


#include <cstring>

#include "platform/core/lazy_crypto.h"
#include "platform/wifi/psk.h"
#include "platform/wifi/wzcsapi.h"

namespace wce::wifi {

using wce::trust_crypto::Ossl;

bool DerivePsk(std::string_view passphrase, const std::uint8_t* ssid, std::size_t ssidLen, std::uint8_t out[32]) {
    if (passphrase.size() < 8 || passphrase.size() > 63 || ssidLen > NDIS_802_11_LENGTH_SSID || (!ssid && ssidLen))
        return false;
    // Gives OpenSSL a valid address when there is no SSID; with length 0 the byte is not read.
    static const unsigned char kNoSalt = 0;
    return Ossl::PKCS5_PBKDF2_HMAC_SHA1(passphrase.data(), static_cast<int>(passphrase.size()), ssid ? ssid : &kNoSalt,
                                  static_cast<int>(ssidLen), 4096, 32, out) == 1;
}

}  // namespace wce::wifi

void WZCPassword2Key(WZC_WLAN_CONFIG* pwzcConfig, LPCSTR cszPassword) {
    if (!pwzcConfig || !cszPassword) return;
    // Reads at most 64 bytes: a longer phrase counts as 64, which DerivePsk refuses.
    const std::size_t n = ::strnlen(cszPassword, 64);
    std::uint8_t key[32];
    // The key goes into a local buffer first, so a failed derivation leaves the configuration as
    // it was.
    if (!wce::wifi::DerivePsk(std::string_view(cszPassword, n), pwzcConfig->Ssid.Ssid, pwzcConfig->Ssid.SsidLength, key))
        return;
    std::memcpy(pwzcConfig->KeyMaterial, key, 32);
    pwzcConfig->KeyLength = 32;
    ::explicit_bzero(key, sizeof key);
}

// Key material from typed keys: the WEP rule and the WPA pass-phrase derivation.
#include "wifi/KeyMaterial.h"

#include <cstring>
#include <string>

#include "platform/core/utf.h"
#include "platform/core/wstr.h"

namespace {

// The 13-byte mask the platform's WZC applies to key material: all zero, so the material stays as
// derived (only platform/wifi ever sees it).
constexpr BYTE kKeyMaterialMask[13] = {};

// Gives 0 to 15, or -1 for anything that is no hexadecimal digit, so callers test the sign before
// they combine digits.
int HexValue(WCHAR c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

}  // namespace

BOOL WepKeyBytes(LPCWSTR key, BYTE material[32], ULONG* length) {
    if (!key) return FALSE;
    const std::size_t n = wcslen(key);
    BYTE out[32] = {};
    ULONG len = 0;
    // Length alone decides: five characters are text even when all are digits, while the ten of
    // "0123456789" are pairs and give 5 bytes.
    if (n == 5 || n == 13) {
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<BYTE>(key[i] & 0xFF);
        len = static_cast<ULONG>(n);
    } else {
        if (n > 64) return FALSE;
        // The test i + 1 < n leaves out a last odd digit (11 digits give 5 bytes) and keeps an
        // empty key out of the loop without an unsigned underflow.
        for (std::size_t i = 0; i + 1 < n; i += 2) {
            int hi = HexValue(key[i]), lo = HexValue(key[i + 1]);
            if (hi < 0 || lo < 0) return FALSE;
            out[i / 2] = static_cast<BYTE>(hi * 16 + lo);
        }
        if (n % 2 && HexValue(key[n - 1]) < 0) return FALSE;
        len = static_cast<ULONG>(n / 2);
    }
    // Written only once the whole key has passed, so a refused key leaves the caller's buffer
    // alone; bytes past the key are zero.
    std::memcpy(material, out, 32);
    *length = len;
    return TRUE;
}

BOOL StoreKeyMaterial(WZC_WLAN_CONFIG* config, LPCWSTR key) {
    if (!config || !key) return FALSE;
    switch (config->Privacy) {
    case Ndis802_11WEPEnabled: {
        BYTE material[32];
        ULONG len = 0;
        // An empty key or a single digit passes WepKeyBytes with length 0 and is refused here.
        if (!WepKeyBytes(key, material, &len) || len == 0) return FALSE;
        config->KeyIndex = 0;
        config->KeyLength = len;
        std::memcpy(config->KeyMaterial, material, 32);
        config->dwCtlFlags |= WZCCTL_WEPK_PRESENT;
        return TRUE;
    }
    case Ndis802_11Encryption2Enabled:
    case Ndis802_11Encryption3Enabled: {
        const std::string pass = wce::ToUtf8(wce::U16View(key));
        // The limit counts UTF-8 bytes, not characters: three Hangul syllables make 9 bytes and
        // pass.
        if (pass.size() < 8 || pass.size() > 63) return FALSE;
        // The derivation runs on a copy whose KeyLength starts at 0, so a key that was not
        // produced is noticed below and config stays as it was.
        WZC_WLAN_CONFIG c = *config;
        c.KeyLength = 0;
        WZCPassword2Key(&c, pass.c_str());
        if (c.KeyLength != 32) return FALSE;
        config->KeyLength = 32;
        std::memcpy(config->KeyMaterial, c.KeyMaterial, 32);
        config->dwCtlFlags |= WZCCTL_WEPK_PRESENT | WZCCTL_WEPK_XFORMAT | WZCCTL_ONEX_ENABLED;
        return TRUE;
    }
    default: return TRUE;
    }
}

BOOL HasKeyMaterial(const WZC_WLAN_CONFIG* config) {
    if (!config || !(config->dwCtlFlags & WZCCTL_WEPK_PRESENT)) return FALSE;
    switch (config->Privacy) {
    case Ndis802_11WEPEnabled: return config->KeyLength > 0 && config->KeyLength <= 32;
    case Ndis802_11Encryption2Enabled:
    case Ndis802_11Encryption3Enabled: return config->KeyLength == 32;
    default: return FALSE;
    }
}

void MaskKeyMaterial(WZC_WLAN_CONFIG* config) {
    // 7 and 13 share no factor, so the index visits all 13 mask bytes before it repeats: 0, 7, 1,
    // 8 and so on.
    for (int i = 0; i < 32; ++i) config->KeyMaterial[i] ^= kKeyMaterialMask[(7 * i) % 13];
}

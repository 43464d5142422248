// Turning a typed key into WZC key material: WEP keys (5 or 13 characters as text, else hexadecimal
// digit pairs) and WPA pass phrases (8 to 63 bytes of UTF-8, through WZCPassword2Key).
#pragma once

#include "platform/core/types.h"
#include "platform/wifi/wzcsapi.h"

// The WEP rule: 5 or 13 characters are the key (the low byte of each); any other length is read as
// hexadecimal digit pairs, a final odd digit ignored. FALSE for other characters among the digits
// or more than 64 digits; *length 0..32.
BOOL WepKeyBytes(LPCWSTR key, BYTE material[32], ULONG* length);
// The key as the configuration's Privacy needs it, into KeyLength and KeyMaterial with the key-present
// flag (and, for WPA, the hexadecimal-form and 802.1X flags); FALSE, the configuration unchanged,
// when the key breaks the rule (a WPA pass phrase must have 8 to 63 bytes of UTF-8). A
// configuration that needs no key is left as it is (TRUE).
BOOL StoreKeyMaterial(WZC_WLAN_CONFIG* config, LPCWSTR key);
// The configuration holds key material (stored or derived) for its Privacy.
BOOL HasKeyMaterial(const WZC_WLAN_CONFIG* config);
// The platform's mask over key material: it takes the material as it is (an all-zero mask).
void MaskKeyMaterial(WZC_WLAN_CONFIG* config);

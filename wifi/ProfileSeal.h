// The key material of a saved profile as NetSetup.cfg holds it: sealed with the device key. The
// record keeps its layout: KeyMaterial holds the sealed bytes, and the key-text field, empty as
// text (its first unit 0), carries the seal's mark, nonce and tag behind that zero. A file from an
// older build (clear material) is read as it is and written sealed.
#pragma once

#include <cstddef>

#include "wifi/NetSetupRecord.h"

enum class ProfileKey {
    None,      // no key material to seal (an open network)
    Clear,     // clear key material (in memory, or a file of an older build)
    Opened,    // was sealed; now clear
    Unopened,  // sealed by another device or damaged: left sealed (the profile needs its key again)
};

// Whether the record's key field holds a seal.
bool IsSealedProfile(const APINFO& record);
// Seals a record's clear key material for the file (records without material, or already sealed,
// stay as they are). False when the device key is unavailable: the material is then not written
// at all (KeyLength 0, no key flags), never in clear.
bool SealProfileKey(APINFO* record);
// Opens a record's sealed key material in place.
ProfileKey OpenProfileKey(APINFO* record);
// Clears memory that held key material (not left out by the compiler).
void WipeKeyBytes(void* p, std::size_t n);

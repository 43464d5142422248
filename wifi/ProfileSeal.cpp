// Sealing and opening a saved profile's key material with the device key.
#include "wifi/ProfileSeal.h"

#include <cstring>

#include "platform/wifi/key_seal.h"

namespace {

// Where the seal lives in the 52-byte key-text field: a zero unit (empty text), the mark, the
// nonce and the tag.
constexpr std::size_t kMarkAt = 2, kNonceAt = 6, kTagAt = kNonceAt + wce::wifi::kSealNonceBytes;
constexpr char kMark[4] = {'S', 'K', 'M', '1'};
static_assert(kTagAt + wce::wifi::kSealTagBytes <= sizeof(APUSERDATA::szKey));

std::uint8_t* KeyField(APINFO* r) { return reinterpret_cast<std::uint8_t*>(r->userData.szKey); }
const std::uint8_t* KeyField(const APINFO& r) { return reinterpret_cast<const std::uint8_t*>(r.userData.szKey); }

// What the sealed material belongs to: its network and its length.
struct Context {
    // Twelve characters fill the array exactly, with no terminator. The label is part of what the
    // seal is bound to, so changing it makes profiles already sealed impossible to open.
    char label[12] = {'n', 'e', 't', 's', 'e', 't', 'u', 'p', '-', 'k', 'e', 'y'};
    std::uint8_t ssidLength[4];
    std::uint8_t ssid[32];
    std::uint8_t keyLength[4];
};
// 12 + 4 + 32 + 4 = 52: byte arrays leave no padding, so no undefined bytes enter the seal.
static_assert(sizeof(Context) == 52);

// Sealing and opening must build identical bytes. All 32 SSID bytes count, even those past
// SsidLength, so neither they nor KeyLength may change while a record is sealed.
Context ContextOf(const APINFO& r) {
    Context c;
    std::memcpy(c.ssidLength, &r.wzcConfig.Ssid.SsidLength, 4);
    std::memcpy(c.ssid, r.wzcConfig.Ssid.Ssid, 32);
    std::memcpy(c.keyLength, &r.wzcConfig.KeyLength, 4);
    return c;
}

bool HasMaterial(const APINFO& r) { return r.wzcConfig.KeyLength > 0 && r.wzcConfig.KeyLength <= 32; }

}  // namespace

bool IsSealedProfile(const APINFO& record) {
    const std::uint8_t* f = KeyField(record);
    return f[0] == 0 && f[1] == 0 && std::memcmp(f + kMarkAt, kMark, sizeof kMark) == 0;
}

bool SealProfileKey(APINFO* record) {
    if (IsSealedProfile(*record)) return true;
    // Removes any key text and leaves the first unit zero, which IsSealedProfile requires. This
    // happens even for a record without material.
    std::memset(record->userData.szKey, 0, sizeof record->userData.szKey);
    if (!HasMaterial(*record)) return true;
    const Context c = ContextOf(*record);
    std::uint8_t* f = KeyField(record);
    // Seals the whole KeyMaterial array in place, not just its first KeyLength bytes.
    if (!wce::wifi::SealWithDeviceKey(&c, sizeof c, record->wzcConfig.KeyMaterial, sizeof record->wzcConfig.KeyMaterial,
                                      f + kNonceAt, f + kTagAt)) {
        std::memset(record->wzcConfig.KeyMaterial, 0, sizeof record->wzcConfig.KeyMaterial);
        record->wzcConfig.KeyLength = 0;
        record->wzcConfig.dwCtlFlags &= ~static_cast<DWORD>(WZCCTL_WEPK_PRESENT | WZCCTL_WEPK_XFORMAT);
        return false;
    }
    // The mark is written last, so a record counts as sealed only once sealing has succeeded.
    std::memcpy(f + kMarkAt, kMark, sizeof kMark);
    return true;
}

ProfileKey OpenProfileKey(APINFO* record) {
    if (!IsSealedProfile(*record)) return HasMaterial(*record) ? ProfileKey::Clear : ProfileKey::None;
    std::uint8_t* f = KeyField(record);
    const Context c = ContextOf(*record);
    // An impossible key length is rejected before the device key is used. On this path the mark
    // stays, so the record still reads as sealed.
    if (!HasMaterial(*record) ||
        !wce::wifi::OpenWithDeviceKey(&c, sizeof c, record->wzcConfig.KeyMaterial, sizeof record->wzcConfig.KeyMaterial,
                                      f + kNonceAt, f + kTagAt))
        return ProfileKey::Unopened;
    // Dropping the mark, nonce and tag makes the record count as clear again, so a later
    // SealProfileKey seals it afresh.
    std::memset(record->userData.szKey, 0, sizeof record->userData.szKey);
    return ProfileKey::Opened;
}

void WipeKeyBytes(void* p, std::size_t n) {
    // Writes through a volatile pointer must be carried out, even if the memory is not read again.
    volatile std::uint8_t* b = static_cast<volatile std::uint8_t*>(p);
    for (std::size_t i = 0; i < n; ++i) b[i] = 0;
}

// The access-point list, NetSetup.cfg, and the record functions (bars, order, same network, rows).
#include "wifi/AccessPoint.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "platform/core/atomic_file.h"
#include "platform/core/codepage.h"
#include "platform/core/handles.h"
#include "platform/core/files.h"
#include "platform/core/utf.h"
#include "platform/core/wstr.h"
#include "wifi/KeyMaterial.h"
#include "wifi/ProfileSeal.h"
#include "wifi/NetwispLog.h"
#include "wifi/WifiRegistry.h"

namespace {

// Keeps access-point records in an ordered list that owns them, and carries the saved ones to and
// from NetSetup.cfg. Load passes the file record by record through ParseNetSetupRecord and
// TakeLoadedRecord into AddCopy, with keys opened for use; Save seals copies of the records and
// writes those. Scan results come in through MergeScan, which keeps the stronger report of a
// network. Changes to the list set m_bModified, and an unforced Save does nothing without it. The
// pointer below is borrowed: until SetAssociatedConfigSource sets it, GetDisplayInfo reports no
// record as connected.
const WZC_WLAN_CONFIG* g_pAssociated = nullptr;

// Judges by the text up to the first zero and ignores SsidLength. The match on "<hidden>" is
// exact: "<hidden>2" has 9 bytes and counts as a visible name.
bool IsHiddenOrEmpty(const WZC_WLAN_CONFIG& c) {
    std::size_t n = ::strnlen(reinterpret_cast<const char*>(c.Ssid.Ssid), NDIS_802_11_LENGTH_SSID);
    return n == 0 || (n == 8 && std::memcmp(c.Ssid.Ssid, "<hidden>", 8) == 0);
}

// What IsSameNetwork compares, as one string: records are the same network when these are equal.
std::string SameNetworkKey(const WZC_WLAN_CONFIG& c) {
    // The fixed-size fields come first, so two different networks cannot run together into one
    // string. A zero length ends the key after 8 bytes because IsSameNetwork also stops there,
    // without looking at the address. A change to either function must be made in both, or
    // MergeScan and ReplaceIfStronger will disagree.
    std::string k(reinterpret_cast<const char*>(&c.InfrastructureMode), 4);
    k.append(reinterpret_cast<const char*>(&c.Ssid.SsidLength), 4);
    if (c.Ssid.SsidLength == 0) return k;
    k.append(reinterpret_cast<const char*>(c.MacAddress), 4);
    k.append(reinterpret_cast<const char*>(c.Ssid.Ssid), std::min<ULONG>(c.Ssid.SsidLength, NDIS_802_11_LENGTH_SSID));
    return k;
}

// The key text of a record, at most 26 units.
std::u16string KeyText(const APINFO& r) {
    // The bound of 26 means the text needs no terminating zero.
    std::size_t n = 0;
    while (n < 26 && r.userData.szKey[n]) ++n;
    return std::u16string(r.userData.szKey, n);
}

}  // namespace

// ---- record functions ----

BOOL IsEncrypted(const APINFO* record) {
    // Privacy values not listed here count as encrypted, so an unknown mode shows as locked rather
    // than open.
    switch (record->wzcConfig.Privacy) {
    case Ndis802_11WEPDisabled:
    case Ndis802_11WEPKeyAbsent:
    case Ndis802_11WEPNotSupported:
    case Ndis802_11Encryption2KeyAbsent:
    case Ndis802_11Encryption3KeyAbsent: return FALSE;
    default: return TRUE;
    }
}

// Two scales share this function: values up to zero use the first table, positive values the
// second. For example -70 is above -72 but not above -68 and gives 3 bars; 40 is above 32 but not
// above 48 and gives 2.
int RssiToBars(int rssi) {
    if (rssi <= 0) {
        if (rssi < -90) return 0;
        if (rssi <= -82) return 1;
        if (rssi <= -72) return 2;
        if (rssi <= -68) return 3;
        if (rssi <= -58) return 4;
        return 5;
    }
    if (rssi <= 16) return 0;
    if (rssi <= 32) return 1;
    if (rssi <= 48) return 2;
    if (rssi <= 64) return 3;
    if (rssi <= 82) return 4;
    return 5;
}

int GetSignalBars(const APINFO* record) { return RssiToBars(record->wzcConfig.Rssi); }

std::string SsidBytes(const APINFO* record) {
    const char* s = reinterpret_cast<const char*>(record->wzcConfig.Ssid.Ssid);
    return std::string(s, ::strnlen(s, NDIS_802_11_LENGTH_SSID));
}

BOOL GetSsidText(const APINFO* record, WCHAR out[33]) {
    // Clearing the whole buffer first gives the empty name its result: it returns TRUE with an
    // empty string and skips the conversion, which fails on zero length.
    std::memset(out, 0, 33 * sizeof(WCHAR));
    const std::string bytes = SsidBytes(record);
    if (bytes.empty()) return TRUE;
    // 32 bytes of UTF-8 never need more than 32 UTF-16 units, so the output fits and out[32] stays
    // free for the zero. Invalid UTF-8 fails instead of being replaced, and the caller then gets
    // FALSE with an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), out, 32);
    if (n <= 0) {
        std::memset(out, 0, 33 * sizeof(WCHAR));
        return FALSE;
    }
    out[n] = 0;
    return TRUE;
}

BOOL IsSameNetwork(const APINFO* a, const APINFO* b) {
    const WZC_WLAN_CONFIG& x = a->wzcConfig;
    const WZC_WLAN_CONFIG& y = b->wzcConfig;
    // Privacy and signal play no part. With equal mode and SSID, addresses ending 33:44:55 and
    // 33:44:56 after the same first three bytes are one network, since the last two bytes are not
    // compared.
    if (x.InfrastructureMode != y.InfrastructureMode || x.Ssid.SsidLength != y.Ssid.SsidLength) return FALSE;
    if (x.Ssid.SsidLength == 0) return TRUE;
    // Two networks of one access point share the BSSID's first four bytes but not their SSIDs.
    const ULONG n = std::min<ULONG>(x.Ssid.SsidLength, NDIS_802_11_LENGTH_SSID);
    return std::memcmp(x.MacAddress, y.MacAddress, 4) == 0 && std::memcmp(x.Ssid.Ssid, y.Ssid.Ssid, n) == 0;
}

BOOL CompareAccessPoints(const APINFO* a, const APINFO* b) {
    // A null on either side gives TRUE in both directions, which is no strict order. For two real
    // records the ranking equals the one in Sort, and the two should change together.
    if (!a || !b) return TRUE;
    const BOOL ea = IsEncrypted(a), eb = IsEncrypted(b);
    if (ea != eb) return !ea;
    return GetSignalBars(a) > GetSignalBars(b);
}

// Stores the pointer, not a copy: the configuration must outlive its use here, or be replaced by
// null first.
void SetAssociatedConfigSource(const WZC_WLAN_CONFIG* config) { g_pAssociated = config; }

void GetDisplayInfo(const APINFO* record, WCHAR ssid[33], BOOL* connected, BOOL* encrypted, int* bars) {
    GetSsidText(record, ssid);
    WCHAR published[33] = {};
    *connected = FALSE;
    // The test of published[0] keeps an empty published name from matching a record whose SSID
    // could not be converted and so came back empty. The address is compared over four bytes, as
    // in IsSameNetwork.
    if (GetNetworkName(published) && published[0] && wcscmp(published, ssid) == 0 && g_pAssociated)
        *connected = std::memcmp(record->wzcConfig.MacAddress, g_pAssociated->MacAddress, 4) == 0;
    *encrypted = IsEncrypted(record);
    *bars = GetSignalBars(record);
}

// ---- the list ----

CAccessPoint::~CAccessPoint() {
    for (APINFO* r : m_items) delete r;
}

// The list still owns the returned record; the pointer dies when the record is removed with
// deletion, replaced by a stronger report, or cleared by RemoveAll or Load.
APINFO* CAccessPoint::GetAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_items[static_cast<std::size_t>(index)];
}

void CAccessPoint::Add(APINFO* record) {
    if (!record) return;
    if (IsHiddenOrEmpty(record->wzcConfig)) {
        // The caller's pointer is dead after this and nothing reports it, so a caller must not use
        // a record it has passed to Add. The modified flag stays as it was.
        delete record;
        return;
    }
    m_items.push_back(record);
    m_bModified = TRUE;
}

void CAccessPoint::AddConfig(const WZC_WLAN_CONFIG* config, const APUSERDATA* userData) {
    if (!config || IsHiddenOrEmpty(*config)) return;
    // Value initialisation zeroes the user data, so a record added without any has an empty key
    // text.
    auto* r = new APINFO{};
    r->wzcConfig = *config;
    if (userData) r->userData = *userData;
    Add(r);
}

void CAccessPoint::AddCopy(const APINFO* record) {
    if (!record || IsHiddenOrEmpty(record->wzcConfig)) return;
    Add(new APINFO(*record));
}

// With deleteRecord FALSE the record passes to the caller, who must have taken its pointer with
// GetAt beforehand.
void CAccessPoint::RemoveAt(int index, BOOL deleteRecord) {
    if (index < 0 || index >= GetCount()) return;
    if (deleteRecord) delete m_items[static_cast<std::size_t>(index)];
    m_items.erase(m_items.begin() + index);
    m_bModified = TRUE;
}

void CAccessPoint::RemoveAll() {
    for (APINFO* r : m_items) delete r;
    m_items.clear();
    m_bModified = TRUE;
}

void CAccessPoint::Move(int index, int offset) {
    // The target is the record's final position, which holds after the erase too: in A B C D,
    // Move(0, 2) erases A to leave B C D, then inserts at 2 for B C A D. A target outside the list
    // leaves everything unchanged.
    const int to = index + offset;
    if (index < 0 || index >= GetCount() || to < 0 || to >= GetCount()) return;
    APINFO* r = m_items[static_cast<std::size_t>(index)];
    m_items.erase(m_items.begin() + index);
    m_items.insert(m_items.begin() + to, r);
    m_bModified = TRUE;
}

void CAccessPoint::MoveToFront(int index) {
    if (index < 0 || index >= GetCount()) return;
    APINFO* r = m_items[static_cast<std::size_t>(index)];
    m_items.erase(m_items.begin() + index);
    m_items.insert(m_items.begin(), r);
    m_bModified = TRUE;
}

void CAccessPoint::Sort() {
    // Records compare by bars, not raw Rssi, so -70 and -69 tie at 3 bars. std::sort is not
    // stable, and tied records may change places.
    if (m_items.size() >= 2)
        std::sort(m_items.begin(), m_items.end(), [](const APINFO* a, const APINFO* b) {
            // A strict order for the sort: unencrypted first, then more bars first.
            const BOOL ea = IsEncrypted(a), eb = IsEncrypted(b);
            if (ea != eb) return !ea;
            return GetSignalBars(a) > GetSignalBars(b);
        });
    m_bModified = TRUE;
}

// Matches on SSID text alone, so unlike IsSameNetwork it ignores address and mode and returns the
// first record of that name.
APINFO* CAccessPoint::Find(const APINFO* record, int* index) const {
    if (index) *index = -1;
    if (!record) return nullptr;
    const std::string want = SsidBytes(record);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (SsidBytes(m_items[i]) == want) {
            if (index) *index = static_cast<int>(i);
            return m_items[i];
        }
    }
    return nullptr;
}

// TRUE tells the caller to drop its record, because the list has one with at least as many bars.
// FALSE tells it to add the record: either no match was found or the weaker match has just been
// deleted. Nothing is added here.
BOOL CAccessPoint::ReplaceIfStronger(const APINFO* record) {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (!IsSameNetwork(m_items[i], record)) continue;
        if (GetSignalBars(m_items[i]) >= GetSignalBars(record)) return TRUE;
        RemoveAt(static_cast<int>(i), TRUE);
        return FALSE;
    }
    return FALSE;
}

void CAccessPoint::MergeScan(const WZC_WLAN_CONFIG* configs, std::size_t count, void (*added)(const APINFO*)) {
    std::vector<APINFO*> items;
    // Working on a swapped-out vector lets replaced records leave null slots, so the positions
    // stored in `at` stay valid until the list is rebuilt at the end.
    items.swap(m_items);
    std::unordered_map<std::string, std::size_t> at;  // a network's record in `items`
    at.reserve(items.size() + count);
    // emplace keeps the first position when the list already holds a network twice, the same
    // record a walk from the front would find.
    for (std::size_t i = 0; i < items.size(); ++i) at.emplace(SameNetworkKey(items[i]->wzcConfig), i);
    for (std::size_t n = 0; n < count; ++n) {
        const WZC_WLAN_CONFIG& c = configs[n];
        const std::string key = SameNetworkKey(c);
        auto it = at.find(key);
        if (it != at.end()) {
            APINFO* existing = items[it->second];
            // Reports of one network at -80, -70 and -69 give 2, 3 and 3 bars: the second replaces
            // the first, and the third is skipped as a tie.
            if (GetSignalBars(existing) >= RssiToBars(c.Rssi)) continue;
            delete existing;  // the stronger report takes its place, at the end
            items[it->second] = nullptr;
            // The entry must go together with the record. If this report is then skipped as
            // hidden, a leftover entry would lead the next report with the same key to a null
            // pointer.
            at.erase(it);
            m_bModified = TRUE;
        }
        if (IsHiddenOrEmpty(c)) continue;
        auto* r = new APINFO{};
        r->wzcConfig = c;
        items.push_back(r);
        at[key] = items.size() - 1;
        m_bModified = TRUE;
        // m_items is still empty during this call, so the callback must not consult the list. It
        // must not keep the pointer either: a stronger report later in the same scan deletes the
        // record.
        if (added) added(r);
    }
    for (APINFO* r : items)
        if (r) m_items.push_back(r);
}

ScanSignals::ScanSignals(const CAccessPoint* scan) {
    for (int j = 0; scan && j < scan->GetCount(); ++j) {
        const WZC_WLAN_CONFIG& c = scan->GetAt(j)->wzcConfig;
        const ULONG n = std::min<ULONG>(c.Ssid.SsidLength, NDIS_802_11_LENGTH_SSID);
        // emplace ignores an SSID already present, so the lowest index stays. The signal is
        // copied, and the scan list may change afterwards.
        m_first.emplace(std::string(reinterpret_cast<const char*>(c.Ssid.Ssid), n), First{j, static_cast<int>(c.Rssi)});
    }
}

int ScanSignals::RssiOf(const APINFO& profile, int notInRange) const {
    const char* ssid = reinterpret_cast<const char*>(profile.wzcConfig.Ssid.Ssid);
    const First* best = nullptr;
    // The match runs over the scan record's length, so each prefix of the profile's SSID is looked
    // up and the lowest index wins. For profile "HomeNet", a scan record "Home" at index 3 beats
    // "HomeNet" at index 5.
    for (std::size_t n = 0; n <= NDIS_802_11_LENGTH_SSID; ++n) {
        auto it = m_first.find(std::string(ssid, n));
        if (it != m_first.end() && (!best || it->second.index < best->index)) best = &it->second;
    }
    return best ? best->rssi : notInRange;
}

void CAccessPoint::Save(BOOL force) {
    if (!m_bModified && !force) return;
    CreateDirectoryW(kNetSetupFolder, nullptr);
    if (m_items.empty()) {
        // An empty list is stored as no file at all, which Load reads back as an empty list.
        DeleteFileW(kNetSetupPath);
        NetwispLog(u"CAccessPoint::Save() empty list, NetSetup.cfg deleted\r\n");
    } else {
        // The format word is followed by the records without gaps: three records of 292 bytes make
        // 4 + 876 = 880 bytes.
        std::vector<std::uint8_t> bytes(4 + sizeof(APINFO) * m_items.size());
        std::memcpy(bytes.data(), &kNetSetupFormat, 4);
        int unsealed = 0;
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            // Written records keep no key text, and their key material only sealed.
            APINFO r = *m_items[i];
            // Sealing works on the copy, so the list in memory keeps its usable key. A record that
            // cannot be sealed is counted and still written.
            if (!SealProfileKey(&r)) ++unsealed;
            std::memcpy(bytes.data() + 4 + i * sizeof(APINFO), &r, sizeof r);
            WipeKeyBytes(&r, sizeof r);
        }
        if (unsealed) NetwispLog(u"CAccessPoint::Save() %d keys left out: no device key\r\n", unsealed);
        const DWORD err = wce::ReplaceDeviceFileAtomically(kNetSetupPath, bytes.data(), bytes.size());
        WipeKeyBytes(bytes.data(), bytes.size());
        NetwispLog(u"CAccessPoint::Save() %s, %d records\r\n", err == ERROR_SUCCESS ? u"saved" : u"not saved", GetCount());
        Dump();
    }
    m_bModified = FALSE;
}

bool CheckNetSetupFormat(const std::uint8_t* data, std::size_t size, std::string* why) {
    if (size < 4) {
        *why = "shorter than its format word";
        return false;
    }
    DWORD format;
    std::memcpy(&format, data, 4);
    if (format != kNetSetupFormat) {
        *why = "format word is not 0x00010000";
        return false;
    }
    return true;
}

bool ParseNetSetupRecord(const std::uint8_t* bytes, APINFO* out) {
    // The output is overwritten even when the result is false, so a caller must test the result
    // before using it.
    std::memcpy(out, bytes, sizeof *out);
    return out->wzcConfig.Ssid.SsidLength <= NDIS_802_11_LENGTH_SSID && out->wzcConfig.KeyLength <= 32;
}

bool ParseNetSetup(const std::uint8_t* data, std::size_t size, std::vector<APINFO>* records, std::string* why) {
    records->clear();
    if (!CheckNetSetupFormat(data, size, why)) return false;
    // The format check has refused sizes below 4, so the subtraction cannot wrap. A size of 688
    // leaves 684 bytes: two records and 100 bytes over, reported as a partial record. The result
    // is still true, with the reason in `why`.
    const std::size_t count = (size - 4) / sizeof(APINFO);
    why->clear();
    for (std::size_t i = 0; i < count; ++i) {
        APINFO r;
        if (!ParseNetSetupRecord(data + 4 + i * sizeof(APINFO), &r)) {
            *why += "record " + std::to_string(i) + " left out: SSID length or key length out of range; ";
            continue;
        }
        records->push_back(r);
    }
    if ((size - 4) % sizeof(APINFO)) *why += "a trailing partial record left out";
    return true;
}

// One record as read from the file, made ready for the list: key text of an old file becomes key
// material, sealed material is opened. Returns whether the file must be written again.
bool CAccessPoint::TakeLoadedRecord(APINFO* r, int index) {
    bool rewrite = false;
    const std::u16string key = KeyText(*r);
    if (!key.empty()) {
        // A profile of an older file: its key becomes key material, its text goes.
        if (StoreKeyMaterial(&r->wzcConfig, key.c_str())) {
            // The text goes only after its key material has been stored; if storing fails, the
            // record keeps its text and asks for no rewrite.
            std::memset(r->userData.szKey, 0, sizeof r->userData.szKey);
            rewrite = true;
        }
    } else {
        switch (OpenProfileKey(r)) {
        case ProfileKey::Clear: rewrite = true; break;  // an older build's clear material: sealed when written
        case ProfileKey::Unopened:
            NetwispLog(u"CAccessPoint::Load() record %d: its key cannot be opened on this device\r\n", index);
            break;
        default: break;
        }
    }
    // The list takes its copy after the key has been converted or opened and before the wipe
    // clears this one. A record whose key stayed unopened is kept as well.
    AddCopy(r);
    WipeKeyBytes(r, sizeof *r);
    return rewrite;
}

int CAccessPoint::Load() {
    RemoveAll();
    int migrated = 0;
    HANDLE h = CreateFileW(kNetSetupPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        // Read in pieces, a record at a time into the list: any number of profiles loads, with no
        // copy of the whole file in memory.
        std::vector<std::uint8_t> chunk(4 + sizeof(APINFO) * 256);
        DWORD got = 0;
        bool ok = ReadFile(h, chunk.data(), 4, &got, nullptr) != FALSE;
        std::string why;
        if (ok && !CheckNetSetupFormat(chunk.data(), got, &why)) ok = false;
        std::size_t carried = 0;  // bytes of a record begun in the last piece
        int index = 0, skipped = 0;
        while (ok) {
            DWORD read = 0;
            if (!ReadFile(h, chunk.data() + carried, static_cast<DWORD>(chunk.size() - carried), &read, nullptr)) {
                ok = false;
                why = "read failed";
                break;
            }
            const std::size_t have = carried + read;
            std::size_t at = 0;
            for (; at + sizeof(APINFO) <= have; at += sizeof(APINFO), ++index) {
                APINFO r;
                if (!ParseNetSetupRecord(chunk.data() + at, &r)) {
                    ++skipped;
                    continue;
                }
                if (TakeLoadedRecord(&r, index)) ++migrated;
            }
            // A full first piece of 74756 bytes holds 256 records and 4 bytes over; those 4 move
            // to the front and the next read continues behind them.
            carried = have - at;
            if (carried) std::memmove(chunk.data(), chunk.data() + at, carried);
            if (read == 0) break;
        }
        WipeKeyBytes(chunk.data(), chunk.size());
        // The handle was opened without delete sharing, so it has to be closed before DeleteFileW
        // below can remove the file.
        CloseHandle(h);
        if (ok) {
            if (skipped) NetwispLog(u"CAccessPoint::Load() %d records left out: SSID or key length out of range\r\n", skipped);
            if (carried) NetwispLog(u"CAccessPoint::Load() a trailing partial record left out\r\n");
        } else {
            // A read may fail after some records were taken; they are dropped, and the zeroed
            // count keeps the owner from being told to save.
            RemoveAll();
            NetwispLog(u"CAccessPoint::Load() NetSetup.cfg not read (%s): deleted\r\n", wce::FromUtf8(why).c_str());
            DeleteFileW(kNetSetupPath);
            migrated = 0;
        }
    }
    // Overrides the flag that RemoveAll and Add set on the way: a freshly loaded list counts as
    // modified only when records were migrated.
    m_bModified = migrated > 0;
    return migrated;
}

void CAccessPoint::Dump() const {
    // The lines hold address, state, bars and name, and no key field.
    if (!g_bNetwispDebug) return;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        WCHAR ssid[33];
        BOOL connected = FALSE, encrypted = FALSE;
        int bars = 0;
        GetDisplayInfo(m_items[i], ssid, &connected, &encrypted, &bars);
        const BYTE* m = m_items[i]->wzcConfig.MacAddress;
        NetwispLog(u"  [%d] %02X:%02X:%02X:%02X:%02X:%02X %s bars %d %s '%s'\r\n", static_cast<int>(i), m[0], m[1], m[2],
                   m[3], m[4], m[5], connected ? u"*" : u" ", bars, encrypted ? u"locked" : u"open", ssid);
    }
}

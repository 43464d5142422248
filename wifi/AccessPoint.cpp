// The access-point list, NetSetup.cfg, and the record functions (bars, order, same network, rows).
#include "wifi/AccessPoint.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/core/atomic_file.h"
#include "platform/core/codepage.h"
#include "platform/core/handles.h"
#include "platform/core/files.h"
#include "platform/core/utf.h"
#include "platform/core/wstr.h"
#include "wifi/KeyMaterial.h"
#include "wifi/NetwispLog.h"
#include "wifi/WifiRegistry.h"

namespace {

const WZC_WLAN_CONFIG* g_pAssociated = nullptr;

bool IsHiddenOrEmpty(const WZC_WLAN_CONFIG& c) {
    std::size_t n = ::strnlen(reinterpret_cast<const char*>(c.Ssid.Ssid), NDIS_802_11_LENGTH_SSID);
    return n == 0 || (n == 8 && std::memcmp(c.Ssid.Ssid, "<hidden>", 8) == 0);
}

// The key text of a record, at most 26 units.
std::u16string KeyText(const APINFO& r) {
    std::size_t n = 0;
    while (n < 26 && r.userData.szKey[n]) ++n;
    return std::u16string(r.userData.szKey, n);
}

}  // namespace

// ---- record functions ----

BOOL IsEncrypted(const APINFO* record) {
    switch (record->wzcConfig.Privacy) {
    case Ndis802_11WEPDisabled:
    case Ndis802_11WEPKeyAbsent:
    case Ndis802_11WEPNotSupported:
    case Ndis802_11Encryption2KeyAbsent:
    case Ndis802_11Encryption3KeyAbsent: return FALSE;
    default: return TRUE;
    }
}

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
    std::memset(out, 0, 33 * sizeof(WCHAR));
    const std::string bytes = SsidBytes(record);
    if (bytes.empty()) return TRUE;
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
    if (x.InfrastructureMode != y.InfrastructureMode || x.Ssid.SsidLength != y.Ssid.SsidLength) return FALSE;
    if (x.Ssid.SsidLength == 0) return TRUE;
    // Two networks of one access point share the BSSID's first four bytes but not their SSIDs.
    const ULONG n = std::min<ULONG>(x.Ssid.SsidLength, NDIS_802_11_LENGTH_SSID);
    return std::memcmp(x.MacAddress, y.MacAddress, 4) == 0 && std::memcmp(x.Ssid.Ssid, y.Ssid.Ssid, n) == 0;
}

BOOL CompareAccessPoints(const APINFO* a, const APINFO* b) {
    if (!a || !b) return TRUE;
    const BOOL ea = IsEncrypted(a), eb = IsEncrypted(b);
    if (ea != eb) return !ea;
    return GetSignalBars(a) > GetSignalBars(b);
}

void SetAssociatedConfigSource(const WZC_WLAN_CONFIG* config) { g_pAssociated = config; }

void GetDisplayInfo(const APINFO* record, WCHAR ssid[33], BOOL* connected, BOOL* encrypted, int* bars) {
    GetSsidText(record, ssid);
    WCHAR published[33] = {};
    *connected = FALSE;
    if (GetNetworkName(published) && published[0] && wcscmp(published, ssid) == 0 && g_pAssociated)
        *connected = std::memcmp(record->wzcConfig.MacAddress, g_pAssociated->MacAddress, 4) == 0;
    *encrypted = IsEncrypted(record);
    *bars = GetSignalBars(record);
}

// ---- the list ----

CAccessPoint::~CAccessPoint() {
    for (APINFO* r : m_items) delete r;
}

APINFO* CAccessPoint::GetAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_items[static_cast<std::size_t>(index)];
}

void CAccessPoint::Add(APINFO* record) {
    if (!record) return;
    if (IsHiddenOrEmpty(record->wzcConfig)) {
        delete record;
        return;
    }
    m_items.push_back(record);
    m_bModified = TRUE;
}

void CAccessPoint::AddConfig(const WZC_WLAN_CONFIG* config, const APUSERDATA* userData) {
    if (!config || IsHiddenOrEmpty(*config)) return;
    auto* r = new APINFO{};
    r->wzcConfig = *config;
    if (userData) r->userData = *userData;
    Add(r);
}

void CAccessPoint::AddCopy(const APINFO* record) {
    if (!record || IsHiddenOrEmpty(record->wzcConfig)) return;
    Add(new APINFO(*record));
}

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
    if (m_items.size() >= 2)
        std::sort(m_items.begin(), m_items.end(), [](const APINFO* a, const APINFO* b) {
            // A strict order for the sort: unencrypted first, then more bars first.
            const BOOL ea = IsEncrypted(a), eb = IsEncrypted(b);
            if (ea != eb) return !ea;
            return GetSignalBars(a) > GetSignalBars(b);
        });
    m_bModified = TRUE;
}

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

BOOL CAccessPoint::ReplaceIfStronger(const APINFO* record) {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (!IsSameNetwork(m_items[i], record)) continue;
        if (GetSignalBars(m_items[i]) >= GetSignalBars(record)) return TRUE;
        RemoveAt(static_cast<int>(i), TRUE);
        return FALSE;
    }
    return FALSE;
}

void CAccessPoint::Save(BOOL force) {
    if (!m_bModified && !force) return;
    CreateDirectoryW(kNetSetupFolder, nullptr);
    if (m_items.empty()) {
        DeleteFileW(kNetSetupPath);
        NetwispLog(u"CAccessPoint::Save() empty list, NetSetup.cfg deleted\r\n");
    } else {
        std::vector<std::uint8_t> bytes(4 + sizeof(APINFO) * m_items.size());
        std::memcpy(bytes.data(), &kNetSetupFormat, 4);
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            APINFO r = *m_items[i];
            std::memset(r.userData.szKey, 0, sizeof r.userData.szKey);  // written records keep no key text
            std::memcpy(bytes.data() + 4 + i * sizeof(APINFO), &r, sizeof r);
        }
        const DWORD err = wce::ReplaceDeviceFileAtomically(kNetSetupPath, bytes.data(), bytes.size());
        NetwispLog(u"CAccessPoint::Save() %s, %d records\r\n", err == ERROR_SUCCESS ? u"saved" : u"not saved", GetCount());
        Dump();
    }
    m_bModified = FALSE;
}

bool ParseNetSetup(const std::uint8_t* data, std::size_t size, std::vector<APINFO>* records, std::string* why) {
    records->clear();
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
    const std::size_t count = (size - 4) / sizeof(APINFO);
    why->clear();
    for (std::size_t i = 0; i < count; ++i) {
        APINFO r;
        std::memcpy(&r, data + 4 + i * sizeof(APINFO), sizeof r);
        if (r.wzcConfig.Ssid.SsidLength > NDIS_802_11_LENGTH_SSID || r.wzcConfig.KeyLength > 32) {
            *why += "record " + std::to_string(i) + " left out: SSID length or key length out of range; ";
            continue;
        }
        records->push_back(r);
    }
    if ((size - 4) % sizeof(APINFO)) *why += "a trailing partial record left out";
    return true;
}

int CAccessPoint::Load() {
    RemoveAll();
    int migrated = 0;
    HANDLE h = CreateFileW(kNetSetupPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        const DWORD size = GetFileSize(h, nullptr);
        std::vector<std::uint8_t> bytes(size == INVALID_FILE_SIZE ? 0 : size);
        DWORD read = 0;
        const bool ok = size != INVALID_FILE_SIZE && size <= 4 + 292u * 1024u &&
                        (bytes.empty() || ReadFile(h, bytes.data(), size, &read, nullptr)) && read == size;
        CloseHandle(h);
        std::vector<APINFO> records;
        std::string why;
        if (ok && ParseNetSetup(bytes.data(), bytes.size(), &records, &why)) {
            if (!why.empty()) NetwispLog(u"CAccessPoint::Load() %s\r\n", wce::FromUtf8(why).c_str());
            for (APINFO& r : records) {
                const std::u16string key = KeyText(r);
                if (!key.empty()) {
                    // A profile of an older file: its key becomes key material, its text goes.
                    if (StoreKeyMaterial(&r.wzcConfig, key.c_str())) {
                        std::memset(r.userData.szKey, 0, sizeof r.userData.szKey);
                        ++migrated;
                    }
                }
                AddCopy(&r);
            }
        } else {
            NetwispLog(u"CAccessPoint::Load() NetSetup.cfg not read (%s): deleted\r\n",
                       wce::FromUtf8(ok ? why : std::string("read failed")).c_str());
            DeleteFileW(kNetSetupPath);
        }
    }
    m_bModified = migrated > 0;
    return migrated;
}

void CAccessPoint::Dump() const {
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

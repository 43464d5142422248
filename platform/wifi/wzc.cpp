// The WZC client calls over the root's backend: interface names, the interface entry with its
// visible and preferred lists, the preferred list set, a scan asked for, and the frees.
#include <cstring>
#include <vector>

#include "platform/core/utf.h"
#include "platform/devices/ndis.h"
#include "platform/wifi/backend.h"
#include "platform/wifi/wzcsapi.h"

using namespace wce::wifi;

namespace {

// Returns a new[] buffer that the entry owns until FreeRaw. With n of 0 it still allocates one
// byte, so the pointer is never null, and memcpy is skipped because data may be null then.
LPBYTE CopyBytes(const void* data, std::size_t n) {
    auto* p = new std::uint8_t[n ? n : 1];
    if (n) std::memcpy(p, data, n);
    return p;
}

void SetRaw(RAW_DATA* r, const void* data, std::size_t n) {
    r->dwDataLen = static_cast<DWORD>(n);
    r->pData = CopyBytes(data, n);
}

void FreeRaw(RAW_DATA* r) {
    delete[] r->pData;
    r->pData = nullptr;
    r->dwDataLen = 0;
}

// Lays the configurations out as one flat list: an 8-byte header, then 196 bytes each. Two entries
// take 8 + 2 * 196 = 400 bytes. An empty list still takes 204, because WzcConfigListSize counts at
// least one entry, and that spare entry stays zero.
std::vector<std::uint8_t> ListBytes(const std::vector<WZC_WLAN_CONFIG>& configs) {
    const ULONG n = static_cast<ULONG>(configs.size());
    std::vector<std::uint8_t> bytes(WzcConfigListSize(n), 0);
    std::memcpy(bytes.data(), &n, 4);  // NumberOfItems; Index 0
    for (ULONG i = 0; i < n; ++i)
        std::memcpy(bytes.data() + offsetof(WZC_802_11_CONFIG_LIST, Config) + i * sizeof(WZC_WLAN_CONFIG), &configs[i],
                    sizeof(WZC_WLAN_CONFIG));
    return bytes;
}

// The name of the entry's adapter, bounded.
bool EntryName(const INTF_ENTRY_EX* e, std::u16string* out) {
    if (!e || !e->wszGuid) return false;
    // The terminator must lie within the first 260 units, so the longest accepted name has 259
    // characters. An empty name is refused like a missing one.
    for (std::size_t i = 0; i < 260; ++i)
        if (e->wszGuid[i] == 0) {
            if (!i) return false;
            out->assign(e->wszGuid, i);
            return true;
        }
    return false;
}

}  // namespace

DWORD WZCEnumInterfaces(LPWSTR, INTFS_KEY_TABLE* pIntfs) {
    if (!pIntfs) return ERROR_INVALID_PARAMETER;
    Backend* be = CurrentBackend();
    be->Watch();
    auto names = be->Interfaces();
    pIntfs->dwNumIntfs = static_cast<DWORD>(names.size());
    // Set before the early return, so an empty result is still a table that WZCFreeKeyTable
    // accepts.
    pIntfs->pIntfs = nullptr;
    if (names.empty()) return ERROR_SUCCESS;
    pIntfs->pIntfs = new INTF_KEY_ENTRY[names.size()];
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto* s = new char16_t[names[i].size() + 1];
        // Sizes are in bytes, two per char16_t, and the extra unit copies the terminator.
        std::memcpy(s, names[i].c_str(), (names[i].size() + 1) * 2);
        pIntfs->pIntfs[i].wszGuid = s;
    }
    return ERROR_SUCCESS;
}

// Releases with delete[] what WZCEnumInterfaces took with new[]. Clearing the pointer and count
// makes a second call return at once.
void WZCFreeKeyTable(INTFS_KEY_TABLE* pIntfs) {
    if (!pIntfs || !pIntfs->pIntfs) return;
    for (DWORD i = 0; i < pIntfs->dwNumIntfs; ++i) delete[] pIntfs->pIntfs[i].wszGuid;
    delete[] pIntfs->pIntfs;
    pIntfs->pIntfs = nullptr;
    pIntfs->dwNumIntfs = 0;
}

DWORD WZCQueryInterfaceEx(LPWSTR, DWORD dwInFlags, INTF_ENTRY_EX* pIntf, LPDWORD pdwOutFlags) {
    std::u16string name;
    if (!EntryName(pIntf, &name)) return ERROR_INVALID_PARAMETER;
    if (pdwOutFlags) *pdwOutFlags = 0;
    InterfaceState st;
    // A failed query returns before the entry is touched; only *pdwOutFlags has been zeroed by
    // then.
    if (DWORD err = CurrentBackend()->Query(name, &st)) return err;
    LPWSTR guid = pIntf->wszGuid;
    // This drops any buffers the entry already holds without freeing them, so an entry being
    // reused must go through WZCDeleteIntfObjEx first. The caller's name pointer is saved above
    // and put back below.
    std::memset(pIntf, 0, sizeof *pIntf);
    pIntf->wszGuid = guid;
    auto* descr = new char16_t[st.description.size() + 1];
    std::memcpy(descr, st.description.c_str(), (st.description.size() + 1) * 2);
    pIntf->wszDescr = descr;
    pIntf->ulMediaState = st.connected ? MEDIA_STATE_CONNECTED : MEDIA_STATE_DISCONNECTED;
    pIntf->ulPhysicalMediaType = NdisPhysicalMediumWirelessLan;
    pIntf->nInfraMode = Ndis802_11Infrastructure;
    pIntf->bInitialized = TRUE;
    DWORD out = 0;
    if (dwInFlags & INTF_SSID) {
        NDIS_802_11_SSID ssid{};
        ssid.SsidLength = static_cast<ULONG>(st.ssid.size() > 32 ? 32 : st.ssid.size());
        std::memcpy(ssid.Ssid, st.ssid.data(), ssid.SsidLength);
        // The whole 36-byte structure is stored, however short the SSID. When not connected,
        // rdSSID stays empty but the flag is still reported, meaning the field was answered.
        if (st.connected) SetRaw(&pIntf->rdSSID, &ssid, sizeof ssid);
        out |= INTF_SSID;
    }
    if (dwInFlags & INTF_BSSID) {
        if (st.connected) SetRaw(&pIntf->rdBSSID, st.bssid, 6);
        out |= INTF_BSSID;
    }
    if (dwInFlags & INTF_BSSIDLIST) {
        auto bytes = ListBytes(st.visible);
        SetRaw(&pIntf->rdBSSIDList, bytes.data(), bytes.size());
        out |= INTF_BSSIDLIST;
    }
    if (dwInFlags & INTF_PREFLIST) {
        auto bytes = ListBytes(st.preferred);
        SetRaw(&pIntf->rdStSSIDList, bytes.data(), bytes.size());
        out |= INTF_PREFLIST;
    }
    // The low 16 request bits are echoed back beside the fields filled in: a request of INTF_ALL
    // yields 0x0306FFFF.
    if (pdwOutFlags) *pdwOutFlags = out | (dwInFlags & INTF_ALL_FLAGS);
    return ERROR_SUCCESS;
}

DWORD WZCSetInterfaceEx(LPWSTR, DWORD dwInFlags, INTF_ENTRY_EX* pIntf, LPDWORD pdwOutFlags) {
    std::u16string name;
    if (!EntryName(pIntf, &name)) return ERROR_INVALID_PARAMETER;
    if (pdwOutFlags) *pdwOutFlags = 0;
    if (!(dwInFlags & INTF_PREFLIST)) return ERROR_SUCCESS;
    std::vector<WZC_WLAN_CONFIG> list;
    const RAW_DATA& r = pIntf->rdStSSIDList;
    // Missing data skips the parsing and leaves the list empty, which is then passed on as the new
    // preferred list.
    if (r.pData && r.dwDataLen) {
        if (r.dwDataLen < offsetof(WZC_802_11_CONFIG_LIST, Config)) return ERROR_INVALID_PARAMETER;
        ULONG n = 0, index = 0;
        std::memcpy(&n, r.pData, 4);
        std::memcpy(&index, r.pData + 4, 4);
        // Capping n at 64 first keeps the size calculation from overflowing. A list of 0 entries
        // needs only the 8-byte header, and its index is ignored.
        if (n > 64 || (n && r.dwDataLen < WzcConfigListSize(n)) || (n && index >= n)) return ERROR_INVALID_PARAMETER;
        for (ULONG i = 0; i < n; ++i) {
            WZC_WLAN_CONFIG c;
            // Rotates the list so that the entry at index comes first: with n = 3 and index = 1
            // the order is 1, 2, 0. memcpy is used because the byte buffer need not be aligned.
            std::memcpy(&c, r.pData + offsetof(WZC_802_11_CONFIG_LIST, Config) + ((i + index) % n) * sizeof c, sizeof c);
            // One bad entry refuses the whole list before the backend is called, so no partial
            // list is set.
            if (c.Ssid.SsidLength > NDIS_802_11_LENGTH_SSID || c.KeyLength > 32) return ERROR_INVALID_PARAMETER;
            list.push_back(c);
        }
    }
    DWORD err = CurrentBackend()->SetPreferred(name, list);
    if (!err && pdwOutFlags) *pdwOutFlags = INTF_PREFLIST;
    return err;
}

DWORD WZCRefreshInterfaceEx(LPWSTR, DWORD dwInFlags, INTF_ENTRY_EX* pIntf, LPDWORD pdwOutFlags) {
    std::u16string name;
    if (!EntryName(pIntf, &name)) return ERROR_INVALID_PARAMETER;
    if (pdwOutFlags) *pdwOutFlags = 0;
    if (!(dwInFlags & INTF_LIST_SCAN)) return ERROR_SUCCESS;
    DWORD err = CurrentBackend()->Refresh(name);
    if (!err && pdwOutFlags) *pdwOutFlags = INTF_LIST_SCAN;
    return err;
}

// The entry must have been zeroed or filled by a query, since every pointer here goes to delete[].
// Each is nulled afterwards, so calling again does no harm.
void WZCDeleteIntfObjEx(INTF_ENTRY_EX* pIntf) {
    if (!pIntf) return;
    delete[] pIntf->wszDescr;
    pIntf->wszDescr = nullptr;
    FreeRaw(&pIntf->rdSSID);
    FreeRaw(&pIntf->rdBSSID);
    FreeRaw(&pIntf->rdBSSIDList);
    FreeRaw(&pIntf->rdStSSIDList);
    FreeRaw(&pIntf->rdCtrlData);
}

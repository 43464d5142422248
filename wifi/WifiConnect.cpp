// CWifiControl's WZC side: key material, connecting, emptying the preferred list, scanning and the
// scan list, and the 30-second connect time-out.
#include <cstring>
#include <vector>

#include "platform/core/utf.h"
#include "platform/core/wstr.h"
#include "wifi/KeyMaterial.h"
#include "wifi/NetwispDefs.h"
#include "wifi/NetwispLog.h"
#include "wifi/ProfileSeal.h"
#include "wifi/WifiControl.h"
#include "wifi/WifiRegistry.h"

namespace {

constexpr DWORD kConnectTimeoutMs = 30000;
constexpr DWORD kAllControlFlags = 0x4FFFF;  // INTF_PREFLIST with every control flag

// The EAPOL settings WPA asks for, with and without a key of ours.
void SetWpaEapol(WZC_WLAN_CONFIG* c) {
    c->EapolParams.bEnable8021x = 1;
    c->EapolParams.dwEapFlags = WZC_CTL_EAP_ENABLED;
    c->EapolParams.dwEapType = WZC_EAP_TYPE_TLS;
    c->WPAMCastCipher = 4;
}

void LogScanRecord(const APINFO* r) {
    WCHAR ssid[33];
    GetSsidText(r, ssid);
    NetwispLog(u"  scan: rssi %d auth %u privacy %u '%s'\r\n", static_cast<int>(r->wzcConfig.Rssi),
               r->wzcConfig.AuthenticationMode, r->wzcConfig.Privacy, ssid);
}

// The visible entries a list's bytes really hold.
ULONG EntriesIn(const RAW_DATA& r) {
    if (!r.pData || r.dwDataLen < offsetof(WZC_802_11_CONFIG_LIST, Config)) return 0;
    ULONG n;
    std::memcpy(&n, r.pData, 4);
    // Counts the whole entries that fit behind the header. A list that claims 10 entries but has
    // bytes for 3 gives 3.
    const ULONG room = (r.dwDataLen - static_cast<DWORD>(offsetof(WZC_802_11_CONFIG_LIST, Config))) / sizeof(WZC_WLAN_CONFIG);
    return n < room ? n : room;
}

}  // namespace

// Turns a key, or "auto", into the fields of config that its Privacy mode needs. autoFlag is only
// ever set to TRUE, so the caller must start it at FALSE. Privacy modes not listed here succeed
// with config unchanged.
BOOL CWifiControl::InterpretEncryptionKeyValue(WZC_WLAN_CONFIG* config, LPCWSTR key, BOOL* autoFlag) {
    const bool isAuto = key && _wcsicmp(key, u"auto") == 0;
    switch (config->Privacy) {
    case Ndis802_11WEPEnabled:
        if (isAuto) {
            *autoFlag = TRUE;
            return TRUE;
        }
        config->KeyIndex = 0;
        if (!StoreKeyMaterial(config, key)) {
            NetwispLog(u"CWifiControl::InterpretEncryptionKeyValue() the WEP key is neither text of 5 or 13 characters nor hexadecimal\r\n");
            return FALSE;
        }
        MaskKeyMaterial(config);
        return TRUE;
    case Ndis802_11Encryption2Enabled:
    case Ndis802_11Encryption3Enabled:
        if (isAuto) {
            *autoFlag = TRUE;
        } else {
            if (!StoreKeyMaterial(config, key)) {
                NetwispLog(u"WPA-PSK/TKIP key should be 8-63 char long string\r\n");
                return FALSE;
            }
            MaskKeyMaterial(config);
        }
        SetWpaEapol(config);
        return TRUE;
    default: return TRUE;
    }
}

// Starts one connection attempt: it resets the attempt's state, picks the key material and gives
// WZC a preferred list of one entry. TRUE says only that WZC took that list; the outcome shows
// later, when the worker sees an address change or the time-out passes.
int CWifiControl::ConnectTo(const APINFO* profile, LPCWSTR key) {
    std::memset(&m_apTarget, 0, sizeof m_apTarget);
    std::memset(m_szWzcSsid, 0, sizeof m_szWzcSsid);
    m_bConnecting = TRUE;
    m_dwConnectStart = m_pClock->Now();
    // Zero in m_dwConnectStart means that no attempt is timed, so a tick count of exactly 0 is
    // stored as 1.
    if (!m_dwConnectStart) m_dwConnectStart = 1;
    if (!profile || profile->wzcConfig.Ssid.SsidLength == 0) return FALSE;

    struct Locked {
        CWifiControl* c;
        ~Locked() { c->Unlock(); }
    } locked{this};
    Lock();

    SetNetworkName(nullptr);
    DeleteAllPreferred(TRUE);
    m_pClock->Pause(200);
    // The settings go to the registry before the rebind, because TCP/IP takes them up when it
    // binds to the adapter.
    WriteTcpipSettings(profile);
    RebindTcpip(m_szAdapter);
    m_pClock->Pause(200);

    WZC_WLAN_CONFIG config = profile->wzcConfig;
    if (IsSealedProfile(*profile)) {
        // A key sealed on another device: its bytes are no key here.
        std::memset(config.KeyMaterial, 0, sizeof config.KeyMaterial);
        config.KeyLength = 0;
        config.dwCtlFlags &= ~static_cast<DWORD>(WZCCTL_WEPK_PRESENT | WZCCTL_WEPK_XFORMAT);
    }
    WCHAR text[27] = {};
    for (int i = 0; i < 26 && profile->userData.szKey[i]; ++i) text[i] = profile->userData.szKey[i];
    BOOL autoFlag = FALSE;
    // The key is looked for in a fixed order: the typed key, the profile's key text, its stored
    // key material, and last "auto".
    if (key && key[0]) {
        if (!InterpretEncryptionKeyValue(&config, key, &autoFlag)) return FALSE;
    } else if (text[0]) {
        if (!InterpretEncryptionKeyValue(&config, text, &autoFlag)) return FALSE;
    } else if (HasKeyMaterial(&config)) {
        // A saved profile's key material, as it was derived when the key was entered.
        if (config.Privacy == Ndis802_11Encryption2Enabled || config.Privacy == Ndis802_11Encryption3Enabled)
            SetWpaEapol(&config);
    } else if (!InterpretEncryptionKeyValue(&config, u"auto", &autoFlag)) {
        return FALSE;
    }
    if (autoFlag) {
        // For WPA, SetWpaEapol has set the first three already; for WEP with "auto" this is the
        // step that turns 802.1X on.
        config.EapolParams.bEnable8021x = 1;
        config.EapolParams.dwEapFlags = WZC_CTL_EAP_ENABLED;
        config.EapolParams.dwEapType = WZC_EAP_TYPE_TLS;
        config.EapolParams.dwAuthDataLen = 0;
        config.EapolParams.pbAuthData = 0;
    }

    INTF_ENTRY_EX intf{};
    intf.wszGuid = m_szAdapter;
    DWORD outFlags = 0;
    // The query fills intf with the adapter's present settings, because the set call below writes
    // with all control flags and would otherwise send zeros for them.
    if (WZCQueryInterfaceEx(nullptr, INTF_ALL_OIDS, &intf, &outFlags) != ERROR_SUCCESS) {
        WZCDeleteIntfObjEx(&intf);
        return -1;
    }
    WZC_802_11_CONFIG_LIST list{};
    list.NumberOfItems = 1;
    list.Index = 0;
    list.Config[0] = config;
    // WZC allocated the buffers in intf, and WZCDeleteIntfObjEx frees them. The list on the stack
    // is only lent for the set call; without putting queried back, the delete would be handed a
    // stack address and the queried buffer would leak.
    const RAW_DATA queried = intf.rdStSSIDList;
    intf.rdStSSIDList.dwDataLen = sizeof list;
    intf.rdStSSIDList.pData = reinterpret_cast<LPBYTE>(&list);
    DWORD rc = WZCSetInterfaceEx(nullptr, kAllControlFlags, &intf, &outFlags);
    intf.rdStSSIDList = queried;
    WZCDeleteIntfObjEx(&intf);
    if (rc != ERROR_SUCCESS) {
        NetwispLog(u"CWifiControl::ConnectTo() WZCSetInterfaceEx failed %u\r\n", rc);
        return FALSE;
    }
    PostNotify(WN_CONNECTING, 0);
    // The attempt's profile carries the key material WZC got, never key text.
    m_apTarget = *profile;
    m_apTarget.wzcConfig = config;
    std::memset(m_apTarget.userData.szKey, 0, sizeof m_apTarget.userData.szKey);
    return TRUE;
}

BOOL CWifiControl::DeleteAllPreferred(BOOL lock) {
    if (lock) Lock();
    INTF_ENTRY_EX intf{};
    intf.wszGuid = m_szAdapter;
    WZC_802_11_CONFIG_LIST empty{};
    // Only the header is passed, with a count of 0, which leaves WZC no preferred network to join.
    intf.rdStSSIDList.dwDataLen = offsetof(WZC_802_11_CONFIG_LIST, Config);
    intf.rdStSSIDList.pData = reinterpret_cast<LPBYTE>(&empty);
    DWORD outFlags = 0;
    DWORD rc = WZCSetInterfaceEx(nullptr, INTF_PREFLIST, &intf, &outFlags);
    if (lock) Unlock();
    if (rc != ERROR_SUCCESS) NetwispLog(u"CWifiControl::DeleteAllPreferred() failed %u\r\n", rc);
    return rc == ERROR_SUCCESS;
}

void CWifiControl::CheckConnectTimeout() {
    // The unsigned subtraction holds across the tick count's wrap: a start of 0xFFFFF000 and a
    // time of 0x1000 give 0x2000, or 8192 ms. At exactly 30000 ms the attempt still runs.
    if (!m_dwConnectStart || m_pClock->Now() - m_dwConnectStart <= kConnectTimeoutMs) return;
    DeleteAllPreferred(TRUE);
    Lock();
    std::memset(&m_apTarget, 0, sizeof m_apTarget);
    m_dwConnectStart = 0;
    std::memset(m_szWzcSsid, 0, sizeof m_szWzcSsid);
    Unlock();
    if (m_bConnecting) {
        m_bConnecting = FALSE;
        PostNotify(WN_CONNECT_TIMEOUT, 0);
    }
}

int CWifiControl::RefreshList(BOOL report, DWORD waitMs) {
    CheckConnectTimeout();
    Lock();
    int result = -1;
    INTF_ENTRY_EX intf{};
    intf.wszGuid = m_szAdapter;
    DWORD outFlags = 0;
    DWORD rc = WZCRefreshInterfaceEx(nullptr, INTF_LIST_SCAN, &intf, &outFlags);
    if (rc != ERROR_SUCCESS) {
        PostNotify(WN_WZC_ERROR, static_cast<LPARAM>(rc));
    } else {
        PostNotify(WN_SCAN_START, 0);
        // The scan goes on after the refresh call has returned, so asking at once could bring back
        // the previous list. The lock stays held for the whole pause.
        m_pClock->Pause(waitMs);
        rc = WZCQueryInterfaceEx(nullptr, INTF_ALL_OIDS, &intf, &outFlags);
        if (rc != ERROR_SUCCESS) {
            PostNotify(WN_WZC_ERROR, static_cast<LPARAM>(rc));
        } else if (intf.rdBSSIDList.pData) {
            // PublishConnected reads this first preferred entry for the network's name. With an
            // empty list the former value stays.
            if (EntriesIn(intf.rdStSSIDList) >= 1)
                std::memcpy(&m_wzcCurrent, intf.rdStSSIDList.pData + offsetof(WZC_802_11_CONFIG_LIST, Config),
                            sizeof m_wzcCurrent);
            std::vector<std::uint8_t> bytes(intf.rdBSSIDList.pData, intf.rdBSSIDList.pData + intf.rdBSSIDList.dwDataLen);
            // UpdateScanList loops up to NumberOfItems, so its copy gets the count the bytes can
            // hold in place of the reported one.
            ULONG n = EntriesIn(intf.rdBSSIDList);
            std::memcpy(bytes.data(), &n, 4);
            result = UpdateScanList(reinterpret_cast<const WZC_802_11_CONFIG_LIST*>(bytes.data()));
            if (report) PostNotify(WN_SCAN_DONE, result & 0xFFFF);
        }
    }
    WZCDeleteIntfObjEx(&intf);
    // A failed or empty scan must not leave networks from an earlier one, since TriggerConnectAny
    // and GetNextSavedConfig go by this list.
    if (result < 1 && m_pScanList) m_pScanList->RemoveAll();
    Unlock();
    return result;
}

int CWifiControl::UpdateScanList(const WZC_802_11_CONFIG_LIST* list) {
    Lock();
    if (!m_pScanList) m_pScanList = new CAccessPoint;
    m_pScanList->RemoveAll();
    if (!list || list->NumberOfItems == 0) {
        Unlock();
        return 0;
    }
    std::vector<WZC_WLAN_CONFIG> visible;
    visible.reserve(list->NumberOfItems);
    for (ULONG i = 0; i < list->NumberOfItems; ++i) {
        const WZC_WLAN_CONFIG& c = list->Config[i];
        if (c.InfrastructureMode != Ndis802_11Infrastructure) continue;
        visible.push_back(c);
        if (visible.back().Ssid.SsidLength > NDIS_802_11_LENGTH_SSID) visible.back().Ssid.SsidLength = NDIS_802_11_LENGTH_SSID;
    }
    // One pass, each network found by a table: the merge stays linear in the number reported.
    m_pScanList->MergeScan(visible.data(), visible.size(), g_bNetwispDebug ? LogScanRecord : nullptr);
    m_pScanList->Sort();
    Unlock();
    // This is the reported count, not the size of the list: with 5 reported, 2 of them ad hoc, it
    // returns 5 while at most 3 are merged.
    return static_cast<int>(list->NumberOfItems);
}

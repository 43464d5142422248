// The Wi-Fi worker: address changes, refresh requests, WZC's events, connect-any requests and the
// scan interval; the background auto-connect over the saved list, and the saved list's growth after
// a new network connected.
#include <cstring>
#include <string>
#include <unordered_set>

#include "platform/core/codepage.h"
#include "platform/core/handles.h"
#include "platform/core/utf.h"
#include "platform/core/wstr.h"
#include "common/ipc/messages.h"
#include "platform/devices/msgqueue.h"
#include "wifi/NetwispDefs.h"
#include "wifi/NetwispLog.h"
#include "wifi/WifiControl.h"
#include "wifi/WifiRegistry.h"

namespace {

// Records shorter than the fields the worker reads are not events.
constexpr DWORD kMinEventBytes = offsetof(WZC_EVENT_RECORD, ulInfrastructureMode) + sizeof(ULONG);

// The event's SSID: its bytes up to the first zero (at most 32), as UTF-16.
void EventSsid(const WZC_EVENT_RECORD* r, WCHAR out[33]) {
    std::memset(out, 0, 33 * sizeof(WCHAR));
    const std::size_t n = ::strnlen(r->szSsid, 32);
    if (!n) return;
    // With an explicit length the call writes no closing zero. 32 UTF-8 bytes give at most 32
    // units, which leaves out[32] for it.
    int got = MultiByteToWideChar(CP_UTF8, 0, r->szSsid, static_cast<int>(n), out, 32);
    if (got > 0) out[got] = 0;
    else out[0] = 0;
}

}  // namespace

BOOL CWifiControl::Init() {
    m_hRefreshEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_hConnectAnyEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    MSGQUEUEOPTIONS o{};
    o.dwSize = sizeof o;
    o.dwFlags = MSGQUEUE_ALLOW_BROKEN;
    o.dwMaxMessages = 16;
    o.cbMaxMessage = sizeof(WZC_EVENT_RECORD);
    o.bReadAccess = TRUE;
    m_hWzcQueue = CreateMsgQueue(WZC_EVENT_QUEUE_NAME, &o);
    if (m_hWzcQueue) {
        WZC_EVENT_RECORD r;
        DWORD read = 0, flags = 0;
        // Drops events left from before the start; the loop ends once nothing arrives within 1 ms.
        while (ReadMsgQueue(m_hWzcQueue, &r, sizeof r, &read, 1, &flags)) {
        }
    }
    return m_hRefreshEvent && m_hConnectAnyEvent && m_hWzcQueue;
}

// Runs on the worker thread at the end of Run. The handles become null so that later calls to
// TriggerRefresh and TriggerConnectAny signal nothing.
void CWifiControl::Cleanup() {
    if (m_hRefreshEvent) CloseHandle(m_hRefreshEvent);
    if (m_hConnectAnyEvent) CloseHandle(m_hConnectAnyEvent);
    if (m_hWzcQueue) CloseMsgQueue(m_hWzcQueue);
    m_hRefreshEvent = m_hConnectAnyEvent = m_hWzcQueue = nullptr;
    Lock();
    if (m_pSavedList && m_pSavedList->IsModified()) m_pSavedList->Save(FALSE);
    Unlock();
}

void CWifiControl::SetMode(DWORD mode) {
    m_dwMode = mode;
    // A cursor of -1 makes GetNextSavedConfig find nothing until AutoConnectStep moves it to 0.
    // CM_SAVED can search from the first profile at once, and other modes keep the cursor.
    if (mode == CM_AUTO || mode == CM_NEW) m_nSavedCursor = -1;
    else if (mode == CM_SAVED) m_nSavedCursor = 0;
}

void CWifiControl::TriggerRefresh() {
    if (m_hRefreshEvent) SetEvent(m_hRefreshEvent);
}

void CWifiControl::TriggerConnectAny() {
    Lock();
    const bool any = m_pScanList && m_pScanList->GetCount() > 0;
    Unlock();
    if (any && m_hConnectAnyEvent) SetEvent(m_hConnectAnyEvent);
}

int CWifiControl::LoadSavedProfiles() {
    Lock();
    CAccessPoint* saved = EnsureSavedList();
    const int migrated = saved->Load();
    // Profiles of an older file had their key text turned into key material: written again without it.
    if (migrated) saved->Save(FALSE);
    const int count = saved->GetCount();
    NetwispLog(u"CWifiControl::LoadSavedProfiles() %d profiles\r\n", count);
    saved->Dump();
    Unlock();
    return count;
}

void CWifiControl::AddToSaved(const APINFO* profile) {
    if (m_dwMode == CM_SAVED) return;
    Lock();
    CAccessPoint* saved = EnsureSavedList();
    if (!profile || SsidBytes(profile).empty()) {
        Unlock();
        return;
    }
    WCHAR ssid[33];
    GetSsidText(profile, ssid);
    SetNetworkName(ssid);
    // When no entry was replaced, the profile is appended and moved to the front: with 3 profiles
    // the new one lands at index 3, then goes to 0, where a round over the saved list begins.
    if (!saved->ReplaceIfStronger(profile)) {
        saved->AddConfig(&profile->wzcConfig, &profile->userData);
        saved->MoveToFront(saved->GetCount() - 1);
    }
    saved->Save(FALSE);
    Unlock();
}

// The pointer leads into the saved list, so it holds only while the caller keeps the lock; Run
// copies the profile before letting go.
APINFO* CWifiControl::GetNextSavedConfig() {
    Lock();
    APINFO* found = nullptr;
    if (m_pSavedList && m_nSavedCursor >= 0 && m_pScanList) {
        // The networks in range by SSID text, looked up once per profile.
        std::unordered_set<std::string> inRange;
        inRange.reserve(static_cast<std::size_t>(m_pScanList->GetCount()));
        for (int j = 0; j < m_pScanList->GetCount(); ++j) inRange.insert(SsidBytes(m_pScanList->GetAt(j)));
        for (int i = m_nSavedCursor; i < m_pSavedList->GetCount(); ++i) {
            APINFO* p = m_pSavedList->GetAt(i);
            if (inRange.count(SsidBytes(p))) {
                // The next search starts behind this match, so one failing network does not block
                // the others. With Home, Office and Cafe saved, the last two in range and the
                // cursor at 0, the calls return Office (cursor 2), Cafe (cursor 3), then null.
                m_nSavedCursor = i + 1;
                found = p;
                break;
            }
        }
    }
    Unlock();
    return found;
}

void CWifiControl::AutoConnectStep() {
    if (m_bSuspended || m_dwMode != CM_AUTO) return;
    Lock();
    const int count = m_pSavedList ? m_pSavedList->GetCount() : 0;
    if (m_nSavedCursor < 0 || m_nSavedCursor >= count) m_nSavedCursor = 0;
    Unlock();
    // Suspension is tested again because the scan pauses for two seconds, in which it may have
    // been set.
    if (RefreshList(TRUE, 2000) >= 1 && !m_bSuspended) {
        if (GetAutoConnect()) {
            NetwispLog(u"ConnectToAnyone\r\n");
            TriggerConnectAny();
        } else {
            NetwispLog(u"AutoConnect false\r\n");
        }
    }
}

void CWifiControl::HandleWzcEvent(const WZC_EVENT_RECORD* record) {
    Lock();
    // Each event first clears the name, so it stays only as long as the latest event is one of the
    // four that set it below.
    std::memset(m_szWzcSsid, 0, sizeof m_szWzcSsid);
    Unlock();
    WCHAR ssid[33];
    EventSsid(record, ssid);
    NetwispLog(u"WZC event %d '%s'%s\r\n", static_cast<int>(record->lEventId), ssid,
               record->ulInfrastructureMode == 0 ? u" AD HOC" : u"");
    switch (record->lEventId) {
    case WZC_EVENT_ASSOCIATED:
    case WZC_EVENT_ASSOCIATED_8021X:
    case WZC_EVENT_AUTHENTICATED:
    case WZC_EVENT_CONFIGURED:
        Lock();
        std::memcpy(m_szWzcSsid, ssid, sizeof m_szWzcSsid);
        Unlock();
        break;
    case WZC_EVENT_EAPOL_CLOSED: SetNetworkName(nullptr); break;
    case WZC_EVENT_NETWORK_AVAILABLE: AutoConnectStep(); break;
    case WZC_EVENT_STARTED: PostNotify(WN_WZC_STARTED, 0); break;
    default: break;
    }
}

void CWifiControl::PublishConnected() {
    // Stops the timer first, or a later CheckConnectTimeout would empty the preferred list under a
    // working connection.
    m_dwConnectStart = 0;
    Lock();
    const APINFO target = m_apTarget;
    Unlock();
    // An empty target means that no accepted ConnectTo is waiting for an address, so there is no
    // profile to save.
    if (!SsidBytes(&target).empty()) AddToSaved(&target);
    Lock();
    APINFO current{};
    current.wzcConfig = m_wzcCurrent;
    WCHAR currentSsid[33];
    GetSsidText(&current, currentSsid);
    WCHAR wzcSsid[33];
    std::memcpy(wzcSsid, m_szWzcSsid, sizeof wzcSsid);
    Unlock();
    if (currentSsid[0] && wcscmp(currentSsid, wzcSsid) == 0) SetNetworkName(currentSsid);
    else if (wzcSsid[0]) SetNetworkName(wzcSsid);
    int rssi = 0;
    if (GetRssi(&rssi)) m_nLastRssi = rssi;
    const int bars = RssiToBars(m_nLastRssi);
    BroadcastNetworkStrength(bars, WM_WIFI_STATE, 6, bars);
    PostNotify(WN_CONNECTED, 0);
    Lock();
    // With the target gone, a further address change on the same connection does not save it
    // again.
    std::memset(&m_apTarget, 0, sizeof m_apTarget);
    Unlock();
}

DWORD CWifiControl::Run() {
    // The order is a priority: when several handles are signalled, the wait reports the lowest
    // index, so stopping comes before the other work.
    const HANDLE waits[5] = {m_hStopEvent, m_hIpEvent, m_hRefreshEvent, m_hWzcQueue, m_hConnectAnyEvent};
    for (;;) {
        // Each wait starts the interval anew, so the periodic scan comes only after a quiet
        // stretch of that length.
        const DWORD w = m_pClock->Wait(5, waits, m_dwScanInterval);
        if (w == WAIT_OBJECT_0) {
            NetwispLog(u"WIFI_EVENT_EXIT\r\n");
            break;
        }
        if (w == WAIT_OBJECT_0 + 1) {
            NetwispLog(u"WIFI_EVENT_MONITOR\r\n");
            if (HasValidAddress()) {
                PublishConnected();
            } else {
                SetNetworkName(nullptr);
                PostNotify(FindAdapter() != 0 ? WN_NO_INTERFACE : WN_WZC_STARTED, 0);
            }
        } else if (w == WAIT_OBJECT_0 + 2) {
            RefreshList(TRUE, 700);
        } else if (w == WAIT_OBJECT_0 + 3) {
            NetwispLog(u"WIFI_EVENT_STATUS\r\n");
            // The queue holds 16 messages and handling one event can take seconds when it scans,
            // so the queue is emptied before the first is handled.
            std::vector<WZC_EVENT_RECORD> records;
            WZC_EVENT_RECORD r;
            DWORD read = 0, flags = 0;
            while (ReadMsgQueue(m_hWzcQueue, &r, sizeof r, &read, 1, &flags)) {
                if (read < kMinEventBytes) {
                    NetwispLog(u"WZC event of %u bytes left out\r\n", read);
                    continue;
                }
                // r is reused, so without this a short record would keep fields of the one before
                // it.
                if (read < sizeof r) std::memset(reinterpret_cast<BYTE*>(&r) + read, 0, sizeof r - read);
                records.push_back(r);
            }
            for (const auto& rec : records) {
                // While a Bluetooth network holds the network, an event from WZC leads to
                // unbinding the adapter instead of being handled.
                if (GetNetDevice() == 2) UnbindNetworkAdapter(nullptr);
                else HandleWzcEvent(&rec);
                m_pClock->Pause(100);
                CheckConnectTimeout();
            }
        } else if (w == WAIT_OBJECT_0 + 4) {
            Lock();
            APINFO copy{};
            APINFO* p = GetNextSavedConfig();
            if (p) copy = *p;
            Unlock();
            if (p) ConnectTo(&copy);
            else NetwispLog(u"ConnectToAnyone: no saved network in range\r\n");
        } else if (w == WAIT_TIMEOUT) {
            RefreshList(TRUE, 2000);
        } else {
            break;  // the wait failed: the thread is being ended
        }
    }
    // Both ways out of the loop lead here, so the handles are closed and a modified saved list is
    // saved after a failed wait too.
    Cleanup();
    return 0;
}

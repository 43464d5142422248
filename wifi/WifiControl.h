// CWifiThread and CWifiControl: the Wi-Fi manager's engine. It chooses, binds and unbinds the adapter
// (NDS0:, UIO1:), writes its TCP/IP settings, drives WZC (scans, the preferred list, connecting),
// turns keys into key material, answers for the adapter's address, signal and name servers, owns the
// scan and saved lists, and runs the worker that follows WZC's events, address changes and the scan
// interval and connects saved networks in the background. It reaches the main window only by
// posting WM_WIFI_NOTIFY.
#pragma once

#include <string>

#include "platform/core/sync.h"
#include "platform/wifi/iphlpapi.h"
#include "platform/wifi/wzcsapi.h"
#include "wifi/AccessPoint.h"
#include "wifi/IpChangeMonitor.h"
#include "wifi/WifiClock.h"

// The worker thread's frame: its target window and message, its thread and stop event.
class CWifiThread {
public:
    CWifiThread() = default;
    CWifiThread(const CWifiThread&) = delete;
    CWifiThread& operator=(const CWifiThread&) = delete;
    virtual ~CWifiThread();

    // Stores the target, makes the stop event and the named event "_SV_EVENT_IPMONITOR_", runs Init,
    // starts the IP change monitor and the worker (when not running). TRUE when all succeeded.
    BOOL Start(HWND hWnd, UINT message);
    // Ends the worker on its stop event (its Cleanup saves the saved list) and waits for it.
    void Stop();
    BOOL IsRunning() const { return m_hThread != nullptr; }

protected:
    virtual DWORD Run() = 0;
    virtual BOOL Init() = 0;
    virtual void Cleanup() = 0;
    virtual BOOL StartMonitor() = 0;
    void PostNotify(WORD code, LPARAM lParam);

    HWND m_hWnd = nullptr;
    UINT m_uMsg = 0;
    HANDLE m_hThread = nullptr;
    HANDLE m_hStopEvent = nullptr;
    HANDLE m_hIpEvent = nullptr;  // "_SV_EVENT_IPMONITOR_"

private:
    static DWORD ThreadProc(LPVOID self);
};

class CWifiControl : public CWifiThread {
public:
    explicit CWifiControl(CWifiClock* clock = SystemWifiClock());
    ~CWifiControl() override;

    // ---- the adapter (NDIS) ----
    int FindAdapter();
    BOOL DetectWifiAdapter();
    BOOL BindNetworkAdapter(LPCWSTR name);
    BOOL UnbindNetworkAdapter(LPCWSTR name);
    void RebindTcpip(LPCWSTR name);
    BOOL WriteTcpipSettings(const APINFO* profile);
    LPCWSTR GetAdapterName() const { return m_szAdapter; }

    // ---- WZC ----
    BOOL DeleteAllPreferred(BOOL lock);
    BOOL InterpretEncryptionKeyValue(WZC_WLAN_CONFIG* config, LPCWSTR key, BOOL* autoFlag);
    // TRUE, FALSE or -1; `key` (optional) is a key just typed, used in place of the profile's: it is
    // turned into key material and the profile kept as the target carries that material, never the text.
    int ConnectTo(const APINFO* profile, LPCWSTR key = nullptr);
    int RefreshList(BOOL report, DWORD waitMs);
    int UpdateScanList(const WZC_802_11_CONFIG_LIST* list);
    void CheckConnectTimeout();

    // ---- addresses and signal ----
    BOOL HasValidAddress();
    const IP_ADAPTER_INFO* GetAdapterInfo();
    BOOL GetRssi(int* rssi);
    BOOL GetNameServer(WCHAR* first, WCHAR* second);

    // ---- the worker's side ----
    void SetMode(DWORD mode);
    DWORD GetMode() const { return m_dwMode; }
    void SetSuspended(BOOL suspended) { m_bSuspended = suspended; }
    BOOL IsSuspended() const { return m_bSuspended; }
    void TriggerRefresh();
    void TriggerConnectAny();
    int LoadSavedProfiles();
    void AddToSaved(const APINFO* profile);
    APINFO* GetNextSavedConfig();
    void AutoConnectStep();
    void HandleWzcEvent(const WZC_EVENT_RECORD* record);

    // ---- state the window reads ----
    void Lock() { EnterCriticalSection(&m_csLock); }
    void Unlock() { LeaveCriticalSection(&m_csLock); }
    CAccessPoint* ScanList() { return m_pScanList; }
    CAccessPoint* SavedList() { return m_pSavedList; }
    CAccessPoint* EnsureSavedList();
    const APINFO& TargetProfile() const { return m_apTarget; }
    BOOL IsConnecting() const { return m_bConnecting; }
    void ClearConnectStart() { m_dwConnectStart = 0; }
    DWORD ConnectStart() const { return m_dwConnectStart; }
    LPCWSTR CurrentWzcSsid() const { return m_szWzcSsid; }
    int SavedCursor() const { return m_nSavedCursor; }
    DWORD ScanInterval() const { return m_dwScanInterval; }
    void EmptyScanList();

protected:
    DWORD Run() override;
    BOOL Init() override;
    void Cleanup() override;
    BOOL StartMonitor() override { return m_ipMonitor.Start(); }

private:
    BOOL NdisIoctl(DWORD code, LPCWSTR name, void* out = nullptr, DWORD outSize = 0, DWORD* returned = nullptr);
    void PublishConnected();

    CWifiClock* m_pClock;
    CIpChangeMonitor m_ipMonitor;
    BOOL m_bConnecting = FALSE;
    BOOL m_bSuspended = FALSE;
    HANDLE m_hRefreshEvent = nullptr;
    HANDLE m_hWzcQueue = nullptr;
    HANDLE m_hConnectAnyEvent = nullptr;
    DWORD m_dwScanInterval = 5000;
    DWORD m_dwConnectStart = 0;
    DWORD m_dwMode = 0;
    CAccessPoint* m_pScanList = nullptr;
    CAccessPoint* m_pSavedList = nullptr;
    WCHAR m_szAdapter[33] = {};
    WCHAR m_szWzcSsid[33] = {};
    int m_nSavedCursor = -1;
    IP_ADAPTER_INFO m_adapterInfo{};
    APINFO m_apTarget{};
    WZC_WLAN_CONFIG m_wzcCurrent{};
    int m_nLastRssi = 0;
    CRITICAL_SECTION m_csLock;
};

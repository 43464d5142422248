// CWifiControl: construction, the worker's frame (start, stop, notifications), choosing the adapter,
// NDIS bind, unbind and rebind, and the adapter's TCP/IP settings.
#include "wifi/WifiControl.h"

#include <cstdio>
#include <cstring>

#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/threads.h"
#include "platform/core/wstr.h"
#include "platform/devices/ndis.h"
#include "platform/registry/registry.h"
#include "platform/windowing/winuser.h"
#include "wifi/AdapterList.h"
#include "wifi/NetwispDefs.h"
#include "wifi/NetwispLog.h"
#include "wifi/WifiRegistry.h"

// ---- CWifiThread ----

CWifiThread::~CWifiThread() {
    // The derived class has to end the thread first, as ~CWifiControl does with Stop, because the
    // worker waits on these handles.
    for (HANDLE* h : {&m_hStopEvent, &m_hIpEvent}) {
        if (*h) CloseHandle(*h);
        *h = nullptr;
    }
}

// A second call while the worker runs changes only the target window and message; the events and
// the thread of the first call are kept.
BOOL CWifiThread::Start(HWND hWnd, UINT message) {
    m_hWnd = hWnd;
    m_uMsg = message;
    if (!m_hStopEvent) m_hStopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_hIpEvent) m_hIpEvent = CreateEventW(nullptr, FALSE, FALSE, kIpMonitorEvent);
    if (!m_hStopEvent || !m_hIpEvent) return FALSE;
    if (!m_hThread) {
        // Init must finish before the thread starts, since Run copies the event and queue handles
        // once, at its beginning.
        if (!Init()) return FALSE;
        StartMonitor();
        m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
    }
    return m_hThread != nullptr;
}

void CWifiThread::Stop() {
    if (!m_hThread) return;
    // The worker runs Cleanup before it ends, so a modified saved list has been dealt with when
    // the wait returns. The caller must not hold the lock: Cleanup and the scans take it, and the
    // infinite wait would never end.
    SetEvent(m_hStopEvent);
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
}

void CWifiThread::PostNotify(WORD code, LPARAM lParam) {
    // The tag is the low word of wParam and the code the high word. Posting does not wait for the
    // window, so it can be done while the lock is held.
    if (m_hWnd) ::PostMessageW(m_hWnd, m_uMsg, MAKEWPARAM(kNotifyTag, code), lParam);
}

DWORD CWifiThread::ThreadProc(LPVOID self) { return static_cast<CWifiThread*>(self)->Run(); }

// ---- CWifiControl ----

CWifiControl::CWifiControl(CWifiClock* clock) : m_pClock(clock ? clock : SystemWifiClock()) {
    InitializeCriticalSection(&m_csLock);
    m_dwScanInterval = GetScanInterval();
    SetAssociatedConfigSource(&m_wzcCurrent);
    FindAdapter();
}

CWifiControl::~CWifiControl() {
    Stop();
    m_ipMonitor.Stop();
    SetAssociatedConfigSource(nullptr);
    delete m_pScanList;
    delete m_pSavedList;
    DeleteCriticalSection(&m_csLock);
}

CAccessPoint* CWifiControl::EnsureSavedList() {
    if (!m_pSavedList) m_pSavedList = new CAccessPoint;
    return m_pSavedList;
}

void CWifiControl::EmptyScanList() {
    Lock();
    if (m_pScanList) m_pScanList->RemoveAll();
    Unlock();
}

// Returns 0 only when WZC reports an interface. With -1, m_szAdapter may still hold a name, found
// through NDISUIO or taken from FirstAdapterName, so that bindings can be changed without WZC.
int CWifiControl::FindAdapter() {
    Lock();
    INTFS_KEY_TABLE table{};
    DWORD rc = WZCEnumInterfaces(nullptr, &table);
    std::memset(m_szAdapter, 0, sizeof m_szAdapter);
    const std::u16string first = FirstAdapterName();
    int result = -1;
    if (rc == ERROR_SUCCESS && table.dwNumIntfs > 0) {
        LPCWSTR chosen = table.pIntfs[0].wszGuid;
        for (DWORD i = 0; i < table.dwNumIntfs; ++i)
            if (_wcsicmp(table.pIntfs[i].wszGuid, first.c_str()) == 0) chosen = table.pIntfs[i].wszGuid;
        wcsncpy(m_szAdapter, chosen, 32);
        result = 0;
    } else if (DetectWifiAdapter() || !m_szAdapter[0]) {
        wcsncpy(m_szAdapter, first.c_str(), 32);
    }
    WZCFreeKeyTable(&table);
    Unlock();
    NetwispLog(u"CWifiControl::FindAdapter() %s (%d)\r\n", m_szAdapter, result);
    return result;
}

// The result is inverted: TRUE means that no usable binding was found or the device did not open.
// FALSE does not promise a name in m_szAdapter, which changes only when a binding matches
// g_adapterNames.
BOOL CWifiControl::DetectWifiAdapter() {
    HANDLE h = CreateFileW(u"UIO1:", 0, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) return TRUE;
    BOOL none = TRUE;
    for (ULONG index = 0;; ++index) {
        BYTE buf[1024] = {};
        NDISUIO_QUERY_BINDING q{index, 0, 0, 0, 0};
        std::memcpy(buf, &q, sizeof q);
        DWORD returned = 0;
        if (!DeviceIoControl(h, IOCTL_NDISUIO_QUERY_BINDING, buf, sizeof q, buf, sizeof buf, &returned, nullptr)) break;
        std::memcpy(&q, buf, sizeof q);
        if (q.DeviceNameOffset < sizeof q || q.DeviceNameLength < 2 || q.DeviceNameOffset + q.DeviceNameLength > returned)
            continue;
        // DeviceNameLength counts bytes: 16 give 8 characters. Closing zeros are cut off, or the
        // comparison with g_adapterNames would fail.
        std::u16string name(reinterpret_cast<const char16_t*>(buf + q.DeviceNameOffset), q.DeviceNameLength / 2);
        while (!name.empty() && name.back() == 0) name.pop_back();
        none = FALSE;
        for (const auto& n : g_adapterNames)
            if (name == n) wcsncpy(m_szAdapter, name.c_str(), 32);
    }
    CloseHandle(h);
    return none;
}

// Sends one adapter name to NDIS and leaves the outcome in the last error as well, which
// BindNetworkAdapter reads to choose its next step.
BOOL CWifiControl::NdisIoctl(DWORD code, LPCWSTR name, void* out, DWORD outSize, DWORD* returned) {
    HANDLE h = CreateFileW(u"NDS0:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FALSE;
    WCHAR multi[264] = {};
    wcsncpy(multi, name, 259);
    // The zeroed buffer supplies the two closing zeros of a multi-string: a name of 6 characters
    // is sent as (6 + 2) * 2 = 16 bytes.
    const DWORD inSize = static_cast<DWORD>((wcslen(multi) + 2) * sizeof(WCHAR));
    DWORD got = 0;
    BOOL ok = DeviceIoControl(h, code, multi, inSize, out, outSize, &got, nullptr);
    // Read before CloseHandle, which may change it.
    DWORD err = GetLastError();
    CloseHandle(h);
    if (returned) *returned = got;
    SetLastError(ok ? ERROR_SUCCESS : err);
    return ok;
}

BOOL CWifiControl::BindNetworkAdapter(LPCWSTR name) {
    if (name && name[0]) return NdisIoctl(IOCTL_NDIS_BIND_ADAPTER, name);
    for (const auto& n : g_adapterNames) {
        if (NdisIoctl(IOCTL_NDIS_BIND_ADAPTER, n.c_str())) {
            NetwispLog(u"CWifiControl::BindNetworkAdapter() %s bound\r\n", n.c_str());
            return TRUE;
        }
        // Only an adapter that was not found moves the search on to the next name; another error
        // ends it.
        if (GetLastError() != NDIS_STATUS_ADAPTER_NOT_FOUND) return FALSE;
    }
    return FALSE;
}

BOOL CWifiControl::UnbindNetworkAdapter(LPCWSTR name) {
    FindAdapter();
    const std::u16string first = FirstAdapterName();
    LPCWSTR target = name && name[0] ? name : m_szAdapter[0] ? m_szAdapter : first.c_str();
    BOOL ok = NdisIoctl(IOCTL_NDIS_UNBIND_ADAPTER, target);
    NetwispLog(u"CWifiControl::UnbindNetworkAdapter() %s %s\r\n", target, ok ? u"unbound" : u"failed");
    return ok;
}

void CWifiControl::RebindTcpip(LPCWSTR name) {
    const std::u16string first = FirstAdapterName();
    LPCWSTR target = name && name[0] ? name : m_szAdapter[0] ? m_szAdapter : first.c_str();
    BYTE out[1024] = {};
    DWORD returned = 0;
    if (!NdisIoctl(IOCTL_NDIS_GET_ADAPTER_BINDINGS, target, out, sizeof out - 4, &returned)) return;
    bool tcpip = false, any = false;
    const auto* p = reinterpret_cast<const char16_t*>(out);
    const std::size_t units = returned / 2;
    // The reply is a run of zero-ended names. With "TCPIP" and "NDISUIO" the names start at units
    // 0 and 6, and the empty name at 14 ends the loop.
    for (std::size_t i = 0; i < units && p[i];) {
        std::size_t n = 0;
        while (i + n < units && p[i + n]) ++n;
        std::u16string proto(p + i, n);
        any = true;
        tcpip = tcpip || _wcsicmp(proto.c_str(), u"TCPIP") == 0 || _wcsicmp(proto.c_str(), u"MSTCP") == 0;
        i += n + 1;
    }
    // An adapter whose list names only other protocols is left alone; an empty list counts as a
    // reason to rebind.
    if (tcpip || !any) {
        NdisIoctl(IOCTL_NDIS_REBIND_ADAPTER, target);
        m_pClock->Pause(500);
    }
}

// FALSE means no profile, no adapter name or an address number out of range. TRUE is also returned
// when the adapter's key does not open and nothing is written.
BOOL CWifiControl::WriteTcpipSettings(const APINFO* profile) {
    if (!profile || !m_szAdapter[0]) return FALSE;
    const std::u16string path = u"COMM\\" + std::u16string(m_szAdapter) + u"\\Parms\\TCPIP";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, 0, &key) != ERROR_SUCCESS) return TRUE;
    const APUSERDATA& u = profile->userData;
    auto text = [](const WORD n[4], WCHAR (&out)[20]) {
        swprintf(out, u"%d.%d.%d.%d", n[0], n[1], n[2], n[3]);
        return n[0] <= 255 && n[1] <= 255 && n[2] <= 255 && n[3] <= 255;
    };
    WCHAR ip[20], mask[20], gw[20], dns1[20], dns2[20];
    // The five addresses are checked before the first write, so a bad record changes nothing. The
    // chain stops at the first bad one and leaves the buffers behind it unfilled, which is why the
    // failing branch must return before they are used.
    bool ok = text(u.wIpAddress, ip) && text(u.wSubnetMask, mask) && text(u.wGateway, gw) && text(u.wDns1, dns1) &&
              text(u.wDns2, dns2);
    if (!ok) {
        // A record whose numbers are not octets is not written to the adapter.
        NetwispLog(u"CWifiControl::WriteTcpipSettings() an address number above 255: not written\r\n");
        RegCloseKey(key);
        return FALSE;
    }
    auto setString = [&](LPCWSTR name, LPCWSTR value) {
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>((wcslen(value) + 1) * sizeof(WCHAR)));
    };
    if (u.dwAddressMode == ADDRESS_MODE_STATIC) {
        DWORD zero = 0;
        RegSetValueExW(key, u"EnableDHCP", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
        setString(u"IPAddress", ip);
        setString(u"DefaultGateway", gw);
        setString(u"Subnetmask", mask);
    } else {
        DWORD one = 1;
        RegSetValueExW(key, u"EnableDHCP", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    }
    // Name servers are written in both address modes. The string's size counts the zeros inside
    // it, so both entries and the closing pair reach the registry.
    std::u16string multi = std::u16string(dns1) + u'\0' + std::u16string(dns2) + u'\0' + u'\0';
    RegSetValueExW(key, u"DNS", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi.data()),
                   static_cast<DWORD>(multi.size() * sizeof(WCHAR)));
    RegCloseKey(key);
    return TRUE;
}

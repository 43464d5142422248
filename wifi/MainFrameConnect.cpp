// CMainFrame's connection flow: the adapter's set-up, adapter and worker notifications, Wi-Fi on
// and off (exclusive with a Bluetooth network), connecting the chosen network with or without a
// saved profile, the device-number network, failure and retry, and the scan results.
#include <cstring>

#include "common/ipc/messages.h"
#include "platform/core/codepage.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/core/wstr.h"
#include "platform/devices/ioctl.h"
#include "wifi/AdapterList.h"
#include "wifi/MainFrame.h"
#include "wifi/NetwispDefs.h"
#include "wifi/NetwispLog.h"
#include "wifi/NetwispTexts.h"
#include "wifi/PopupConnectFail.h"
#include "wifi/PopupPassword.h"
#include "wifi/PopUpDlg.h"
#include "wifi/WifiRegistry.h"

// Carries the adapter's and the worker's notifications and the user's choices into connection
// attempts, and shows and publishes the outcome. OnAdapterNotify and OnWifiNotify sort the
// incoming messages, while ConnectSelected() and the device-number match choose a record, put it
// in m_apCurrent and start an attempt with ConnectTo(). The result comes back later as a
// notification that leads to ShowConnectedState() or ConnectFailed(), and the latter can lead back
// to ConnectCurrent() through a timer. The handlers share m_bWifiOff, m_bConnected and
// m_bConnecting, and many draw only while m_bShown is set. The net device value settles who has
// the network: 2 is the Bluetooth network, 1 is set for Wi-Fi, and 0 releases it.
void CMainFrame::NetworkAdapterInit() {
    std::u16string name;
    const bool found = m_pWatcher && m_pWatcher->GetAdapterName(&name);
    BroadcastNetworkState(found ? 1 : 2, WM_WIFI_STATE, found ? 1 : 2, 0);
    // Runs once; a later ADAPTER_BIND finds the object and only repeats the binding decision
    // below. The profiles are loaded and the mode is set before Start(), so the worker begins with
    // both in place.
    if (!m_pWifi) {
        m_pWifi = std::make_unique<CWifiControl>(WifiClockForFrame());
        WifiClockForFrame()->Pause(700);
        m_pWifi->DeleteAllPreferred(TRUE);
        m_pWifi->LoadSavedProfiles();
        m_pWifi->SetMode(CM_AUTO);
        SetNetworkName(nullptr);
        m_pWifi->Start(m_hWnd, WM_WIFI_NOTIFY);
    }
    if (GetNetDevice() != 2 && GetWifiPower()) {
        // When the watcher already found an adapter, the short circuit skips the bind call.
        if (found || m_pWifi->BindNetworkAdapter(nullptr)) {
            m_bWifiOff = FALSE;
            SetNetDevice(1);
        } else {
            SetNetDevice(0);
        }
    } else {
        // The net device value is left alone here, so a Bluetooth network keeps its 2.
        m_pWifi->UnbindNetworkAdapter(nullptr);
    }
}

void CMainFrame::GetUUID() {
    // Cleared first, so a failure on the way leaves both empty and OnScanResults() looks for no
    // device network.
    m_strDeviceKey.clear();
    m_strDeviceName.clear();
    HANDLE h = CreateFileW(u"UID1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD number = 0, returned = 0;
    const BOOL ok = DeviceIoControl(h, IOCTL_UID_GET_NUMBER, nullptr, 0, &number, sizeof number, &returned, nullptr);
    CloseHandle(h);
    if (!ok || returned != sizeof number) return;
    WCHAR text[16];
    // Leading zeros are kept: the number 1234567 becomes "01234567", and the name is its first
    // four digits, "0123".
    swprintf(text, u"%08u", number);
    m_strDeviceKey = text;
    m_strDeviceName = m_strDeviceKey.substr(0, 4);
}

LRESULT CMainFrame::OnAdapterNotify(WPARAM wParam, LPARAM lParam) {
    // The low word must carry the tag; messages without it are ignored.
    if (LOWORD(wParam) != kNotifyTag) return 0;
    switch (lParam) {
    case ADAPTER_BIND: NetworkAdapterInit(); break;
    case ADAPTER_UNBIND: BroadcastNetworkState(2, WM_WIFI_STATE, 2, 0); break;
    case ADAPTER_MEDIA_CONNECT: OnNetworkConnect(); break;
    case ADAPTER_MEDIA_DISCONNECT: OnNetworkLost(); break;
    default: break;
    }
    return 0;
}

void CMainFrame::OnNetworkConnect() {
    BroadcastNetworkState(3, WM_WIFI_STATE, 3, 0);
    if (GetNetDevice() == 2) {
        // The Bluetooth network has priority, so a Wi-Fi adapter that comes up meanwhile is
        // unbound again.
        if (m_pWifi) m_pWifi->UnbindNetworkAdapter(nullptr);
        return;
    }
    SetWifiON();
}

void CMainFrame::SetWifiON() {
    // Both the media-connect notification and WN_WZC_STARTED lead here; only a change from off to
    // on has work to do.
    if (!m_bWifiOff) return;
    if (GetNetDevice() != 2 && GetWifiPower()) {
        SetStatus(nwtext::kTurningOn);
        // The wait cursor stays on after this returns; OnScanResults() or WifiError() takes it
        // away.
        ShowWaitCursor(TRUE);
        m_bWifiOff = FALSE;
        if (m_bShown) UpdateButtons();
    } else if (m_pWifi) {
        m_pWifi->UnbindNetworkAdapter(nullptr);
    }
}

void CMainFrame::OnNetworkLost() {
    // OnScanResults() calls this after every scan that shows no connected record, so it must do
    // nothing when no connection was held. During an attempt a missing link is expected and is not
    // reported as a loss.
    if (!m_bConnected || m_bConnecting) return;
    if (m_pWifi) m_pWifi->DeleteAllPreferred(TRUE);
    m_bConnected = FALSE;
    BroadcastNetworkState(4, WM_WIFI_STATE, 4, 0);
    if (m_bShown) {
        DrawConnectedIcon(FALSE);
        ClearSignalIcon();
        SetStatus(nwtext::kNotConnected);
        if (CUBtn* b = Button(IDC_CONN_INFO)) b->EnableBtn(FALSE);
    }
}

void CMainFrame::OnNetworkChanged(BOOL valid) {
    if (valid) BroadcastNetworkState(5, WM_WIFI_STATE, 5, 0);
}

LRESULT CMainFrame::OnWifiNotify(WPARAM wParam, LPARAM lParam) {
    if (!m_pWifi || LOWORD(wParam) != kNotifyTag) return 0;
    const WORD code = HIWORD(wParam);
    switch (code) {
    case WN_CONNECTING: {
        m_bConnecting = TRUE;
        StartAnimation();
        // An attempt that no choice in this window started leaves m_apCurrent empty, so the record
        // is taken from the worker's target; a record already set is kept.
        if (SsidBytes(&m_apCurrent).empty()) m_apCurrent = m_pWifi->TargetProfile();
        WCHAR ssid[33];
        GetSsidText(&m_apCurrent, ssid);
        SetStatusF(nwtext::kConnectingTo, ssid);
        break;
    }
    case WN_CONNECT_TIMEOUT: ConnectFailed(); break;
    case WN_SCAN_DONE:
        // The list may be gone by the time the message is handled.
        if (m_pWifi->ScanList()) OnScanResults();
        break;
    case WN_SCAN_START:
        m_bScanning = TRUE;
        // During an attempt the status line keeps naming the network being connected.
        if (!m_bConnecting) SetStatus(nwtext::kScanning);
        break;
    case WN_NO_INTERFACE:
        m_bConnected = FALSE;
        BroadcastNetworkState(2, WM_WIFI_STATE, 2, 0);
        break;
    case WN_WZC_STARTED: SetWifiON(); break;
    case WN_CONNECTED:
        // Only a free device value is claimed; a 2 stays with the Bluetooth network.
        if (GetNetDevice() == 0) SetNetDevice(1);
        m_bWifiOff = FALSE;
        OnNetworkChanged(TRUE);
        m_bConnected = TRUE;
        m_bConnecting = FALSE;
        if (m_bShown) ShowConnectedState();
        break;
    case WN_WZC_ERROR:
        m_bConnecting = FALSE;
        WifiError();
        break;
    default: break;
    }
    (void)lParam;
    return 0;
}

void CMainFrame::WifiError() {
    // Repeated error notifications stop here, so the broadcast and the clean-up happen once for
    // each time Wi-Fi was on.
    if (m_bWifiOff) return;
    ::PostMessageW(HWND_BROADCAST, WM_WIFI_OFF, 0, 0);
    m_bWifiOff = TRUE;
    m_bConnected = FALSE;
    m_pWifi->ClearConnectStart();
    if (GetNetDevice() != 2) SetNetDevice(0);
    m_pWifi->EmptyScanList();
    m_available.clear();
    if (m_bShown) {
        if (m_list) m_list->DeleteAllItems(TRUE);
        ShowNotConnectedState();
        ShowWaitCursor(FALSE);
        SetStatus(nwtext::kIsOff);
        DrawConnectedIcon(FALSE);
        ClearSignalIcon();
        UpdateButtons();
    }
}

// Resets state and lists only and draws nothing, unlike WifiError().
LRESULT CMainFrame::OnWIFIOff(WPARAM, LPARAM) {
    SetNetDevice(0);
    if (m_pWifi) {
        m_pWifi->UnbindNetworkAdapter(nullptr);
        m_pWifi->ClearConnectStart();
        m_pWifi->EmptyScanList();
    }
    m_bConnected = FALSE;
    m_bWifiOff = TRUE;
    m_available.clear();
    return 0;
}

void CMainFrame::ToggleWifi() {
    if (!m_pWifi) return;
    if (m_bWifiOff) {
        if (GetNetDevice() == 2) {
            // "확인" leaves Wi-Fi off; "무선 네트워크 켜기" takes the network from the Bluetooth network.
            if (ShowPopup(nwtext::kBluetoothQuestion, nwtext::kBluetoothSecond, netwisp::NWPOPUP_WIFION_OK, nullptr, 0, 0,
                          0, netwisp::NWPOPUP_CAUTION, nullptr))
                return;
            // Bluetooth's claim is released before the bind below; the device value becomes 1 only
            // if that bind succeeds.
            SetNetDevice(0);
            ::PostMessageW(HWND_BROADCAST, WM_WIFI_OFF, 0, 0);
            WifiClockForFrame()->Pause(500);
        }
        SetWifiPower(TRUE);
        ClearSignalIcon();
        // If the bind fails, m_bWifiOff stays TRUE although the power setting is already on, so a
        // later ADAPTER_BIND can still turn Wi-Fi on through NetworkAdapterInit().
        if (m_pWifi->BindNetworkAdapter(nullptr)) {
            SetStatus(nwtext::kTurningOn);
            ShowWaitCursor(TRUE);
            m_bWifiOff = FALSE;
            SetNetDevice(1);
        }
    } else {
        StopAnimation();
        m_bConnecting = FALSE;
        SetStatus(nwtext::kTurningOff);
        ShowWaitCursor(TRUE);
        WifiClockForFrame()->Pause(100);
        SetWifiPower(FALSE);
        if (!GetAutoConnect()) m_pWifi->DeleteAllPreferred(TRUE);
        // The off state is taken over, published and shown only when the unbind succeeds.
        if (m_pWifi->UnbindNetworkAdapter(nullptr)) {
            m_bWifiOff = TRUE;
            SetNetDevice(0);
            m_pWifi->ClearConnectStart();
            m_pWifi->EmptyScanList();
            if (m_list) m_list->DeleteAllItems(TRUE);
            m_available.clear();
            DrawConnectedIcon(FALSE);
            ClearSignalIcon();  // no signal is shown while Wi-Fi is off
            SetStatus(nwtext::kIsOff);
            ShowWaitCursor(FALSE);
        }
    }
    UpdateButtons();
}

void CMainFrame::ConnectSelected() {
    if (m_bWifiOff || !m_list || !m_pWifi) return;
    const int sel = m_list->GetCurSel();
    const std::vector<APINFO>& rows = m_nTab == 1 ? m_saved : m_available;
    // The selected row is used directly as an index into the tab's vector, so list rows and vector
    // must keep the same order. No selection (a negative index) or a row past the end starts
    // nothing.
    if (sel < 0 || sel >= static_cast<int>(rows.size())) return;
    if (m_bConnecting) m_pWifi->DeleteAllPreferred(TRUE);
    if (m_nTab == 1) {
        FillSavedList(TRUE);
    } else if (CUBtn* b = Button(IDC_CONN_INFO)) {
        b->EnableBtn(FALSE);
    }
    m_apCurrent = rows[static_cast<std::size_t>(sel)];
    ConnectCurrent();
}

void CMainFrame::ConnectCurrent() {
    if (!m_pWifi) return;
    // Set before the password dialog opens. Its message loop still delivers notifications, and
    // with this flag OnNetworkLost() and the device-number connect in OnScanResults() stand aside.
    m_bConnecting = TRUE;
    WCHAR ssid[33];
    GetSsidText(&m_apCurrent, ssid);
    // The saved list is searched and reordered under the lock, and the match is copied out. After
    // Unlock() the pointer profile only tells whether a match exists; the attempts below use
    // savedCopy.
    m_pWifi->Lock();
    CAccessPoint* saved = m_pWifi->EnsureSavedList();
    int at = -1;
    APINFO* profile = saved->Find(&m_apCurrent, &at);
    APINFO savedCopy{};
    if (profile) {
        saved->MoveToFront(at);  // the file is not written here
        // After MoveToFront() the matching profile is entry 0, whatever position Find() reported.
        savedCopy = *saved->GetAt(0);
    }
    m_pWifi->Unlock();

    if (IsEncrypted(&m_apCurrent)) {
        if (profile) {
            m_pWifi->SetMode(CM_SAVED);
            ClearSignalIcon();
            SetNetworkName(nullptr);
            FillAvailableList();
            m_bConnected = FALSE;
            WCHAR savedSsid[33];
            GetSsidText(&savedCopy, savedSsid);
            SetStatusF(nwtext::kConnectingTo, savedSsid);
            StartAnimation();
            m_pWifi->ConnectTo(&savedCopy);
            return;
        }
        // An encrypted network without a profile needs a key first. Cancelling leaves before any
        // mode is set or ConnectTo() is called, so only the connecting flag has to be undone.
        CPopupPassword pw(this);
        if (pw.DoModal() != IDOK) {
            m_bConnecting = FALSE;
            return;
        }
        std::u16string key = pw.GetPassword();
        // This path does not write the status itself: half a second later OnTimer() shows the
        // connecting text and starts the animation.
        SetTimer(TIMER_KEY_ENTERED, 500);
        m_pWifi->SetMode(CM_NEW);
        std::memset(m_apCurrent.userData.szKey, 0, sizeof m_apCurrent.userData.szKey);
        // The typed key becomes key material for the attempt; no record keeps its text.
        m_pWifi->ConnectTo(&m_apCurrent, key.c_str());
        std::fill(key.begin(), key.end(), u'\0');
        m_bConnected = FALSE;
        ClearSignalIcon();
        SetNetworkName(nullptr);
        return;
    }
    // A network without encryption needs no dialog, so the display changes at once; a saved
    // profile only decides the mode and which record is passed on.
    m_bConnected = FALSE;
    ClearSignalIcon();
    SetNetworkName(nullptr);
    FillAvailableList();
    SetStatusF(nwtext::kConnectingTo, ssid);
    StartAnimation();
    if (profile) {
        m_pWifi->SetMode(CM_SAVED);
        m_pWifi->ConnectTo(&savedCopy);
    } else {
        m_pWifi->SetMode(CM_NEW);
        m_pWifi->ConnectTo(&m_apCurrent);
    }
}

void CMainFrame::ConnectFailed() {
    // The state is broadcast even when no attempt is marked as running or the window is hidden;
    // the tests below only hold back the display and the dialog.
    BroadcastNetworkState(4, WM_WIFI_STATE, 4, 0);
    m_bConnected = FALSE;
    if (!m_bConnecting) return;
    m_bConnecting = FALSE;
    if (!m_bShown) return;
    ShowNotConnectedState();
    // Scan results still arrive while the dialog is open. This flag keeps them from starting a
    // device-number connection behind it.
    m_bFailPopup = TRUE;
    CPopupConnectFail fail(this);
    // The retry goes through a timer so that ConnectCurrent() runs after this method has returned
    // and m_bFailPopup is cleared again.
    if (fail.DoModal() == IDOK) SetTimer(TIMER_RETRY, 100);
    m_bFailPopup = FALSE;
}

void CMainFrame::ShowConnectedState() {
    StopAnimation();
    DrawConnectedIcon(TRUE);
    WCHAR ssid[33];
    BOOL connected = FALSE, encrypted = FALSE;
    int bars = 0;
    // The bars come from m_apCurrent, while the name in the status line is the published one; if
    // none is published, the line is emptied.
    GetDisplayInfo(&m_apCurrent, ssid, &connected, &encrypted, &bars);
    BroadcastNetworkStrength(bars, WM_WIFI_STATE, 6, bars);
    DrawSignalIcon(bars);
    WCHAR published[33] = {};
    if (GetNetworkName(published)) SetStatusF(nwtext::kConnectedTo, published);
    else SetStatus(u"");
    RedrawCurrentList();
    UpdateButtons();
}

void CMainFrame::ShowNotConnectedState() {
    StopAnimation();
    DrawConnectedIcon(FALSE);
    ClearSignalIcon();
    SetStatus(nwtext::kNotConnected);
    RedrawCurrentList();
    UpdateButtons();
}

void CMainFrame::OnScanResults() {
    m_bScanning = FALSE;
    m_bRebuilding = TRUE;
    ShowWaitCursor(FALSE);
    m_available.clear();
    m_bDeviceFound = FALSE;
    bool sawConnected = false;
    m_pWifi->Lock();
    CAccessPoint* scan = m_pWifi->ScanList();
    std::vector<APINFO> records;
    // The records are copied under the lock, and the broadcasts and drawing below work on the
    // copies, so the lock is held only briefly. The list is fetched again inside the lock and may
    // be null, which gives an empty result.
    for (int i = 0; scan && i < scan->GetCount(); ++i) records.push_back(*scan->GetAt(i));
    m_pWifi->Unlock();
    for (const APINFO& r : records) {
        WCHAR ssid[33];
        BOOL connected = FALSE, encrypted = FALSE;
        int bars = 0;
        GetDisplayInfo(&r, ssid, &connected, &encrypted, &bars);
        if (connected) {
            sawConnected = true;
            BroadcastNetworkStrength(bars, WM_WIFI_STATE, 6, bars);
            DrawSignalIcon(bars);
        }
        // When GetUUID() could not read the number the name is empty, and the first test then
        // keeps a network without a name from matching. Case is ignored, and with several matches
        // the last one is used.
        if (!m_strDeviceName.empty() && _wcsicmp(ssid, m_strDeviceName.c_str()) == 0) {
            m_bDeviceFound = TRUE;
            m_apDevice = r;
        }
        m_available.push_back(r);
    }
    m_bRebuilding = FALSE;
    // Must come before the tests below, since it can clear m_bConnected; a lost connection then
    // falls into the not-connected branch in the same pass.
    if (!sawConnected) OnNetworkLost();
    WCHAR published[33] = {};
    const BOOL havePublished = GetNetworkName(published);
    if (m_bConnected) {
        SetStatusF(nwtext::kConnectedTo, havePublished ? published : u"");
        // The device's own network is preferred: with a connection to any other name, finding it
        // in range starts a switch, unless an attempt or the failure dialog is in progress.
        if (m_bDeviceFound && _wcsicmp(published, m_strDeviceName.c_str()) != 0 && !m_bConnecting && !m_bFailPopup)
            DeviceNumberConnect();
    }
    // If the branch above has just started an attempt, m_bConnecting is set and this one is
    // skipped, so one scan starts at most one device-number connection.
    if (!m_bConnected && !m_bConnecting && !m_bFailPopup) {
        SetStatus(nwtext::kNotConnected);
        if (m_bDeviceFound) DeviceNumberConnect();
    }
    RedrawCurrentList();
}

void CMainFrame::DeviceNumberConnect() {
    // An open network with the device's name is left alone, and no state has changed by then.
    if (!IsEncrypted(&m_apDevice)) return;
    if (m_bShown) {
        SetStatus(nwtext::kAutoConnecting);
        StartAnimation();
    }
    m_apCurrent = m_apDevice;
    // The record's own key text is zeroed; the key for this attempt is the full device number,
    // passed separately.
    std::memset(m_apCurrent.userData.szKey, 0, sizeof m_apCurrent.userData.szKey);
    m_pWifi->ConnectTo(&m_apCurrent, m_strDeviceKey.c_str());
    m_bConnecting = TRUE;
    m_bConnected = FALSE;
}

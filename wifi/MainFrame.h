// CMainFrame: the Wi-Fi manager's full-screen window "Netwisp", hidden at start. Its screen (tabs of
// available and saved networks, status line, connection icon, page counter, status strip, buttons)
// is built when it is shown and released when it is hidden; behind it, the adapter watcher and the
// Wi-Fi control object live for the whole run, and the connection flow turns their notifications
// and the user's choices into attempts, status texts and published states.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "common/ui/EDC.h"
#include "common/ui/UBtn.h"
#include "common/ui/UIndicator.h"
#include "common/ui/UListCtrl.h"
#include "platform/afx/afxwin.h"
#include "wifi/AdapterWatcher.h"
#include "wifi/NetSetupRecord.h"
#include "wifi/WifiControl.h"

class CMainFrame : public CFrameWnd {
public:
    CMainFrame();
    ~CMainFrame() override;

    // ---- for the pages and tests ----
    CWifiControl* WifiControl() const { return m_pWifi.get(); }
    const APINFO* ProfileUnderView() const { return m_bHaveProfileUnderView ? &m_apUnderView : nullptr; }
    const APINFO& CurrentRecord() const { return m_apCurrent; }
    BOOL IsShown() const { return m_bShown; }
    BOOL IsWifiOff() const { return m_bWifiOff; }
    BOOL IsConnected() const { return m_bConnected; }
    BOOL IsConnecting() const { return m_bConnecting; }
    int CurrentTab() const { return m_nTab; }
    int FocusIndex() const { return m_nFocus; }
    const std::u16string& StatusText() const { return m_strStatus; }
    HDC BackDC() const { return m_edcBack.m_hDC; }  // the screen as drawn, before it reaches the window
    const std::vector<APINFO>& AvailableList() const { return m_available; }
    const std::vector<APINFO>& SavedDisplayList() const { return m_saved; }
    CUListCtrl* List() { return m_list.get(); }
    CUBtn* Button(UINT id);
    const std::u16string& DeviceKey() const { return m_strDeviceKey; }
    // The engine's clock, for tests (before the window is created).
    static void UseClockForTests(CWifiClock* clock);

    // ShowPopup: the message pop-up at 550 x 200 without a time-out; TRUE when it ended with IDOK.
    BOOL ShowPopup(LPCWSTR message, LPCWSTR second, int type, HWND notifyWnd = nullptr, UINT notifyMsg = 0,
                   int labelSelector = 0, LPARAM notifyParam = 0, int secondStyle = 0, LPCWSTR caution = nullptr);
    void ShowWaitCursor(BOOL show);

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg void OnButton(UINT id);
    afx_msg void OnListSelChange();
    afx_msg void OnListDblClk();
    afx_msg LRESULT OnWifiNotify(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAdapterNotify(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnWIFIOff(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAppClose(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnMuteChanged(WPARAM wParam, LPARAM lParam);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void PostNcDestroy() override;
    DECLARE_MESSAGE_MAP()

private:
    // ---- the screen (MainFrameScreen.cpp) ----
    void BuildScreen();
    void ReleaseScreen();
    void LoadImages();
    void DrawBackground();
    void CreateButtons();
    void CreateList();
    void ApplyTab(int tab);
    void UpdateButtons();
    void FillAvailableList();
    void FillSavedList(BOOL withoutConnectedMark = FALSE);
    void RedrawCurrentList();
    void AddRow(const APINFO& rec, BOOL showConnected, BOOL showBars);
    void SelectStoredRow();
    void DrawPageCounter();
    void SetStatus(LPCWSTR text);
    void SetStatusF(LPCWSTR format, LPCWSTR ssid);
    void DrawStatus();
    void DrawSignalIcon(int bars);
    void ClearSignalIcon();
    void DrawConnectedIcon(BOOL connected);
    void DrawBluetoothIcon(BOOL connected);
    void Invalidate(const RECT& rc);
    void StartAnimation();
    void StopAnimation();
    static DWORD AnimationProc(LPVOID self);
    void BlendImage(CEDC& img, int x, int y, int frame = 0, int frames = 1);

    // ---- keys and buttons (MainFrameKeys.cpp) ----
    void Hide();
    void CloseProgram();
    void MoveFocusTo(int index);
    void DeleteSelected();
    void MoveSelected(int offset);
    void ShowDetails();
    void ShowInfo();
    void AddNetwork();
    void PageMove(int direction);

    // ---- the connection flow (MainFrameConnect.cpp) ----
    void NetworkAdapterInit();
    void GetUUID();
    void OnNetworkConnect();
    void SetWifiON();
    void OnNetworkLost();
    void OnNetworkChanged(BOOL valid);
    void WifiError();
    void ToggleWifi();
    void ConnectSelected();
    void ConnectCurrent();
    void ConnectFailed();
    void ShowConnectedState();
    void ShowNotConnectedState();
    void OnScanResults();
    void DeviceNumberConnect();
    static CWifiClock* WifiClockForFrame();

    // Engine and watcher (the whole run).
    std::unique_ptr<CWifiControl> m_pWifi;
    std::unique_ptr<CAdapterWatcher> m_pWatcher;

    // Screen.
    CEDC m_edcBack;
    std::vector<std::unique_ptr<CEDC>> m_images;
    CEDC m_pieceCounter, m_pieceStatus, m_pieceIcon, m_pieceTitleIcon;
    HFONT m_hFontTitle = nullptr, m_hFontBtn = nullptr, m_hFontList = nullptr, m_hFontPage = nullptr;
    std::unique_ptr<CUBtn> m_btn[16];
    std::unique_ptr<CUBtn> m_btnClose;
    CUIndicator m_indicator;
    std::unique_ptr<CUListCtrl> m_list;
    std::vector<APINFO> m_available;  // copies of the scan list's records, in its order
    std::vector<APINFO> m_saved;      // copies of the saved profiles, with their signal in range
    int m_nTab = 0;
    int m_nFocus = 0;
    BOOL m_bBuilt = FALSE;
    BOOL m_bShown = FALSE;
    int m_nMute = 0;
    int m_nStoredRow = 0;
    std::u16string m_strStatus;
    HANDLE m_hAnimThread = nullptr;
    std::atomic<bool> m_bAnimRun{false};
    HMODULE m_hSpinres = nullptr;
    HCURSOR m_hWaitCursor = nullptr;
    HCURSOR m_hOldCursor = nullptr;
    BOOL m_bWaitShown = FALSE;

    // Connection state.
    BOOL m_bWifiOff = TRUE;
    BOOL m_bConnected = FALSE;
    BOOL m_bConnecting = FALSE;
    BOOL m_bScanning = FALSE;
    BOOL m_bRebuilding = FALSE;
    BOOL m_bFailPopup = FALSE;
    APINFO m_apCurrent{};
    std::u16string m_strDeviceKey;   // eight digits
    std::u16string m_strDeviceName;  // its first four
    BOOL m_bDeviceFound = FALSE;
    APINFO m_apDevice{};
    APINFO m_apUnderView{};
    BOOL m_bHaveProfileUnderView = FALSE;
    BOOL m_bClosing = FALSE;
};

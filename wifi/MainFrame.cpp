// CMainFrame: creation, the message map, showing and hiding, the end of the program, and the
// message pop-up and wait cursor the other windows use.
#include "wifi/MainFrame.h"

#include <cstring>

#include "common/ipc/messages.h"
#include "common/ui/RegHelpers.h"
#include "wifi/NetwispTexts.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "wifi/AdapterList.h"
#include "wifi/NetwispDefs.h"
#include "wifi/NetwispLog.h"
#include "wifi/PopUpDlg.h"
#include "wifi/WifiRegistry.h"

namespace {
// Null selects the system clock. The Wi-Fi control object receives its clock when
// NetworkAdapterInit() constructs it during OnCreate, so a later change here does not replace the
// one it was given.
CWifiClock* g_testClock = nullptr;
}

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_WM_SETFOCUS()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SHOWWINDOW()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_COMMAND_RANGE(IDC_CLOSE, IDC_CONNECT, OnButton)
    ON_LBN_SELCHANGE(IDC_NETLIST, OnListSelChange)
    ON_LBN_DBLCLK(IDC_NETLIST, OnListDblClk)
    ON_MESSAGE(WM_WIFI_NOTIFY, OnWifiNotify)
    ON_MESSAGE(WM_ADAPTER_NOTIFY, OnAdapterNotify)
    ON_MESSAGE(WM_BTNET_WIFI_OFF, OnWIFIOff)
    ON_MESSAGE(WM_UPDATE_REQ_APP_CLOSE, OnAppClose)
    ON_MESSAGE(WM_LAUN_MUTE_CHANGED, OnMuteChanged)
END_MESSAGE_MAP()

void CMainFrame::UseClockForTests(CWifiClock* clock) { g_testClock = clock; }

CWifiClock* CMainFrame::WifiClockForFrame() { return g_testClock ? g_testClock : SystemWifiClock(); }

CMainFrame::CMainFrame() : m_indicator(&kIndicatorLayoutWifi) { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

// The animation thread is stopped before the things it may use go away. The watcher and the
// control object are reset by hand because members are otherwise destroyed after this body, which
// would be after CoUninitialize.
CMainFrame::~CMainFrame() {
    StopAnimation();
    m_pWatcher.reset();
    m_pWifi.reset();
    if (m_hSpinres) ::FreeLibrary(m_hSpinres);
    CoUninitialize();
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    cs.lpszClass = AfxRegisterWndClass(0);
    cs.x = cs.y = 0;
    cs.cx = 800;
    cs.cy = 480;
    cs.style |= WS_CLIPCHILDREN;
    return TRUE;
}

// The watcher has to be started before NetworkAdapterInit(), which asks it for the adapter's name.
// Returning -1 makes the window creation fail.
int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;
    InitNetwispDebug();
    LoadAdapterList();
    if (!m_pWatcher) {
        m_pWatcher = std::make_unique<CAdapterWatcher>();
        m_pWatcher->Start(m_hWnd, WM_ADAPTER_NOTIFY);
    }
    NetworkAdapterInit();
    GetUUID();
    return 0;
}

void CMainFrame::OnSetFocus(CWnd*) {}

void CMainFrame::OnPaint() {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even without a back buffer, since they validate the window;
    // otherwise WM_PAINT would keep coming.
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_edcBack.IsValid()) ::BitBlt(dc, 0, 0, 800, 480, m_edcBack.m_hDC, 0, 0, SRCCOPY);
    ::EndPaint(m_hWnd, &ps);
}

// TRUE reports the background as erased. OnPaint copies the complete picture, so erasing first
// would only flicker.
BOOL CMainFrame::OnEraseBkgnd(CDC*) { return TRUE; }

void CMainFrame::OnShowWindow(BOOL show, UINT) {
    // WM_SHOWWINDOW also arrives on hiding, and a show during closing must not build the screen
    // again.
    if (!show || m_bBuilt || m_bClosing) return;
    BuildScreen();
    if (m_pWifi) {
        // TRUE goes with the shown window; Hide() passes FALSE.
        m_pWifi->SetSuspended(TRUE);
        m_pWifi->TriggerRefresh();
    }
    m_bShown = TRUE;
}

void CMainFrame::Hide() {
    // Cleared first, so notification handlers that test it no longer draw on a screen that is
    // about to be released.
    m_bShown = FALSE;
    ::PostMessageW(HWND_BROADCAST, WM_APP_STATE, APP_NETWISP, 4);
    ShowWindow(SW_HIDE);
    WifiClockForFrame()->Pause(100);
    ReleaseScreen();
    if (m_pWifi) {
        m_pWifi->SetSuspended(FALSE);
        m_pWifi->SetMode(CM_AUTO);
    }
}

// The end of the program (the update program's request, or the launcher's WM_DESTROY): the screen
// goes, the worker stops (its clean-up saves the saved list), the window goes.
void CMainFrame::CloseProgram() {
    // OnAppClose() gets here twice: directly, and again through DestroyWindow() and OnDestroy().
    // The flag makes the second pass do nothing.
    if (m_bClosing) return;
    m_bClosing = TRUE;
    m_bShown = FALSE;
    ReleaseScreen();
    m_edcBack.DeleteEDC();
    if (m_pWifi) m_pWifi->Stop();
    if (m_pWatcher) m_pWatcher->Stop();
}

LRESULT CMainFrame::OnAppClose(WPARAM, LPARAM) {
    NetwispLog(u"CMainFrame::OnAppClose()\r\n");
    CloseProgram();
    DestroyWindow();
    return 0;
}

void CMainFrame::OnDestroy() {
    // WM_DESTROY from the launcher ends the program as the update program's request does.
    CloseProgram();
    CFrameWnd::OnDestroy();
    ::PostQuitMessage(0);
}

void CMainFrame::PostNcDestroy() { CFrameWnd::PostNcDestroy(); }

LRESULT CMainFrame::OnMuteChanged(WPARAM wParam, LPARAM) {
    // Other values leave the stored state alone, and the strip, if it has a window, is set to that
    // state again.
    if (wParam == 0 || wParam == 1) m_nMute = static_cast<int>(wParam);
    if (m_indicator.m_hWnd) m_indicator.SetMute(m_nMute);
    return 0;
}

void CMainFrame::OnTimer(UINT_PTR id) {
    if (id == TIMER_KEY_ENTERED) {
        // Both timers are used as one-shots. Each is killed before its work, because a timer
        // repeats and ConnectCurrent() may open a dialog whose message loop would deliver it
        // again.
        KillTimer(TIMER_KEY_ENTERED);
        WCHAR ssid[33];
        GetSsidText(&m_apCurrent, ssid);
        SetStatusF(nwtext::kConnectingTo, ssid);
        StartAnimation();
    } else if (id == TIMER_RETRY) {
        KillTimer(TIMER_RETRY);
        // m_apCurrent still holds the network that failed, so the retry goes through the same
        // choice of profile or password dialog.
        ConnectCurrent();
    }
}

// Blocks until the pop-up ends; info is a local that stays alive for the whole modal run. What
// TRUE means depends on the question: in ToggleWifi() it leaves Wi-Fi off.
BOOL CMainFrame::ShowPopup(LPCWSTR message, LPCWSTR second, int type, HWND notifyWnd, UINT notifyMsg, int labelSelector,
                           LPARAM notifyParam, int secondStyle, LPCWSTR caution) {
    netwisp::POPUPINFO info{};
    info.nWidth = 550;
    info.nHeight = 200;
    info.nType = type;
    info.hNotifyWnd = notifyWnd;
    info.uNotifyMsg = notifyMsg;
    info.nLabelSelector = labelSelector;
    info.lNotifyParam = notifyParam;
    info.nSecondStyle = secondStyle;
    netwisp::CPopUpDlg dlg(this);
    dlg.SetPopUpInfo(message, second, caution, &info);
    return dlg.DoModal() == IDOK;
}

void CMainFrame::ShowWaitCursor(BOOL show) {
    if (show) {
        if (!m_hSpinres) {
            m_hSpinres = ::LoadLibraryW(kSpinresModule);
            if (m_hSpinres) m_hWaitCursor = ::LoadAnimatedCursor(m_hSpinres, 101, 10, 50);
        }
        // Calls are not counted. A second TRUE must stop here, or m_hOldCursor would be
        // overwritten with the wait cursor itself; one FALSE then restores the old cursor however
        // many TRUE calls came before.
        if (!m_hWaitCursor || m_bWaitShown) return;
        m_hOldCursor = ::SetCursor(m_hWaitCursor);
        m_bWaitShown = TRUE;
    } else if (m_bWaitShown) {
        ::SetCursor(m_hOldCursor);
        m_bWaitShown = FALSE;
    }
}

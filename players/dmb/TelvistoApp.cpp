// CTelvistoApp: the start modes, the single-instance check, the hidden frame and the forwarding of
// a second start to the running copy.
#include "players/dmb/TelvistoApp.h"

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"
#include "players/dmb/MainFrame.h"
#include "players/dmb/TelvistoMessages.h"
#include "players/dmb/TelvistoUtil.h"
#include "players/dmb/player/TDmbUiBuild.h"
#include "players/dmb/player/TDmbMainFrame.h"

namespace {
// Decides at start whether this process becomes the resident player or only passes its request on.
// InitInstance turns the command-line word into a mode from 0 to 4, gives way to an open
// TDMB_Warning window, then creates a named mutex that shows whether another copy runs. The first
// copy builds the main frame and shows, hides or messages it by mode. A later copy lets
// ForwardToRunning find the running windows by title, then ends. The mutex is not waited on: its
// existence is the signal, so the handle stays open until ExitInstance.
constexpr const WCHAR* kMutexName = u"MUTEX_TDMB_PLAYER";
}

CTelvistoApp::CTelvistoApp() : CWinApp(u"Telvisto") {}

// Case is ignored, so "dmb_running" gives 2. An empty or unknown word gives 0, the plain start
// that shows the window.
int CTelvistoApp::ModeOf(const CString& word) {
    if (word.CompareNoCase(u"LAUNCHER_RUNNING") == 0) return 1;
    if (word.CompareNoCase(u"DMB_RUNNING") == 0) return 2;
    if (word.CompareNoCase(u"TARVO_RUNNING") == 0) return 3;
    if (word.CompareNoCase(u"DMB_TARVO_RUNNING") == 0) return 4;
    return 0;
}

BOOL CTelvistoApp::InitInstance() {
    RegisterTelvistoResources();
    InitTelvistoUiOptions();
    RegisterTDmbMainFrame();
    CCommandLineInfo info;
    ParseCommandLine(info);
    TDmbLog("[TDMB] command line: %s", wce::ToUtf8(m_lpCmdLine ? m_lpCmdLine : u"").c_str());
    // The mode word has no leading dash or slash, so ParseCommandLine stores it as the file name.
    const int mode = ModeOf(info.m_strFileName);
    if (HWND warning = ::FindWindowW(nullptr, kWndTdmbWarning)) {
        ::SetForegroundWindow(warning);
        return FALSE;
    }
    m_hMutex = ::CreateMutexW(nullptr, FALSE, kMutexName);
    // GetLastError must directly follow CreateMutexW, which returns a valid handle even when the
    // mutex already existed; only the error code tells the two cases apart.
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ForwardToRunning(mode);
        return FALSE;
    }
    auto* frame = new CMainFrame;
    if (!frame->LoadFrame(IDR_TDMB_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr)) {
        TDmbLog("Error: Failed MainFrame Create");
        delete frame;
        return FALSE;
    }
    m_pMainWnd = frame;
    switch (mode) {
        case 0:
            frame->SetWindowPos(nullptr, 0, 0, 800, 480, SWP_NOZORDER | SWP_SHOWWINDOW);
            if (CView* view = frame->GetActiveView()) {
                view->MoveWindow(0, 0, 800, 480);
                view->ShowWindow(SW_SHOW);
            }
            break;
        case 1:
            frame->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOMOVE | SWP_HIDEWINDOW);
            break;
        case 2:
        case 3:
            // Posted rather than sent, so the frame handles it once the message loop runs, after
            // InitInstance has returned. Mode 2 travels as wParam 0, mode 3 as 2.
            frame->PostMessage(WM_TDMB_EXECUTE, mode == 2 ? 0 : 2, 0);
            frame->ShowWindow(SW_HIDE);
            break;
        default:
            break;
    }
    LogMemoryStatus();
    return TRUE;
}

void CTelvistoApp::ForwardToRunning(int mode) {
    HWND mw = ::FindWindowW(nullptr, hu::ipc::kWndTdmbBackground);
    if (!mw) {
        TDmbLog("Not Found M/W");
        return;
    }
    switch (mode) {
        case 0:
            ::SetWindowPos(mw, nullptr, 0, 0, 800, 480, SWP_NOZORDER | SWP_SHOWWINDOW);
            break;
        case 1:
            ::ShowWindow(mw, SW_HIDE);
            break;
        case 2:
        case 3:
            if (HWND player = ::FindWindowW(nullptr, kWndTelvisto)) {
                // Sent, not posted, because the reply picks the branch below and is handed back to
                // the player as its screen mode.
                const LRESULT r = ::SendMessageW(player, WM_TDMB_QUERY_SCREEN_MODE, 0, 0);
                if (HWND navi = ::FindWindowW(nullptr, kWndTarvo)) {
                    if (r == 1 || r == 2) {
                        // The navigation window comes forward before the player does at the end of
                        // this branch; in the reverse order it would cover the player.
                        if (::GetForegroundWindow() != player) ::SetForegroundWindow(navi);
                        if (r == 1) ::PostMessageW(navi, WM_DMB_NIP_MODE, 0, 0);
                    } else {
                        ::PostMessageW(navi, WM_DMB_FULL_MODE, 0, 0);
                    }
                }
                ::PostMessageW(player, WM_TDMB_SET_SCREEN_MODE, static_cast<WPARAM>(r), 0);
                ::SetForegroundWindow(player);
            } else {
                ::PostMessageW(mw, WM_TDMB_EXECUTE, mode == 2 ? 0 : 1, 0);
                ::ShowWindow(mw, SW_HIDE);
                if (mode == 3 && ::FindWindowW(nullptr, kWndTrafficor)) ::PostMessageW(mw, WM_TDMB_RUN_AFTER_TARVOTPEG, 0, 0);
            }
            break;
        default:
            break;
    }
}

int CTelvistoApp::ExitInstance() {
    // The handle is null when InitInstance stopped at the warning window, before the mutex was
    // created.
    if (m_hMutex) ::CloseHandle(m_hMutex);
    m_hMutex = nullptr;
    return CWinApp::ExitInstance();
}

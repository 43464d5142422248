// CNetwispApp: the single-instance start, the hidden main window, the end.
#include "wifi/NetwispApp.h"

#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "wifi/MainFrame.h"
#include "wifi/NetwispDefs.h"

// Starts the Wi-Fi manager once and leaves it resident behind a hidden main window. InitInstance
// claims the named mutex, then registers resources and messages before loading the frame, whose
// title is one of those resources. ExitInstance gives the mutex back.
UINT g_uSipHideMsgAdd = 0;
UINT g_uSipHideMsgPassword = 0;

void RegisterNetwispMessages() {
    // The same string yields the same id, so both globals end up equal.
    g_uSipHideMsgAdd = ::RegisterWindowMessageW(kSipHideMessage);
    g_uSipHideMsgPassword = ::RegisterWindowMessageW(kSipHideMessage);
}

CNetwispApp::CNetwispApp() : CWinApp(u"Netwisp") {}

BOOL CNetwispApp::InitInstance() {
    m_hMutex = CreateMutexW(nullptr, TRUE, kNetwispTitle);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // The resident copy's window comes forward; this copy ends.
        if (HWND running = ::FindWindowW(nullptr, kNetwispTitle)) {
            if (!::IsWindowVisible(running)) ::SendMessageW(running, WM_SHOWWINDOW, TRUE, 0);
            ::ShowWindow(running, SW_SHOW);
            ::SetForegroundWindow(running);
        }
        CloseHandle(m_hMutex);
        // Cleared so that ExitInstance neither releases a mutex this copy does not own nor closes
        // the handle twice.
        m_hMutex = nullptr;
        return FALSE;
    }
    RegisterNetwispResources();
    RegisterNetwispMessages();
    InitNetwispUiOptions();
    auto* frame = new CMainFrame;
    m_pMainWnd = frame;
    if (!frame->LoadFrame(IDR_NETWISP, 0x00CF8000)) return FALSE;
    frame->ShowWindow(SW_HIDE);
    return TRUE;
}

int CNetwispApp::ExitInstance() {
    if (m_hMutex) {
        ReleaseMutex(m_hMutex);
        CloseHandle(m_hMutex);
        m_hMutex = nullptr;
    }
    return CWinApp::ExitInstance();
}

// CSettingApp: start-up (single instance, "network", the frame).
#include "setting/SettingApp.h"

#include "common/ipc/names.h"
#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "setting/SettingFrm.h"
#include "setting/UiBuild.h"

// Decides at start-up whether the program runs at all: a second copy brings the existing window
// forward and quits, a "network" start launches the Wi-Fi manager and quits, and otherwise the
// main frame is built and shown.
HANDLE g_hSettingMutex = nullptr;

namespace {
AfxResourceInit g_resources{[] { AfxRegisterString(IDR_MAINFRAME, u"Setting"); }};
}  // namespace

CSettingApp::CSettingApp() : CWinApp(u"Setting") {}

BOOL CSettingApp::InitInstance() {
    g_hSettingMutex = CreateMutexW(nullptr, FALSE, hu::ipc::kWndSetting);
    // CreateMutexW also succeeds on an existing name, so only the last error reveals a running
    // copy; read it before another call replaces it.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        if (HWND running = ::FindWindowW(nullptr, hu::ipc::kWndSetting)) ::SetForegroundWindow(running);
        return FALSE;
    }
    SetRegistryKey(u"Vantelric");
    CCommandLineInfo info;
    ParseCommandLine(info);
    if (!info.m_strFileName.IsEmpty() && info.m_strFileName == u"network") {
        StartWifiManager();
        return FALSE;
    }
    SetSettingUiOptions();
    auto* frame = new CSettingFrm;
    m_pMainWnd = frame;
    if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) return FALSE;
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    return TRUE;
}

// CMovaraApp: start-up (single instance, the frame), the About box and the end.
#include "players/video/MovaraApp.h"

#include "common/ipc/names.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "players/video/MainFrame.h"
#include "players/video/MovaraDefs.h"
#include "players/video/PlayerFuncs.h"

// Starts the player process, or wakes the copy already running, and closes COM at the end.
// InitInstance creates the named mutex before anything is shown, and only the copy that finds it
// new goes on to build the main frame. ExitInstance pairs with the COM initialisation made there.
HANDLE g_hMovaraMutex = nullptr;

namespace {
constexpr UINT IDD_ABOUTBOX = 100;
AfxResourceInit g_resources{[] {
    AfxRegisterString(IDR_MAINFRAME, u"Movara");
    AfxDlgTemplate about;
    about.cx = 186;
    about.cy = 60;
    about.style = WS_POPUP | WS_CAPTION;
    about.title = u"Movara \uC815\uBCF4";
    about.items = {{u"STATIC", u"Movara \uBC84\uC804 1.0", IDC_STATIC, 10, 10, 160, 12, SS_LEFT}};
    AfxRegisterDialogTemplate(IDD_ABOUTBOX, about);
}};
}  // namespace

BEGIN_MESSAGE_MAP(CMovaraApp, CWinApp)
    ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
END_MESSAGE_MAP()

CMovaraApp::CMovaraApp() : CWinApp(u"Movara") {}

BOOL CMovaraApp::InitInstance() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // CreateMutexW returns a handle even if the mutex already exists, so only GetLastError, read
    // before any other call, tells a second copy from the first.
    g_hMovaraMutex = CreateMutexW(nullptr, FALSE, hu::ipc::kMutexMovara);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // The second copy finds the first by window title, posts it WM_VIDEO_EXCUTE and ends by
        // returning FALSE.
        if (HWND running = ::FindWindowW(nullptr, hu::ipc::kWndMovara)) ::PostMessageW(running, WM_VIDEO_EXCUTE, 0, 0);
        return FALSE;
    }
    SetRegistryKey(u"\uB85C\uCEEC \uC751\uC6A9 \uD504\uB85C\uADF8\uB7A8 \uB9C8\uBC95\uC0AC\uC5D0\uC11C "
                   u"\uC0DD\uC131\uB41C \uC751\uC6A9 \uD504\uB85C\uADF8\uB7A8");
    SetMovaraUiOptions();
    auto* frame = new CMainFrame;
    m_pMainWnd = frame;
    if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) return FALSE;
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    return TRUE;
}

int CMovaraApp::ExitInstance() {
    CoUninitialize();
    return CWinApp::ExitInstance();
}

void CMovaraApp::OnAppAbout() {
    CDialog about(IDD_ABOUTBOX);
    about.DoModal();
}

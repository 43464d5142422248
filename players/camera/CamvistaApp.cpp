// CCamvistaApp: start-up in the order the device keeps: mutex, COM, profile key, mode, TOPMOST,
// WM_REARCAM_WNDZORDER, then the frame.
#include "players/camera/CamvistaApp.h"

#include "common/ipc/messages.h"
#include "common/ui/RegHelpers.h"
#include "platform/core/debug.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/core/wstr.h"
#include "players/camera/CamvistaDefs.h"
#include "players/camera/CamvistaFrm.h"

namespace {
constexpr UINT IDR_CAMVISTA = 128;
HANDLE g_hMutex = nullptr;
AfxResourceInit g_resources{[] { AfxRegisterString(IDR_CAMVISTA, cam::kTitle); }};
}  // namespace

bool IsAutoRunArgument(LPCWSTR fileName) { return fileName && wcscmp(fileName, cam::kArgAutorun) == 0; }

BEGIN_MESSAGE_MAP(CCamvistaApp, CWinApp)
END_MESSAGE_MAP()

CCamvistaApp::CCamvistaApp() : CWinApp(cam::kTitle) {}

BOOL CCamvistaApp::InitInstance() {
    g_hMutex = CreateMutexW(nullptr, FALSE, cam::kTitle);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // The running copy keeps its mode; it only comes forward (the layer brings a window's owned
        // windows with it, so the handle goes as it is).
        if (HWND running = ::FindWindowW(nullptr, cam::kTitle)) ::SetForegroundWindow(running);
        return FALSE;
    }
    CoInitializeEx(nullptr, 0);
    SetRegistryKey(u"Vantelric");
    CCommandLineInfo info;
    ParseCommandLine(info);
    m_bAutoRun = 0;
    if (!info.m_strFileName.IsEmpty() && IsAutoRunArgument(info.m_strFileName)) m_bAutoRun = 1;
    cam::g_bAutoRun = m_bAutoRun;
    NKDbgPrintfW(u"[AVIN] command line [%s] AutoRun %d\r\n", static_cast<LPCWSTR>(info.m_strFileName), m_bAutoRun);
    WriteRegDWORD(HKEY_LOCAL_MACHINE, cam::kKeyBackview, u"TOPMOST", m_bAutoRun ? 1 : 0);
    RegFlushKey(HKEY_LOCAL_MACHINE);
    ::PostMessageW(HWND_BROADCAST, WM_REARCAM_WNDZORDER, m_bAutoRun, 0);
    auto* frame = new CCamvistaFrm;
    m_pMainWnd = frame;
    if (!frame->LoadFrame(IDR_CAMVISTA, 0x00CF8000)) return FALSE;
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    return TRUE;
}

int CCamvistaApp::ExitInstance() {
    CoUninitialize();
    return CWinApp::ExitInstance();
}

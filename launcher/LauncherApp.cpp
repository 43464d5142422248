// CLauncherApp: single-instance start and the frame's creation.
#include "launcher/LauncherApp.h"

#include <malloc.h>

#include "common/ipc/names.h"
#include "launcher/LauncherFrame.h"
#include "platform/core/debug.h"
#include "platform/core/sync.h"

CLauncherApp::CLauncherApp() : CWinApp(u"Launcher"), m_hMutex(nullptr) {}

BOOL CLauncherApp::InitInstance() {
    // Each start of the launcher (a boot, or a restart after a crash) opens a section of its log.
    NKDbgPrintfW(u"======== Launcher started (pid %u) ========\r\n", static_cast<unsigned>(::GetCurrentProcessId()));
    RegisterLauncherResources();
    m_strCmdLine = m_lpCmdLine ? m_lpCmdLine : u"";
    m_hMutex = ::CreateMutexW(nullptr, TRUE, hu::ipc::kWndLauncher);
    const DWORD created = ::GetLastError();
    if (m_hMutex) ::ReleaseMutex(m_hMutex);
    if (created == ERROR_ALREADY_EXISTS) {
        NKDbgPrintfW(u"[LAUNCHER] already running\r\n");
        return FALSE;
    }
    // The launcher's threads mostly wait: they share the main heap instead of an arena each, and
    // surfaces of 64 KB and more get their own mappings, returned whole when they are freed.
    ::mallopt(M_ARENA_MAX, 1);
    ::mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    InitLauncherUiOptions();
    auto* frame = new CLauncherFrame;
    frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr);
    m_pMainWnd = frame;
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    frame->StartResidentPrograms();  // after the first picture
    return TRUE;
}

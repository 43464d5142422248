// CPhotinoApp: start-up in normal or slide-show mode, and the end.
#include "players/picture/PhotinoApp.h"

#include "platform/core/debug.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "players/picture/ImgViewFrame.h"
#include "players/picture/PhotinoDefs.h"
#include "players/picture/PhotinoLogic.h"

// Starts the viewer and undoes that start at the end. InitInstance picks the mode first, because
// the mode decides the name used for both the mutex and the window; a second copy finds the first
// by that name, brings it forward and quits. Otherwise COM, resources and UI options are set up
// before the frame is created.
CPhotinoApp::CPhotinoApp() : CWinApp(u"Photino") {}

BOOL CPhotinoApp::InitInstance() {
    g_bSlideShowMode = FALSE;
    CCommandLineInfo info;
    ParseCommandLine(info);
    const bool slideShow = photino::ModeFromCommandLine(m_lpCmdLine) == photino::Mode::SlideShow;
    const LPCWSTR name = slideShow ? kNameSlideShow : kNamePhotino;
    m_hMutex = ::CreateMutexW(nullptr, TRUE, name);
    // The error must be read right after CreateMutexW, which returns a handle even when the mutex
    // already exists. That handle is closed and cleared so that ExitInstance does not touch it.
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        if (HWND running = ::FindWindowW(nullptr, name)) {
            ::SetForegroundWindow(running);
            ::ShowWindow(running, SW_SHOW);
        }
        if (m_hMutex) ::CloseHandle(m_hMutex);
        m_hMutex = nullptr;
        return FALSE;
    }
    g_bSlideShowMode = slideShow ? TRUE : FALSE;
    CoInitializeEx(nullptr, 0);
    SetRegistryKey(u"Vantelric");
    RegisterPhotinoResources();
    InitPhotinoUiOptions();
    auto* frame = new CImgViewFrame;
    m_pMainWnd = frame;
    if (!frame->Create(nullptr, name, WS_OVERLAPPED, CRect(0, 0, 800, 480))) {
        m_pMainWnd = nullptr;
        return FALSE;
    }
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    return TRUE;
}

int CPhotinoApp::ExitInstance() {
    CoUninitialize();
    if (m_hMutex) {
        ::ReleaseMutex(m_hMutex);
        ::CloseHandle(m_hMutex);
        m_hMutex = nullptr;
    }
    CString font;
    font.Format(kFontPathFormat, kFontFile);
    ::RemoveFontResourceW(font);
    NKDbgPrintfW(u"[Photino] ExitInstance\r\n");
    return CWinApp::ExitInstance();
}

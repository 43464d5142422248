// CInfocaskApp: the single-instance start, the "GAMEPACK" argument and the main window.
#include "programbox/InfocaskApp.h"

#include <string>

#include "platform/core/debug.h"
#include "platform/core/sync.h"
#include "programbox/InfocaskDefs.h"
#include "programbox/InfocaskFrame.h"

namespace {
// The command line's first word.
std::u16string FirstWord(LPCWSTR line) {
    std::u16string w;
    if (!line) return w;
    while (*line == u' ' || *line == u'\t') ++line;
    while (*line && *line != u' ' && *line != u'\t') w += *line++;
    return w;
}

// SetForegroundWindow with the lowest bit of the handle set: the window's last active pop-up comes
// forward with it.
void BringForward(HWND wnd) {
    ::SetForegroundWindow(wnd);
}
}  // namespace

CInfocaskApp::CInfocaskApp() : CWinApp(u"Infocask") {}

BOOL CInfocaskApp::InitInstance() {
    m_hMutex = ::CreateMutexW(nullptr, FALSE, kTitleInfocask);
    const bool gamePack = FirstWord(m_lpCmdLine) == kArgGamePack;
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        HWND box = ::FindWindowW(nullptr, kTitleInfocask);
        if (!box) {
            if (HWND games = ::FindWindowW(nullptr, kTitleGamedeck)) BringForward(games);
        } else if (!gamePack) {
            NKDbgPrintfW(u"SetForegroundWindow\r\n");
            BringForward(box);
        }
        return FALSE;
    }
    SetRegistryKey(u"Vantelric");
    if (gamePack) return FALSE;
    RegisterInfocaskResources();
    InitInfocaskUiOptions();
    auto* frame = new CInfocaskFrame;
    m_pMainWnd = frame;
    if (!frame->LoadFrame(IDR_INFOCASK, 0x00CF8000)) {
        m_pMainWnd = nullptr;
        return FALSE;
    }
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    return TRUE;
}

int CInfocaskApp::ExitInstance() {
    if (m_hMutex) {
        ::CloseHandle(m_hMutex);
        m_hMutex = nullptr;
    }
    return CWinApp::ExitInstance();
}

// CSonelleApp: single instance, the frame, and the end.
#include "players/audio/SonelleApp.h"

#include "common/ipc/messages.h"
#include "common/ipc/names.h"
#include "platform/core/debug.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "players/audio/Helpers.h"
#include "players/audio/MainFrame.h"
#include "players/audio/SonelleDefs.h"

namespace {
// The running frame's owned window titled "FileDialog", when there is one, else the frame.
HWND SecondStartTarget(HWND frame) {
    // Carries the frame in and the result out through the callback's single LPARAM.
    struct Search {
        HWND frame, found;
    } search{frame, nullptr};
    ::EnumWindows(
        [](HWND h, LPARAM lp) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lp);
            WCHAR title[32] = {};
            ::GetWindowTextW(h, title, 32);
            // Both tests are needed, since another program may have a window with the same title.
            // A longer title is cut to 31 characters and still cannot match.
            if (::GetWindow(h, GW_OWNER) == s->frame && std::u16string(title) == u"FileDialog") {
                s->found = h;
                // FALSE ends the enumeration at the first match.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found ? search.found : frame;
}
}  // namespace

CSonelleApp::CSonelleApp() : CWinApp(u"Sonelle") {}

BOOL CSonelleApp::InitInstance() {
    // Has to come before LoadFrame, which takes the frame's title from the string registered here.
    RegisterSonelleResources();
    SetRegistryKey(u"Local AppWizard-Generated Applications");
    SetNipCompactLayout();
    m_hMutex = ::CreateMutexW(nullptr, TRUE, hu::ipc::kMutexSonelle);
    // Must directly follow CreateMutexW, because a later call may overwrite the last error.
    const bool exists = ::GetLastError() == ERROR_ALREADY_EXISTS;
    // Only the existence of the name counts, not who owns the mutex. The handle stays open, so the
    // name lives on and later starts find it.
    if (m_hMutex) ::ReleaseMutex(m_hMutex);
    if (exists) {
        m_bSecondCopy = true;
        // The first copy may not have its frame yet; then this one ends without bringing anything
        // forward.
        if (HWND frame = ::FindWindowW(nullptr, hu::ipc::kWndSonelle)) {
            HWND target = SecondStartTarget(frame);
            ::SetForegroundWindow(target);
            ::PostMessageW(target, WM_PLAYER_CTRL, CMD_CHANGE_VIEW, VIEW_FULL);
            ::ShowWindow(target, SW_SHOW);
        }
        // FALSE ends the program without a message loop.
        return FALSE;
    }
    CoInitializeEx(nullptr, 0);
    InitSonelleUiOptions();
    auto* frame = new CMainFrame;
    m_pMainWnd = frame;
    if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr)) return FALSE;
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    return TRUE;
}

int CSonelleApp::ExitInstance() {
    CoUninitialize();
    // A second copy, which ends before it has a frame, announced no start and announces no end:
    // the running player still runs.
    if (!m_bSecondCopy) ::PostMessageW(HWND_BROADCAST, WM_APP_STATE, APP_SONELLE, STATE_END);
    NKDbgPrintfW(u"\033[1;34m[Audio] CWinApp::ExitInstance \033[0m \r\n");
    return CWinApp::ExitInstance();
}

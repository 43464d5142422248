// Feedwarden: the content daemon with the HTTP broker, the content jobs and the connection manager.
#include "common/ipc/http_record.h"
#include "network/feedwarden/feedwarden_main.h"
#include "platform/core/debug.h"
#include "platform/core/process.h"
#include "platform/core/threads.h"
#include "platform/net/winsock.h"
#include "platform/windowing/system.h"
#include "platform/windowing/winuser.h"

namespace {

// Another content daemon already runs: a window titled "VxWibro" of a process that runs the
// installed daemon (a window of that title alone proves nothing). The launcher starts the daemon at
// each of its starts, so a launcher started again must not make a second one.
BOOL CALLBACK FindOtherDaemon(HWND w, LPARAM found) {
    WCHAR title[16] = {};
    if (GetWindowTextW(w, title, 16) <= 0 || std::u16string_view(title) != hu::ipc::kFeedwardenWindow) return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == GetCurrentProcessId() || !wce::ProcessRunsProgram(pid, hu::ipc::kFeedwardenProgram)) return TRUE;
    *reinterpret_cast<DWORD*>(found) = pid;
    return FALSE;
}

}  // namespace

int main() {
    using namespace hu::ipc;
    wce::ProcessStartup();
    DWORD other = 0;
    EnumWindows(&FindOtherDaemon, reinterpret_cast<LPARAM>(&other));
    if (other) {
        NKDbgPrintfW(u"Feedwarden: the content daemon runs already (process %u); this one ends\r\n", other);
        wce::ProcessShutdown();
        return 0;
    }
    WSADATA wsa{};
    WSAStartup(0x0202, &wsa);
    HINSTANCE instance = nullptr;
    CWindowBase::RegisterClass(instance, kFeedwardenWindow, GetCommandLineW());
    auto* main = new hu::net::CFeedwardenMain;
    RECT rc{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
    if (!main->Create(0, kFeedwardenWindow, 0, rc, nullptr, nullptr)) {
        delete main;
        WSACleanup();
        return -1;
    }
    CWindowBase::SetMainObject(main);
    // The launcher knows by this window that the daemon runs.
    CWindowBase alive;
    alive.Create(0, kFeedwardenAliveWindow, 0, rc, nullptr, nullptr);
    if (!main->Broker().CreateChannels() || !main->Settings().CreateMemories())
        NKDbgPrintfW(u"Feedwarden: shared memories not created (%u)\r\n", GetLastError());
    if (main->ConMgr()->Create(0, kConMgrWindow, 0, rc, nullptr, nullptr)) main->ConMgr()->Start();
    UpdateWindow(main->GetWindow());
    int code = CWindowBase::RunMessageLoop();
    delete main;
    WSACleanup();
    wce::ProcessShutdown();
    return code;
}

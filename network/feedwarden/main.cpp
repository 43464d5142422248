// Feedwarden: the content daemon with the HTTP broker, the content jobs and the connection manager.
#include "common/ipc/http_record.h"
#include "network/feedwarden/feedwarden_main.h"
#include "platform/core/debug.h"
#include "platform/core/process.h"
#include "platform/core/threads.h"
#include "platform/net/winsock.h"

int main() {
    using namespace hu::ipc;
    wce::ProcessStartup();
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

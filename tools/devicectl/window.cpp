// devicectl window TITLE [--class CLASS] [--seconds S]: a top-level window of this tool, the stand-in
// for another program's window ("Tarvo" of class "WCE_Solution_Tarvo", "TarvoSub", "Backview"); it
// prints every message it receives as "msg NUM WPARAM LPARAM", one flushed line each, until it is
// closed or S seconds have passed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/utf.h"
#include "platform/windowing/control.h"
#include "platform/windowing/winuser.h"
#include "tools/devicectl/command.h"

namespace {

LRESULT CALLBACK StandInProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    std::printf("msg %u %llu %lld\n", m, static_cast<unsigned long long>(w), static_cast<long long>(l));
    std::fflush(stdout);
    if (m == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(h, m, w, l);
}

int Usage() {
    std::fprintf(stderr, "usage: devicectl window TITLE [--class CLASS] [--seconds S]\n");
    return 2;
}

}  // namespace

DEVICECTL_COMMAND(window, "window",
                  "window TITLE [--class CLASS] [--seconds S]   a stand-in window printing \"msg NUM WPARAM LPARAM\"") {
    if (args.empty() || args[0].empty()) return Usage();
    std::string cls = "DevicectlWindow";
    unsigned long seconds = 0;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--class" && i + 1 < args.size() && !args[i + 1].empty()) {
            cls = args[++i];
        } else if (args[i] == "--seconds" && i + 1 < args.size()) {
            char* end = nullptr;
            seconds = std::strtoul(args[i + 1].c_str(), &end, 10);
            if (*end || seconds == 0 || seconds > 86400) return Usage();
            ++i;
        } else {
            return Usage();
        }
    }
    if (!wce::wm::ServerRunning()) {
        std::fprintf(stderr, "devicectl: no window server runs for this device root (devicectl boot)\n");
        return 1;
    }
    const std::u16string title = wce::FromUtf8(args[0]), className = wce::FromUtf8(cls);
    WNDCLASSW wc{};
    wc.lpfnWndProc = StandInProc;
    wc.lpszClassName = className.c_str();
    RegisterClassW(&wc);
    HWND self = CreateWindowExW(0, className.c_str(), title.c_str(), WS_POPUP | WS_VISIBLE, 0, 0, 800, 480, nullptr,
                                nullptr, nullptr, nullptr);
    if (!self) {
        std::fprintf(stderr, "devicectl: cannot create the window \"%s\"\n", args[0].c_str());
        return 1;
    }
    // A thread timer (no window): it ends the loop without reaching the window's messages.
    const UINT_PTR timer = seconds ? SetTimer(nullptr, 0, static_cast<UINT>(seconds * 1000), nullptr) : 0;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == nullptr && timer && msg.wParam == timer) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (IsWindow(self)) DestroyWindow(self);
    return 0;
}

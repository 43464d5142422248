// devicectl boot | stop: starts the window server of the device root, then the launcher; ends
// every program of the root and the server.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/core/kernel.h"
#include "platform/core/pathmap.h"
#include "platform/core/process.h"
#include "platform/core/utf.h"
#include "platform/windowing/control.h"
#include "tools/devicectl/command.h"

namespace {

constexpr char16_t kLauncher[] = u"\\ResidentFlash\\Launcher\\Launcher.exe";

}  // namespace

DEVICECTL_COMMAND(boot, "boot", "boot [--display sdl|headless]") {
    std::string display = "headless";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--display" && i + 1 < args.size() && (args[i + 1] == "sdl" || args[i + 1] == "headless")) {
            display = args[++i];
        } else {
            std::fprintf(stderr, "usage: devicectl boot [--display sdl|headless]\n");
            return 2;
        }
    }
    std::string error;
    int pid = 0;
    if (wce::wm::ServerRunning()) {
        std::printf("boot: the window server already runs\n");
    } else if (!wce::wm::StartServer(display, &error, &pid)) {
        std::fprintf(stderr, "devicectl: %s\n", error.c_str());
        return 1;
    } else {
        std::printf("boot: window server started (pid %d, display %s)\n", pid, display.c_str());
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(kLauncher, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
            std::printf("boot: %s is not installed; only the window server runs\n", wce::ToUtf8(kLauncher).c_str());
            return 0;
        }
        std::fprintf(stderr, "devicectl: cannot start the launcher (error %u)\n", err);
        return 1;
    }
    std::printf("boot: launcher started (pid %u)\n", pi.dwProcessId);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return 0;
}

DEVICECTL_COMMAND(stop, "stop", "stop") {
    if (!args.empty()) {
        std::fprintf(stderr, "usage: devicectl stop\n");
        return 2;
    }
    int self = static_cast<int>(::getpid());
    bool server = wce::wm::ServerRunning();
    if (server) {
        int n = wce::wm::CloseAllWindows();
        if (n > 0) {
            // Give the programs a moment to close on their own.
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (std::chrono::steady_clock::now() < end) {
                bool others = false;
                for (auto& p : wce::kernel::ListProcesses()) others = others || p.pid != self;
                if (!others) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }
    int killed = 0;
    for (auto& p : wce::kernel::ListProcesses()) {
        if (p.pid == self || !wce::kernel::ProcessAlive(p.pid, p.startTime)) continue;
        ::kill(p.pid, SIGKILL);
        wce::kernel::MarkExited(p.pid, p.startTime, 1);
        ++killed;
    }
    if (server) wce::wm::StopServer();
    std::printf("stop: %d program(s) ended%s\n", killed, server ? ", window server stopped" : "");
    return 0;
}

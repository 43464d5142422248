// What `devicectl boot` tells and waits for around the start: the programs' debug output kept out
// of the terminal (it goes to their logs), the reason a window server did not come up, whether the
// device was booted already, and the moment the home screen takes input.
#include "tools/devicectl/boot_ready.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "platform/core/devroot.h"
#include "platform/windowing/control.h"
#include "platform/windowing/winuser.h"

namespace devicectl {

namespace {
std::string LauncherLogPath() { return wce::SystemDir() + "/log/Launcher.log"; }
}  // namespace

ConsoleQuiet::ConsoleQuiet(bool quiet) {
    if (!quiet) return;
    std::fflush(stdout);
    std::fflush(stderr);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    // The saved copies must not be inherited either (a pipe held by a program never ends).
    savedOut_ = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    savedErr_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::close(null);
}

ConsoleQuiet::~ConsoleQuiet() {
    if (savedOut_ >= 0) {
        ::dup2(savedOut_, 1);
        ::close(savedOut_);
    }
    if (savedErr_ >= 0) {
        ::dup2(savedErr_, 2);
        ::close(savedErr_);
    }
}

std::string LastLines(const std::string& path, int lines) {
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    while (!all.empty() && all.back() == '\n') all.pop_back();
    std::size_t at = all.size();
    for (int n = 0; n < lines && at != std::string::npos && at > 0; ++n) at = all.rfind('\n', at - 1);
    return at == std::string::npos ? all : all.substr(at + 1);
}

DWORD RunningLauncherPid() {
    if (!wce::wm::ServerRunning()) return 0;
    HWND frame = FindWindowW(nullptr, u"Launcher");
    if (!frame) return 0;
    DWORD pid = 0;
    GetWindowThreadProcessId(frame, &pid);
    return pid;
}

std::uint64_t LauncherLogSize() {
    std::ifstream in(LauncherLogPath(), std::ios::binary | std::ios::ate);
    return in ? static_cast<std::uint64_t>(in.tellg()) : 0;
}

// The launcher takes touches and keys once its auto-run step has run; the step's debug line
// ("TIMER_AUTORUN <tick>") is written on the frame's own thread before any later input is read,
// so input sent after it appears in the log is taken.
bool WaitHomeScreenTakesInput(std::uint64_t logFrom, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::ifstream in(LauncherLogPath(), std::ios::binary);
        if (in) {
            in.seekg(static_cast<std::streamoff>(logFrom));
            std::string added((std::istreambuf_iterator<char>(in)), {});
            if (added.find(" TIMER_AUTORUN ") != std::string::npos) return true;
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace devicectl

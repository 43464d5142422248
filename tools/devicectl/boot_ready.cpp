// What `devicectl boot` tells and waits for around the start: the programs' debug output kept out
// of the terminal (it goes to their logs), the reason a window server did not come up, whether the
// device was booted already, and the moment the home screen takes input.
#include "tools/devicectl/boot_ready.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "platform/core/devroot.h"
#include "platform/core/kernel.h"
#include "platform/core/utf.h"
#include "platform/windowing/control.h"
#include "platform/windowing/winuser.h"

namespace devicectl {

namespace {
std::string LauncherLogPath() { return wce::SystemDir() + "/log/Launcher.log"; }

// What the launcher logged from a point on.
std::string LauncherLogFrom(std::uint64_t logFrom) {
    std::ifstream in(LauncherLogPath(), std::ios::binary);
    if (!in) return {};
    in.seekg(static_cast<std::streamoff>(logFrom));
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The rest of the last line that starts with `mark` in the text (empty when there is none).
std::string LastLineAfter(const std::string& text, const std::string& mark) {
    const std::size_t at = text.rfind(mark);
    if (at == std::string::npos) return {};
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    return text.substr(at + mark.size(), end - at - mark.size());
}

// The device path of a running program of the device, empty when unknown.
std::string ProgramOf(DWORD pid) {
    for (const auto& p : wce::kernel::ListProcesses())
        if (static_cast<DWORD>(p.pid) == pid) return wce::ToUtf8(p.exePath);
    return {};
}

// "ended (code N)" when the launcher the boot started ended by itself (not killed: the host then
// starts it again), empty while it runs or when it was killed.
std::string LauncherEndedByItself(DWORD pid, std::uint64_t start) {
    wce::kernel::ProcessEntry e;
    if (!pid || !wce::kernel::FindProcess(static_cast<int>(pid), start, &e) || !e.exited || e.killed) return {};
    return "the launcher ended (code " + std::to_string(e.exitCode) + ")";
}

// The window in front when it is shown and its program answers (within answerMs), and is not the
// home screen (the launcher's frame); nullptr otherwise.
HWND OtherWindowTakingInput(UINT answerMs) {
    HWND front = GetForegroundWindow();
    if (!front || !IsWindowVisible(front) || front == FindWindowW(nullptr, u"Launcher")) return nullptr;
    DWORD_PTR result = 0;
    if (!SendMessageTimeout(front, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, answerMs, &result)) return nullptr;
    return front;
}

// "TITLE" of PROGRAM (pid N).
std::string Describe(HWND w) {
    WCHAR title[256] = {};
    GetWindowTextW(w, title, 256);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    const std::string program = ProgramOf(pid);
    return "\"" + wce::ToUtf8(title) + "\" of " + (program.empty() ? std::string("a program") : program) + " (pid " +
           std::to_string(pid) + ")";
}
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
    // Read with plain calls: a log that is not a readable file gives nothing, never an exception.
    std::string all;
    if (int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) all.append(buf, static_cast<std::size_t>(n));
        ::close(fd);
    }
    while (!all.empty() && all.back() == '\n') all.pop_back();
    if (all.empty()) return all;  // no log, or nothing in it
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
// so input sent after it appears in the log is taken. Until then the boot is also over when another
// window than the home screen is in front and takes input: the launcher may wait for an answer to
// its start-up notice (its auto-run follows the answer), or have handed the unit to a program from
// the card and ended.
bool WaitDeviceBooted(std::uint64_t logFrom, DWORD launcherPid, int timeoutMs, std::string* said) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::uint64_t launcherStart = launcherPid ? wce::kernel::ProcessStartTime(static_cast<int>(launcherPid)) : 0;
    for (;;) {
        const std::string log = LauncherLogFrom(logFrom);
        if (log.find(" TIMER_AUTORUN ") != std::string::npos) {
            *said = "the home screen takes input";
            return true;
        }
        const std::string ended = LauncherEndedByItself(launcherPid, launcherStart);
        if (wce::wm::ServerRunning()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (HWND front = OtherWindowTakingInput(static_cast<UINT>(std::max<long long>(left.count(), 200)))) {
                *said = Describe(front) + " is in front and takes input";
                WCHAR title[32] = {};
                GetWindowTextW(front, title, 32);
                const std::string notice = LastLineAfter(log, "[LAUNCHER] start-up notice ");
                if (std::u16string(title) == u"Launcher_Popup" && !notice.empty()) {
                    const std::size_t colon = notice.find(": ");
                    *said += ": the launcher's start-up notice \"" +
                             (colon == std::string::npos ? notice : notice.substr(colon + 2)) +
                             "\" waits for an answer; the home screen takes input after it";
                }
                if (!ended.empty()) *said += "; " + ended;
                return true;
            }
        }
        if (std::chrono::steady_clock::now() >= end) {
            *said = ended.empty() ? "the home screen did not come" : ended + " and no window in front takes input";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace devicectl

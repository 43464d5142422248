// Helpers of the updater's whole-device tests: devicectl, windows, logs and the card and flash folders.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/kernel.h"
#include "platform/devices/device_block.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "platform/windowing/winuser.h"

namespace update_e2e {

namespace fs = std::filesystem;


inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct Out {
    int rc = -1;
    std::string text;
};

inline Out Shell(const std::string& cmd) {
    static int n = 0;
    const std::string file = wce::SystemDir() + "/e2e-out-" + std::to_string(n++);
    const int st = std::system((cmd + " >" + Quote(file) + " 2>&1 </dev/null").c_str());
    Out o;
    o.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream f(file, std::ios::binary);
    o.text.assign(std::istreambuf_iterator<char>(f), {});
    std::error_code ec;
    fs::remove(file, ec);
    return o;
}

inline Out Dc(const std::vector<std::string>& args) {
    std::string cmd = Quote(HU_DEVICECTL);
    for (const auto& a : args) cmd += " " + Quote(a);
    return Shell(cmd);
}

// A devicectl run left going (the micro-controller's boot loader), its output in a file; ended
// (SIGTERM) when it still runs at the end of its scope.
class DcBackground {
public:
    DcBackground(const std::vector<std::string>& args, const std::string& outFile) {
        std::vector<std::string> words{HU_DEVICECTL};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        if (posix_spawn(&pid_, HU_DEVICECTL, &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~DcBackground() {
        if (Running()) ::kill(pid_, SIGTERM);
        if (pid_ > 0 && !reaped_) {
            int st = 0;
            ::waitpid(pid_, &st, 0);
        }
    }
    DcBackground(const DcBackground&) = delete;
    DcBackground& operator=(const DcBackground&) = delete;
    bool Started() const { return pid_ > 0; }
    // Whether it still runs; once it ended, its exit code (-1 when a signal ended it).
    bool Running() {
        if (pid_ <= 0 || reaped_) return false;
        int st = 0;
        if (::waitpid(pid_, &st, WNOHANG) != pid_) return true;
        reaped_ = true;
        rc_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return false;
    }
    int ExitCode() const { return rc_; }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int rc_ = -1;
};

// Waits for what the device shows or writes, looking every 20 ms (each look asks the window server
// or reads a file; none starts a process).
inline bool Until(const std::function<bool()>& pred, int ms = 120000) { return wmtest::PollUntil(pred, ms); }

// Every window of the device: a fresh look at each call, also across restarts of the window server
// (the unit's restart, a stop and boot), which this process's own connection does not outlive.
inline std::vector<wce::wm::WindowRecord> Windows() {
    std::vector<wce::wm::WindowRecord> all;
    wmtest::DeviceWindows(&all);
    return all;
}

// Whether a window with that title is shown at that depth (0 top-level, 1 its children).
inline bool Visible(const std::u16string& title, int depth = 0) {
    for (const auto& w : Windows())
        if (w.depth == depth && w.title == title && (w.style & WS_VISIBLE)) return true;
    return false;
}

// Whether a window with that rectangle ("left,top,right,bottom" as `devicectl windows` prints it)
// is shown.
inline bool VisibleAt(const std::string& rect) {
    for (const auto& w : Windows())
        if ((w.style & WS_VISIBLE) && rect == std::to_string(w.rect.left) + "," + std::to_string(w.rect.top) + "," +
                                                  std::to_string(w.rect.right) + "," + std::to_string(w.rect.bottom))
            return true;
    return false;
}

// The update program's start window once its start button is there to take a tap: the window is
// shown as it is made, its buttons only then, and the program's frame (until then hidden, so that
// a tap goes to the window below it) only after both.
inline bool StartWindowTakesTaps() {
    return Visible(u"UpdateStartWnd", 1) && VisibleAt("400,389,742,453") && Visible(u"VxUpdate");
}

inline std::string Log(const std::string& program) { return wmtest::ProgramLog(program); }

// A whole file in one read (the power-loss test hashes every file of the flash volume).
inline std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::string s(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(s.data(), static_cast<std::streamsize>(s.size()));
    s.resize(static_cast<std::size_t>(in.gcount()));
    return s;
}

// How often the unit has restarted since it was booted, as `devicectl state` gives it: read from the
// device's driver block (it outlives boots and restarts) under the kernel lock.
inline unsigned Restarts() {
    wce::kernel::Lock lock;
    return wce::dev::Block()->restarts;
}

inline fs::path Card() { return fs::path(wce::SystemDir()) / "cards" / "sdmmc"; }
inline fs::path Flash() { return fs::path(wce::DeviceRoot()) / "ResidentFlash"; }

}  // namespace update_e2e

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

inline bool Until(const std::function<bool()>& pred, int ms = 120000) { return wmtest::PumpUntil(pred, ms); }

// Whether a window with that title is shown at that depth (0 top-level, 1 its children), as
// `devicectl windows` lists them: a fresh look at each call, also across restarts of the window
// server (the unit's restart, a stop and boot), which this process's own connection does not outlive.
inline bool Visible(const std::u16string& title, int depth = 0) {
    const std::string want = "\"" + std::string(title.begin(), title.end()) + "\"";
    const std::string s = Dc({"windows"}).text;
    std::size_t at = 0;
    while (at < s.size()) {
        std::size_t eol = s.find('\n', at);
        if (eol == std::string::npos) eol = s.size();
        const std::string line = s.substr(at, eol - at);
        at = eol + 1;
        const std::size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos || static_cast<int>(indent / 2) != depth) continue;
        const std::size_t t = line.find(want);
        if (t != std::string::npos && line.find(" visible", t) != std::string::npos) return true;
    }
    return false;
}

// Whether a window with that rectangle ("left,top,right,bottom" as `devicectl windows` prints it)
// is shown.
inline bool VisibleAt(const std::string& rect) {
    const std::string s = Dc({"windows"}).text;
    return std::regex_search(s, std::regex(" " + rect + " +visible"));
}

inline std::string Log(const std::string& program) { return Dc({"log", program}).text; }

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

// How often the unit has restarted since it was booted.
inline unsigned Restarts() {
    std::smatch m;
    const std::string s = Dc({"state"}).text;
    return std::regex_search(s, m, std::regex(R"(restarts: (\d+))")) ? static_cast<unsigned>(std::stoul(m[1])) : 0;
}

inline fs::path Card() { return fs::path(wce::SystemDir()) / "cards" / "sdmmc"; }
inline fs::path Flash() { return fs::path(wce::DeviceRoot()) / "ResidentFlash"; }

}  // namespace update_e2e

// Helpers of the updater's whole-device tests: devicectl, windows, logs and the card and flash folders.
#pragma once

#include <sys/wait.h>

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

inline bool Until(const std::function<bool()>& pred, int ms = 120000) { return wmtest::PumpUntil(pred, ms); }

inline bool Visible(const std::u16string& title, int depth = 0) {
    std::vector<wce::wm::WindowRecord> all;
    wce::wm::ListWindows(&all);
    for (const auto& w : all)
        if (w.depth == depth && w.title == title && (w.style & WS_VISIBLE)) return true;
    return false;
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

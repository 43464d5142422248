// Pieces the launcher's whole-device tests share: devicectl, the launcher and its skin installed in
// the test's device root, stand-in programs and the launcher's log.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launcher/LaunFunction.h"
#include "platform/core/devroot.h"
#include "platform/core/kernel.h"
#include "platform/core/utf.h"
#include "platform/registry/registry.h"
#include "platform/windowing/control.h"
#include "tests/support/device_programs.h"

namespace e2e {

namespace fs = std::filesystem;

struct Result {
    int rc = -1;
    std::string out;  // stdout and stderr together
};

inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs devicectl on this test's device root.
inline Result Devicectl(const std::vector<std::string>& args) {
    // The output goes through a file: programs devicectl starts (the window server) keep it open.
    const std::string outFile = wce::SystemDir() + "/devicectl.out";
    std::string cmd = "DEVICE_ROOT=" + Quote(wce::DeviceRoot()) + " " + Quote(HU_DEVICECTL);
    for (const auto& a : args) cmd += " " + Quote(a);
    cmd += " >" + Quote(outFile) + " 2>&1 </dev/null";
    Result r;
    int st = std::system(cmd.c_str());
    r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream f(outFile);
    std::stringstream ss;
    ss << f.rdbuf();
    r.out = ss.str();
    return r;
}

// The host path of a device path in this test's root (its folder is made).
inline std::string HostPath(const std::u16string& devicePath) {
    std::string rel = wce::ToUtf8(devicePath);
    for (char& c : rel)
        if (c == '\\') c = '/';
    while (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
    fs::path host = fs::path(wce::DeviceRoot()) / rel;
    fs::create_directories(host.parent_path());
    return host.string();
}

// Replaced whole (a running copy keeps its old file).
inline void CopyFile(const std::string& from, const std::u16string& to) {
    const std::string host = HostPath(to);
    fs::copy_file(from, host + ".new", fs::copy_options::overwrite_existing);
    fs::permissions(host + ".new", fs::perms::owner_all, fs::perm_options::add);
    fs::rename(host + ".new", host);
}

// The launcher, its skin (from the build's image of the device) and the shared images.
inline void InstallLauncher() {
    CopyFile(HU_LAUNCHER_EXE, u"\\ResidentFlash\\Launcher\\Launcher.exe");
    const fs::path build = HU_BUILD_DEVICE_ROOT;
    for (const char* sub : {"ResidentFlash/Launcher/MainRes", "ResidentFlash/Launcher/Res", "ResidentFlash/Launcher/SND",
                            "ResidentFlash/Common"}) {
        if (!fs::exists(build / sub)) continue;
        for (const auto& e : fs::recursive_directory_iterator(build / sub)) {
            if (!e.is_regular_file()) continue;
            const std::string rel = fs::relative(e.path(), build).string();
            CopyFile(e.path().string(), u"\\" + wce::FromUtf8(rel));
        }
    }
    for (const char* file : {"ResidentFlash/Spinres.dll", "ResidentFlash/YGO550.TTF"})
        if (fs::exists(build / file)) CopyFile((build / file).string(), u"\\" + wce::FromUtf8(file));
}

// The stand-in program at a device path; its window takes the file's name.
inline void InstallProgram(const std::u16string& devicePath) { CopyFile(HU_TESTPROG, devicePath); }

inline std::string BuildSkinFile(const std::string& relative) {
    return (fs::path(HU_BUILD_DEVICE_ROOT) / relative).string();
}

// What a stand-in program noted about its start (empty when it has not started).
struct ProgramNote {
    bool started = false;
    std::u16string cmdLine;
    DWORD pid = 0;
    DWORD starts = 0;
};
inline ProgramNote NoteOf(const std::u16string& name) {
    ProgramNote n;
    HKEY key = nullptr;
    std::u16string path = u"Software\\LauncherTest\\" + name;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, 0, &key) != ERROR_SUCCESS) return n;
    WCHAR line[512] = {};
    DWORD type = 0, size = sizeof line - 2;
    if (RegQueryValueExW(key, u"CmdLine", nullptr, &type, reinterpret_cast<BYTE*>(line), &size) == ERROR_SUCCESS) {
        n.started = true;
        n.cmdLine = line;
    }
    size = 4;
    RegQueryValueExW(key, u"Pid", nullptr, &type, reinterpret_cast<BYTE*>(&n.pid), &size);
    size = 4;
    RegQueryValueExW(key, u"Starts", nullptr, &type, reinterpret_cast<BYTE*>(&n.starts), &size);
    RegCloseKey(key);
    return n;
}

// The launcher's debug output so far.
inline std::string LauncherLog() {
    std::ifstream f(wce::SystemDir() + "/log/Launcher.log");
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Waits until pred() holds. The limit only ends a wait for what never comes, and no load may reach
// it: a limit shorter than a minute is taken as a minute.
inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 60000));
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline bool WaitLog(const std::string& text, int timeoutMs = 5000) {
    return WaitFor([&] { return LauncherLog().find(text) != std::string::npos; }, timeoutMs);
}

inline int CountInLog(const std::string& text) {
    std::string log = LauncherLog();
    int n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

// A host file's bytes (empty when it cannot be read).
inline std::string ReadHost(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Whether a program of the device runs, known by the file name of its device path ("TRIP.exe").
inline bool Running(const std::u16string& fileName) { return hu::test::RunningCopies(fileName) > 0; }

// Ends every program of the device root but this test process, then the window server: what
// `devicectl stop` does (the device's own tool is the one that may stop the server; a test process
// running beside the device is left alone). Anything left is ended here.
inline void StopDevice() {
    const int self = static_cast<int>(::getpid());
    Devicectl({"stop"});
    for (auto& p : wce::kernel::ListProcesses()) {
        if (p.pid == self || !wce::kernel::ProcessAlive(p.pid, p.startTime)) continue;
        ::kill(p.pid, SIGKILL);
        wce::kernel::MarkExited(p.pid, p.startTime, 1);
    }
}

}  // namespace e2e

// devicectl log PROGRAM [--follow]: prints a program's debug log (<root>/.system/log/<PROGRAM>.log,
// the name matched without regard to case, ".exe" optional); --follow keeps printing what is added.
#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"
#include "tools/devicectl/command.h"

namespace {

// The log file of a program; empty when it has none (yet).
std::string FindLog(const std::string& program) {
    std::string want = program;
    if (want.size() > 4 && wce::NameEqualsNoCase(want.substr(want.size() - 4), ".exe")) want.resize(want.size() - 4);
    want += ".log";
    std::string dir = wce::SystemDir() + "/log";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return {};
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (wce::NameEqualsNoCase(e->d_name, want)) {
            found = dir + "/" + e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// Prints the file from offset on; returns the new offset (0 again when the file was cut shorter).
std::streamoff Print(const std::string& path, std::streamoff from) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return from;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < from) from = 0;
    in.seekg(from);
    char buf[8192];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) std::fwrite(buf, 1, static_cast<std::size_t>(in.gcount()), stdout);
    std::fflush(stdout);
    return size;
}

}  // namespace

DEVICECTL_COMMAND(log, "log", "log PROGRAM [--follow]    print a program's debug log") {
    bool follow = false;
    std::string program;
    for (const auto& a : args) {
        if (a == "--follow") follow = true;
        else if (program.empty() && a.find('/') == std::string::npos && a.find("..") == std::string::npos) program = a;
        else program = "/";
    }
    if (program.empty() || program == "/") {
        std::fprintf(stderr, "usage: devicectl log PROGRAM [--follow]\n");
        return 2;
    }
    std::string path = FindLog(program);
    if (path.empty() && !follow) {
        std::fprintf(stderr, "devicectl: %s has written no log in this device root\n", program.c_str());
        return 1;
    }
    std::streamoff at = 0;
    if (!path.empty()) at = Print(path, 0);
    while (follow) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (path.empty()) path = FindLog(program);
        if (!path.empty()) at = Print(path, at);
    }
    return 0;
}

// Running this test binary as one of the device's installed programs: copied to the program's path
// under the test's device root and started from there, so that the system knows the child by that
// program (a receiver's sender checks see it), while the child runs one of the binary's HU_CHILD
// entry points.
#pragma once

#include <filesystem>
#include <string>

#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/pathmap.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"

namespace hu {

// Copies this binary to `devicePath` (its folders made as needed; a copy left by an earlier run is
// replaced whole) and starts it there with the child's command line ("--child NAME ARGS"). The
// process information, or all null when it could not be copied or started.
inline PROCESS_INFORMATION StartAsProgram(const std::u16string& devicePath, const std::string& childLine) {
    PROCESS_INFORMATION pi{};
    std::string host;
    for (std::size_t at = devicePath.find(u'\\', 1); at != std::u16string::npos; at = devicePath.find(u'\\', at + 1))
        CreateDirectoryW(devicePath.substr(0, at).c_str(), nullptr);
    if (wce::MapPath(devicePath, wce::PathMust::ParentExist, &host) != 0) return pi;
    std::error_code ec;
    std::filesystem::copy_file("/proc/self/exe", host + ".new", std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) std::filesystem::rename(host + ".new", host, ec);
    if (ec) return pi;
    std::u16string line = wce::FromUtf8(childLine);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (!CreateProcessW(devicePath.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        pi = {};
    return pi;
}

// Waits for a process started so and closes its handles; its exit code, or -1 when it did not end
// within the wait.
inline int WaitProgram(PROCESS_INFORMATION& pi, DWORD ms = 600000) {
    if (!pi.hProcess) return -1;
    int code = -1;
    if (WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0) {
        DWORD c = 0;
        if (GetExitCodeProcess(pi.hProcess, &c)) code = static_cast<int>(c);
    } else {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 10000);
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    pi = {};
    return code;
}

}  // namespace hu

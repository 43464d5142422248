// A test binary that leaves processes behind and then ends as HU_GUARD_VICTIM says: normally, by
// abort, or killed; with "device" it boots a device on its root first. It writes the pid of what it
// left and its device root to the file HU_GUARD_OUT, for process_guard_test to check.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/core/devroot.h"

namespace {

std::string Output(const std::string& cmd) {
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

TEST(GuardVictim, LeavesProcessesAndEnds) {
    const char* mode = std::getenv("HU_GUARD_VICTIM");
    const char* outPath = std::getenv("HU_GUARD_OUT");
    ASSERT_TRUE(mode && outPath) << "started by process_guard_test only";
    const std::string m = mode;
    const std::string root = wce::DeviceRoot();
    if (m.rfind("device", 0) == 0) {
        const std::string dc = std::string("'") + HU_DEVICECTL + "'";
        ASSERT_EQ(std::system((dc + " init >/dev/null 2>&1").c_str()), 0);
        ASSERT_EQ(std::system((dc + " boot --display headless >/dev/null 2>&1 </dev/null").c_str()), 0);
    }
    // A process of its own session, no child of this one: only its environment ties it to the test.
    const std::string pid = Output("setsid sleep 600 >/dev/null 2>&1 </dev/null & echo $!");
    std::ofstream(outPath) << pid.substr(0, pid.find('\n')) << " " << root << "\n";
    if (m.find("abort") != std::string::npos) std::abort();
    if (m.find("kill") != std::string::npos) ::raise(SIGKILL);
}

}  // namespace

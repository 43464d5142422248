// The device host and its watchdog sleep until something happens: removing the device root ends
// both (nothing else would tell them, and they look at nothing on a clock), even a watchdog that
// comes up only after the removal. A host started by a boot
// that made the platform's events takes them as the programs started meanwhile left them.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/handles.h"
#include "platform/core/sync.h"
#include "platform/devices/device_host.h"
#include "platform/devices/platform_events.h"
#include "tools/devicectl/tests/devicectl_run.h"

extern char** environ;

namespace fs = std::filesystem;
using dctest::Devicectl;

namespace {

// Processes whose environment names the root and whose command line has the word, as pids.
std::vector<int> RootProcesses(const std::string& root, const std::string& word) {
    std::vector<int> found;
    const std::string mark = "DEVICE_ROOT=" + root;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream env(e.path() / "environ", std::ios::binary);
        std::string var;
        bool ours = false;
        while (!ours && std::getline(env, var, '\0')) ours = var == mark;
        if (!ours) continue;
        std::ifstream cmd(e.path() / "cmdline", std::ios::binary);
        bool has = false;
        while (!has && std::getline(cmd, var, '\0')) has = var == word;
        if (has) found.push_back(std::stoi(name));
    }
    return found;
}

// True while the process exists and is not a zombie.
bool Running(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const std::size_t paren = line.rfind(')');
    return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z';
}

bool Eventually(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);  // a hang guard only
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// `program` with these words in the root, its own process; 0 when it could not start.
pid_t SpawnProgramIn(const std::string& root, const char* program, std::vector<const char*> words) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("DEVICE_ROOT=", 0) != 0) env.push_back(*e);
    env.push_back("DEVICE_ROOT=" + root);
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    words.insert(words.begin(), program);
    words.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program, nullptr, nullptr, const_cast<char**>(words.data()), envp.data()) != 0) return 0;
    return pid;
}

// devicectl with these words in the root.
pid_t SpawnIn(const std::string& root, std::vector<const char*> words) { return SpawnProgramIn(root, HU_DEVICECTL, std::move(words)); }

// A new, empty device root of its own (its canonical path; empty when it could not be made).
std::string NewRoot(const char* stem) {
    std::string root = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    if (!::mkdtemp(root.data())) return {};
    return fs::canonical(root).string();
}

// The word after `flag` on the process's command line; empty without it.
std::string ArgAfter(int pid, const std::string& flag) {
    std::ifstream cmd("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string word;
    while (std::getline(cmd, word, '\0'))
        if (word == flag && std::getline(cmd, word, '\0')) return word;
    return {};
}

// A child of this test that should end by itself, with code 0; one that does not is killed.
void ExpectEndsWithCodeZero(pid_t pid) {
    int status = 0;
    bool ended = false;
    EXPECT_TRUE(Eventually([&] {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        return ended;
    })) << pid;
    if (ended) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    } else {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
}

}  // namespace

TEST(DeviceHost, EndsWithItsWatchdogWhenTheRootIsRemoved) {
    struct Case {
        const char* what;
        bool madeAgain;  // the root's folders made again right after the removal
    };
    const Case cases[] = {
        {"removed", false},
        // A program that starts, or writes its first log line, in a removed root makes its folders
        // again: an empty root at the same path is not the device that was removed.
        {"removed and made again at once", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string root = NewRoot("hu-host-root");
        ASSERT_FALSE(root.empty());
        // The host alone, in a root of its own; it starts its watchdog.
        const pid_t host = SpawnIn(root, {"host", "--display", "headless"});
        ASSERT_GT(host, 0);
        std::vector<int> watchdog;
        const bool up = Eventually([&] {
            watchdog = RootProcesses(root, "watchdog");
            return watchdog.size() == 1 && Devicectl("state", root).out.find("device host: running") != std::string::npos;
        });
        EXPECT_TRUE(up) << Devicectl("state", root).out;

        std::error_code ec;
        fs::remove_all(root, ec);
        if (c.madeAgain) fs::create_directories(fs::path(root) / ".system" / "log", ec);
        int status = 0;
        bool hostEnded = false;
        EXPECT_TRUE(Eventually([&] {
            hostEnded = ::waitpid(host, &status, WNOHANG) == host;
            return hostEnded;
        }));
        if (hostEnded) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        for (int pid : watchdog) EXPECT_TRUE(Eventually([&] { return !Running(pid); })) << pid;
        // Nothing started meanwhile in its place (a watchdog or a host of the removed device).
        EXPECT_TRUE(RootProcesses(root, "watchdog").empty());
        EXPECT_TRUE(RootProcesses(root, "host").empty());

        // Whatever is left is ended, and the root's shared state let go.
        if (!hostEnded) {
            ::kill(host, SIGKILL);
            ::waitpid(host, &status, 0);
        }
        for (int pid : RootProcesses(root, "watchdog")) ::kill(pid, SIGKILL);
        Devicectl("stop", root);
        fs::remove_all(root, ec);
    }
}

// The window server of a device whose root is removed (without a stop) ends too, also when a folder
// is made again at once at the same path: it served a device that is no more.
TEST(WindowServer, EndsWhenItsRootIsRemoved) {
    const std::string server = (fs::path(HU_DEVICECTL).parent_path() / "winserver").string();
    for (bool madeAgain : {false, true}) {
        SCOPED_TRACE(madeAgain ? "removed and made again at once" : "removed");
        const std::string root = NewRoot("hu-server-root");
        ASSERT_FALSE(root.empty());
        const pid_t pid = SpawnProgramIn(root, server.c_str(), {"--display", "headless"});
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(Eventually([&] { return Devicectl("windows", root).code == 0 || !Running(pid); })) << "the server never answered";

        std::error_code ec;
        fs::remove_all(root, ec);
        if (madeAgain) fs::create_directories(fs::path(root) / ".system" / "log", ec);
        ExpectEndsWithCodeZero(pid);
        fs::remove_all(root, ec);
    }
}

// A watchdog the host started just before its root was removed may come up only after the removal
// (a process start takes long on a busy machine): it ends at once, and does not make the root again
// nor take a root made again at the same path for its own.
TEST(DeviceHost, AWatchdogStartedForARootThatWentEndsAtOnce) {
    struct Case {
        const char* what;
        bool madeAgain;
    };
    const Case cases[] = {{"removed", false}, {"removed and made again", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string root = NewRoot("hu-watchdog-root");
        ASSERT_FALSE(root.empty());
        // The root's identity as its host gives it to the watchdog it starts.
        const pid_t host = SpawnIn(root, {"host", "--display", "headless"});
        ASSERT_GT(host, 0);
        std::string id;
        EXPECT_TRUE(Eventually([&] {
            const std::vector<int> found = RootProcesses(root, "watchdog");
            if (found.size() == 1) id = ArgAfter(found[0], "--root-id");
            return !id.empty();
        }));
        Devicectl("stop", root);
        ::kill(host, SIGTERM);  // (ended by the stop already, as a rule)
        int status = 0;
        ::waitpid(host, &status, 0);
        ASSERT_FALSE(id.empty());
        std::error_code ec;
        fs::remove_all(root, ec);
        if (c.madeAgain) fs::create_directories(fs::path(root) / ".system", ec);

        const pid_t watchdog = SpawnIn(root, {"watchdog", "--root-id", id.c_str()});
        ASSERT_GT(watchdog, 0);
        ExpectEndsWithCodeZero(watchdog);
        EXPECT_EQ(fs::exists(root), c.madeAgain);
        EXPECT_FALSE(fs::exists(fs::path(root) / ".system" / "devices.state")) << "the watchdog took the root";
        Devicectl("stop", root);
        fs::remove_all(root, ec);
    }
}

// A watchdog the host started just before a stop, entered only after the stop looked for one, ends
// at once: nothing else would end it while the root stays.
TEST(DeviceHost, AWatchdogStartedDuringAStopEndsAtOnce) {
    const std::string root = NewRoot("hu-watchdog-stop");
    ASSERT_FALSE(root.empty());
    ASSERT_EQ(Devicectl("stop", root).code, 0);  // the unit marked as stopping, as a stop begins
    const pid_t watchdog = SpawnIn(root, {"watchdog"});
    ASSERT_GT(watchdog, 0);
    ExpectEndsWithCodeZero(watchdog);
    std::error_code ec;
    fs::remove_all(root, ec);
}

TEST(DeviceHost, TakesTheEventsTheBootMadeAsProgramsLeftThem) {
    struct Case {
        const char* what;
        bool eventsMade;       // `host --events-made`, as the boot starts it
        bool remoconEnabled;   // the event's state once the host is up
    };
    const Case cases[] = {
        {"made by the boot: a program's change meanwhile is kept", true, false},
        {"made by the host itself: the power-on state", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<HANDLE> events = wce::dev::CreatePlatformEvents();  // the power-on state
        HANDLE remocon = OpenEventW(EVENT_ALL_ACCESS, FALSE, wce::dev::kEventRemoconEnable);
        ASSERT_NE(remocon, nullptr);
        ASSERT_EQ(WaitForSingleObject(remocon, 0), WAIT_OBJECT_0);
        ResetEvent(remocon);  // as the update does while it locks the system
        std::vector<const char*> argv = {HU_DEVICECTL, "host", "--display", "headless"};
        if (c.eventsMade) argv.push_back("--events-made");
        argv.push_back(nullptr);
        pid_t host = 0;
        ASSERT_EQ(::posix_spawn(&host, HU_DEVICECTL, nullptr, nullptr, const_cast<char**>(argv.data()), environ), 0);
        EXPECT_TRUE(Eventually([&] { return wce::dev::DeviceHostRunning() || !Running(host); }));
        EXPECT_TRUE(wce::dev::DeviceHostRunning());
        EXPECT_EQ(WaitForSingleObject(remocon, 0) == WAIT_OBJECT_0, c.remoconEnabled);
        Devicectl("stop");
        ::waitpid(host, nullptr, 0);
        CloseHandle(remocon);
        for (HANDLE h : events) CloseHandle(h);
    }
}

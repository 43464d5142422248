// The test binary's process guard: finds and ends what a test left running, also after a crash.
#include "tests/support/process_guard.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "platform/core/kernel.h"

extern char** environ;

namespace wce {
void ShutdownDeviceRootForTests();
}

namespace hu::test {
namespace {

std::string g_token;                // this session's token
std::vector<std::string> g_folders;  // the test's device root first, then its temporary folder
int g_guardPid = 0;

bool HasToken(const std::string& list, const std::string& token) {
    std::size_t from = 0;
    while (from <= list.size()) {
        std::size_t end = list.find(':', from);
        if (end == std::string::npos) end = list.size();
        if (list.compare(from, end - from, token) == 0) return true;
        from = end + 1;
    }
    return false;
}

bool Inside(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.compare(0, folder.size(), folder) != 0) return false;
    return path.size() == folder.size() || path[folder.size()] == '/';
}

std::string ReadSmall(const std::string& path, std::size_t cap) {
    std::ifstream f(path, std::ios::binary);
    std::string s;
    char buf[4096];
    while (s.size() < cap && f.read(buf, sizeof buf).gcount() > 0) s.append(buf, static_cast<std::size_t>(f.gcount()));
    return s;
}

std::chrono::steady_clock::time_point After(int seconds) {
    return std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
}

// `devicectl stop` for root; it closes the device's programs and frees its shared memory.
void StopDevice(const std::string& root) {
#ifdef HU_TEST_DEVICECTL
    const char* devicectl = HU_TEST_DEVICECTL;
    struct stat st;
    if (::stat(devicectl, &st) != 0 || ::stat(root.c_str(), &st) != 0) return;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DEVICE_ROOT=", 12) != 0) env.emplace_back(*e);
    env.push_back("DEVICE_ROOT=" + root);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* argv[] = {devicectl, "stop", nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, devicectl, &fa, nullptr, const_cast<char**>(argv), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return;
    // A hang guard only: the stop ends in seconds, and whatever it leaves is killed below.
    const auto limit = After(120);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
#else
    (void)root;
#endif
}

[[noreturn]] void RunGuard(int pipeFd, std::vector<std::string> folders) {
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    g_folders = std::move(folders);
    g_guardPid = static_cast<int>(::getpid());
    // The test binary holds the other end: it reads as ended once the binary has ended.
    char c;
    for (;;) {
        const ssize_t n = ::read(pipeFd, &c, 1);
        if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
    EndLeftovers("still running when the test binary ended");
    // The binary's own clean-up did not run (it crashed or was killed): do it here.
    std::error_code ec;
    if (!g_folders.empty() && std::filesystem::exists(g_folders[0], ec)) {
        wce::ShutdownDeviceRootForTests();
        for (const auto& f : g_folders) std::filesystem::remove_all(f, ec);
    }
    std::fflush(stderr);
    ::_exit(0);
}

}  // namespace

void StartProcessGuard(const std::vector<std::string>& folders) {
    std::random_device rd;
    char token[40];
    std::snprintf(token, sizeof token, "%d-%08x%08x", static_cast<int>(::getpid()), rd(), rd());
    g_token = token;
    const char* outer = std::getenv(kSessionVariable);
    const std::string list = outer && *outer ? std::string(outer) + ":" + g_token : g_token;
    ::setenv(kSessionVariable, list.c_str(), 1);
    g_folders = folders;

    int alive[2], told[2];
    if (::pipe2(alive, O_CLOEXEC) != 0) return;
    if (::pipe2(told, O_CLOEXEC) != 0) {
        ::close(alive[0]);
        ::close(alive[1]);
        return;
    }
    // Forked twice, so that the guard is nobody's child here and outlives this process; it waits in
    // a process group of its own, which an interrupt or a kill of the test's group leaves running.
    const pid_t first = ::fork();
    if (first == 0) {
        const pid_t guard = ::fork();
        if (guard == 0) {
            ::setpgid(0, 0);
            ::close(alive[1]);
            ::close(told[0]);
            ::close(told[1]);
            RunGuard(alive[0], folders);
        }
        const int pid = static_cast<int>(guard);
        (void)!::write(told[1], &pid, sizeof pid);
        ::_exit(0);
    }
    ::close(alive[0]);
    ::close(told[1]);
    if (first > 0) {
        int pid = 0;
        if (::read(told[0], &pid, sizeof pid) == static_cast<ssize_t>(sizeof pid)) g_guardPid = pid;
        int status = 0;
        ::waitpid(first, &status, 0);
    }
    ::close(told[0]);
    // alive[1] stays open for the life of this process (and closes on exec in what it starts).
}

std::vector<Leftover> FindLeftovers() {
    std::vector<Leftover> out;
    if (g_token.empty()) return out;
    const int self = static_cast<int>(::getpid());
    DIR* proc = ::opendir("/proc");
    if (!proc) return out;
    while (dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end || pid == self || pid == g_guardPid) continue;
        const std::string dir = std::string("/proc/") + e->d_name;
        const std::string env = ReadSmall(dir + "/environ", 1 << 20);
        bool ours = false;
        std::string root;
        for (std::size_t at = 0; at < env.size();) {
            std::size_t stop = env.find('\0', at);
            if (stop == std::string::npos) stop = env.size();
            const std::string_view var(env.data() + at, stop - at);
            const std::string session = std::string(kSessionVariable) + "=";
            if (var.substr(0, session.size()) == session) {
                ours = ours || HasToken(std::string(var.substr(session.size())), g_token);
            } else if (var.substr(0, 12) == "DEVICE_ROOT=") {
                root = std::string(var.substr(12));
                for (const auto& f : g_folders) ours = ours || Inside(root, f);
            }
            at = stop + 1;
        }
        if (!ours) continue;
        std::string name = ReadSmall(dir + "/comm", 64);
        while (!name.empty() && name.back() == '\n') name.pop_back();
        out.push_back({static_cast<int>(pid), name, root});
    }
    ::closedir(proc);
    return out;
}

int EndLeftovers(const char* why) {
    std::vector<Leftover> left = FindLeftovers();
    if (left.empty()) return 0;
    const int count = static_cast<int>(left.size());
    std::set<std::string> roots;
    for (const auto& l : left) {
        std::fprintf(stderr, "test support: %s: pid %d %s%s%s\n", why, l.pid, l.name.c_str(),
                     l.root.empty() ? "" : " on ", l.root.c_str());
        // Only the test's own roots are stopped as devices; a process on another is only killed.
        for (const auto& f : g_folders)
            if (!l.root.empty() && Inside(l.root, f)) roots.insert(l.root);
    }
    std::fflush(stderr);
    for (const auto& r : roots) StopDevice(r);
    // Whatever the stops left (or started meanwhile) is killed until none is left. A process on its
    // way out loses its environment before it is a zombie, and so no longer shows here while it
    // still runs: each one killed is also waited for until it has ended. The limit is a hang guard.
    const auto limit = After(60);
    std::vector<std::pair<int, std::uint64_t>> killed;
    while (!(left = FindLeftovers()).empty() && std::chrono::steady_clock::now() < limit) {
        for (const auto& l : left) {
            killed.emplace_back(l.pid, wce::kernel::ProcessStartTime(l.pid));
            ::kill(l.pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (const auto& [pid, start] : killed)  // (start 0: already gone when it was killed)
        while (start != 0 && wce::kernel::ProcessAlive(pid, start) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return count;
}

}  // namespace hu::test

// Window server start and memory: a headless server's start (spawn until its socket answers)
// beside spawning /bin/true in the same iteration (the vs_true counter; goal: within 3x), and resident
// sizes as counters: the idle headless server (goal: at most 6 MB) and the content daemon
// Feedwarden idle in a booted root. Runs its own device root.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "common/ipc/http_record.h"
#include "platform/core/clock.h"
#include "platform/core/devroot.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/windowing/control.h"
#include "platform/windowing/winuser.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using hu::ipc::kFeedwardenProgram;
using hu::ipc::kFeedwardenWindow;

fs::path gBin;  // the folder of this benchmark, winserver and Feedwarden.exe

pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

void Reap(pid_t pid) {
    int status;
    ::waitpid(pid, &status, 0);
}

// True once the root's window server accepts a connection.
bool ServerAnswers() {
    const std::string name = std::string(1, '\0') + "wce-win-" + wce::DeviceRootKey();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, name.data(), name.size());
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
    ::close(fd);
    return ok;
}

// Starts a headless server and waits until it answers; -1 when it does not within 5 s.
pid_t StartHeadless() {
    const pid_t pid = Spawn({(gBin / "winserver").string(), "--display", "headless"});
    if (pid < 0) return -1;
    for (const auto end = Clock::now() + std::chrono::seconds(5); Clock::now() < end;) {
        if (ServerAnswers()) return pid;
        int status;
        if (::waitpid(pid, &status, WNOHANG) == pid) return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    ::kill(pid, SIGKILL);
    Reap(pid);
    return -1;
}

void StopServer(pid_t pid) {
    ::kill(pid, SIGTERM);
    Reap(pid);
}

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Seconds to spawn /bin/true and reap it.
double SpawnTrueSeconds() {
    const auto t0 = Clock::now();
    Reap(Spawn({"/bin/true"}));
    return Seconds(t0);
}

void BM_SpawnTrue(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(SpawnTrueSeconds());
}
BENCHMARK(BM_SpawnTrue)->UseManualTime()->Unit(benchmark::kMillisecond);

// From spawning the server until its socket accepts a connection (its shutdown is not timed), then
// a spawn of /bin/true, its floor, in every iteration: vs_true is the median of the iterations' ratios.
void BM_HeadlessServerStart(benchmark::State& state) {
    std::vector<double> ratios;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const pid_t pid = StartHeadless();
        const double s = Seconds(t0);
        if (pid < 0) {
            state.SkipWithError("the window server did not come up");
            break;
        }
        state.SetIterationTime(s);
        StopServer(pid);
        ratios.push_back(s / SpawnTrueSeconds());
        bench::CountLoad(state);
    }
    if (!ratios.empty()) state.counters["vs_true"] = bench::Median(ratios);
}
BENCHMARK(BM_HeadlessServerStart)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_IdleServerResident(benchmark::State& state) {
    for (auto _ : state) {
        const pid_t pid = StartHeadless();
        if (pid < 0) {
            state.SkipWithError("the window server did not come up");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        state.counters["VmRSS_kB"] = static_cast<double>(bench::StatusKb(pid, "VmRSS"));
        StopServer(pid);
    }
}
BENCHMARK(BM_IdleServerResident)->Iterations(1)->Unit(benchmark::kMillisecond);

// Feedwarden started in a root with a running server, left idle with its windows up.
void BM_FeedwardenResident(benchmark::State& state) {
    const fs::path flash = fs::path(wce::DeviceRoot()) / "ResidentFlash";
    std::error_code ec;
    fs::create_directories(flash, ec);
    fs::copy_file(gBin / "Feedwarden.exe", flash / "Feedwarden.exe", fs::copy_options::overwrite_existing, ec);
    if (ec) {
        state.SkipWithError("no Feedwarden.exe beside the benchmark");
        return;
    }
    const pid_t server = StartHeadless();
    if (server < 0) {
        state.SkipWithError("the window server did not come up");
        return;
    }
    for (auto _ : state) {
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(kFeedwardenProgram, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) {
            state.SkipWithError("Feedwarden did not start");
            break;
        }
        for (int i = 0; i < 500 && !FindWindowW(nullptr, kFeedwardenWindow); ++i) Sleep(10);
        Sleep(500);
        state.counters["VmRSS_kB"] = static_cast<double>(bench::StatusKb(static_cast<pid_t>(pi.dwProcessId), "VmRSS"));
        if (HWND w = FindWindowW(nullptr, kFeedwardenWindow)) PostMessageW(w, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) ::kill(static_cast<pid_t>(pi.dwProcessId), SIGKILL);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    StopServer(server);
}
BENCHMARK(BM_FeedwardenResident)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const std::string root = bench::MakeDeviceRoot("hu-bench-ws-XXXXXX");
    if (root.empty()) return 1;
    gBin = bench::ExecutableDir();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}

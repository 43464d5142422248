// Start-up of the device's tool, which boot runs several times before the device answers: a verb
// that needs no device (`devicectl help`) as a whole process beside the floor of starting a plain
// host program (/bin/true) in the same run, and the libraries the tool loads (libs).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Runs argv to its end with its output discarded; false when it cannot start or fails.
bool Run(const char* path, std::vector<std::string> args, char** env = environ) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawn(&pid, path, &fa, nullptr, argv.data(), env);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    return rc == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The shared libraries a verb such as `help` maps: the executable's, the module it loads for every
// verb but `gps parse` (devicectl-tool.so, beside it) and the module's own.
int LibraryCount() {
    const std::string exe = HU_DEVICECTL;
    const std::string module = exe.substr(0, exe.find_last_of('/') + 1) + "devicectl-tool.so";
    std::string cmd = "ldd '" + exe + "' '" + module + "' 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "re");
    if (!p) return -1;
    std::set<std::string> libs{module};
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string l(line);
        if (l.find(".so") == std::string::npos || l.find("linux-vdso") != std::string::npos || l[0] != '\t') continue;
        const std::size_t a = l.find_first_not_of(" \t"), b = l.find_first_of(" \t\n", a);
        libs.insert(l.substr(a, b - a));
    }
    ::pclose(p);
    return static_cast<int>(libs.size());
}

void BM_DevicectlStart(benchmark::State& state) {
    std::vector<double> ours, floor;
    for (auto _ : state) {
        auto t0 = Clock::now();
        bool ok = Run(HU_DEVICECTL, {"devicectl", "help"});
        auto t1 = Clock::now();
        ok = Run("/bin/true", {"true"}) && ok;
        auto t2 = Clock::now();
        if (!ok) {
            state.SkipWithError("devicectl help failed");
            return;
        }
        ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        floor.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        state.SetIterationTime(ours.back() / 1e3);
    }
    state.counters["floor_ms"] = Median(floor);
    state.counters["x_floor"] = Median(ours) / std::max(Median(floor), 1e-6);
    state.counters["libs"] = LibraryCount();
}
BENCHMARK(BM_DevicectlStart)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// An idle booted device: `devicectl boot` of a root of its own (the host, its watchdog, the window
// server, the launcher and every resident program it starts), the home screen up and nothing
// touched; each process's CPU (from /proc/<pid>/stat) and wake-ups (the voluntary and involuntary
// context switches of all its threads) over HU_IDLE_SECONDS (20 by default), printed per process,
// and their sum against the goal: at most 1.5 % of one core (total_cpu_pct, goal_met).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Compared with the sum over the whole device, where 100 % is one core fully busy, so processes on
// several cores could add up to more than 100.
constexpr double kGoalCpuPct = 1.5;
// The programs the launcher starts at boot: the device is idle once all of them run.
const char* const kResidents[] = {"Orbitfetch.exe", "Netwisp.exe",   "VxTpegBackup.exe", "Chimeon.exe",
                                  "Boxwarden.exe",  "Telvisto.exe",  "OdolinePlus_Deamon.exe",
                                  "Snapgrab.exe",   "Feedwarden.exe"};

// Set in main before the benchmarks run; the device image is looked up beside this folder, at
// ../image.
fs::path gBin;
std::string gRoot;

// Runs devicectl with the arguments and returns its exit status (-1 when it could not start).
int Devicectl(const std::vector<std::string>& args, std::string* out = nullptr) {
    // Single quotes keep spaces and shell characters in an argument literal, so an argument must
    // not contain a single quote itself.
    std::string cmd = "'" + (gBin / "devicectl").string() + "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    std::string text;
    // Reads to the end of the output before pclose, so a command that prints more than the pipe
    // holds is not left blocked on its write.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    const int rc = ::pclose(p);
    if (out) *out = text;
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The processes of this device root: those whose environment names it.
std::map<int, std::string> DeviceProcesses() {
    std::map<int, std::string> found;
    // Compared with each whole NUL-terminated entry of the environment, so a root whose path
    // merely begins with this one does not match.
    const std::string mark = "DEVICE_ROOT=" + gRoot;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string pid = e.path().filename().string();
        // /proc also holds entries that are not processes; only all-digit names get as far as
        // stoi, which throws on other text.
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit)) continue;
        // When the file cannot be read (the process has ended or belongs to another user), getline
        // fails at once and the process is passed over.
        std::ifstream env(e.path() / "environ", std::ios::binary);
        std::string var;
        bool ours = false;
        while (!ours && std::getline(env, var, '\0')) ours = var == mark;
        if (!ours || std::stoi(pid) == ::getpid()) continue;
        std::ifstream cmdline(e.path() / "cmdline", std::ios::binary);
        std::string exe, arg;
        std::getline(cmdline, exe, '\0');
        std::getline(cmdline, arg, '\0');
        std::string name = fs::path(exe).filename().string();
        if (name == "devicectl" && !arg.empty()) name += " " + arg;  // the host, its watchdog
        found[std::stoi(pid)] = name;
    }
    return found;
}

struct Sample {
    long long switches = 0;  // all threads' voluntary and involuntary context switches
    double cpu = 0;          // user and system seconds
    bool ok = false;
};

// Takes one reading of the running totals; a rate needs two of them. ok stays false when the stat
// line cannot be read, as for a process that has ended.
Sample Read(int pid) {
    Sample s;
    const fs::path dir = "/proc/" + std::to_string(pid);
    std::ifstream stat(dir / "stat");
    std::string line;
    if (!std::getline(stat, line)) return s;
    // The program name stands in parentheses and may itself hold spaces or ')', so fields are
    // counted from the last ')'. In "812 (a b) S 1 ..." close + 2 lands on "S", which is field 3.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return s;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    // i is the field's number in the stat line, counted from 1: 14 is user time and 15 system
    // time, both in clock ticks. At 100 ticks a second, 30 + 20 ticks give 0.5 s.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoll(field);
        if (i == 15) stime = std::stoll(field);
    }
    s.cpu = static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    std::error_code ec;
    // With the error code, a task folder that cannot be opened gives an empty loop instead of an
    // exception.
    for (const auto& t : fs::directory_iterator(dir / "task", ec)) {
        std::ifstream status(t.path() / "status");
        // The text searched for is the common end of the voluntary and nonvoluntary lines, so both
        // are added.
        while (std::getline(status, line))
            if (line.find("ctxt_switches:") != std::string::npos) s.switches += std::stoll(line.substr(line.find(':') + 1));
    }
    s.ok = true;
    return s;
}

std::string LoadAverage() {
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

bool WaitFor(const std::function<bool()>& done, int seconds) {
    for (const auto end = Clock::now() + std::chrono::seconds(seconds); Clock::now() < end;) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // One last look after the deadline, so a condition that came true during the final sleep still
    // counts.
    return done();
}

void BM_IdleDevice(benchmark::State& state) {
    if (!fs::exists(gBin / "devicectl") || !fs::exists(gBin.parent_path() / "image/ResidentFlash/Launcher/Launcher.exe")) {
        state.SkipWithError("no devicectl or device image in the build");
        return;
    }
    const char* env = std::getenv("HU_IDLE_SECONDS");
    // atoi gives 0 for text that is no number, so an unset, malformed, zero or negative value
    // falls back to 20.
    const int seconds = env && std::atoi(env) > 0 ? std::atoi(env) : 20;
    for (auto _ : state) {
        std::string out;
        // A failed init skips the boot, and each call replaces out, so the message below carries
        // the output of the step that failed.
        if (Devicectl({"init", "--image", (gBin.parent_path() / "image").string()}, &out) != 0 ||
            Devicectl({"boot", "--display", "headless"}, &out) != 0) {
            // A boot that failed part way may have left processes running.
            Devicectl({"stop"});
            state.SkipWithError(("the device did not boot: " + out).c_str());
            break;
        }
        // Idle: every resident program runs and the launcher's start-up steps are over.
        const bool settled = WaitFor(
            [] {
                std::string ps, log;
                Devicectl({"ps"}, &ps);
                Devicectl({"log", "Launcher"}, &log);
                if (log.find(" TIMER_AUTORUN ") == std::string::npos) return false;
                for (const char* r : kResidents)
                    if (ps.find(r) == std::string::npos) return false;
                return true;
            },
            120);
        if (!settled) {
            Devicectl({"stop"});
            state.SkipWithError("the resident programs did not all start");
            break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(5));  // their own start-up work
        const std::string loadBefore = LoadAverage();
        // The set is fixed here: a process started during the measurement is not counted, and one
        // that ends during it is dropped by the ok check below.
        const std::map<int, std::string> procs = DeviceProcesses();
        std::map<int, Sample> before;
        for (const auto& [pid, name] : procs) before[pid] = Read(pid);
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        // The rates divide by the time really slept, which can be longer than asked for.
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        struct Row {
            double cpuPct, wakeups;
            int pid;
            std::string name;
        };
        std::vector<Row> rows;
        double totalCpu = 0, totalWakeups = 0;
        for (const auto& [pid, name] : procs) {
            const Sample a = before[pid], b = Read(pid);
            if (!a.ok || !b.ok) continue;
            // For example, 0.06 CPU seconds and 400 switches over 20 s give 0.3 % and 20 wake-ups
            // a second.
            Row r{(b.cpu - a.cpu) / wall * 100.0, static_cast<double>(b.switches - a.switches) / wall, pid, name};
            totalCpu += r.cpuPct;
            totalWakeups += r.wakeups;
            rows.push_back(r);
        }
        // Stopped only after the second readings, since the /proc entries go away with the
        // processes.
        Devicectl({"stop"});
        std::sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) { return x.cpuPct > y.cpuPct; });
        std::printf("idle device over %.1f s (load %s before, %s after):\n", wall, loadBefore.c_str(), LoadAverage().c_str());
        for (const Row& r : rows) std::printf("  %-28s %6.2f %% %8.1f wake-ups/s\n", r.name.c_str(), r.cpuPct, r.wakeups);
        std::printf("  %-28s %6.2f %% %8.1f wake-ups/s (goal <= %.1f %%: %s)\n", "total", totalCpu, totalWakeups, kGoalCpuPct,
                    totalCpu <= kGoalCpuPct ? "met" : "not met");
        std::fflush(stdout);
        // Reports the measured window alone as the iteration's time, without the boot and the
        // settling before it.
        state.SetIterationTime(wall);
        state.counters["total_cpu_pct"] = totalCpu;
        state.counters["total_wakeups_per_s"] = totalWakeups;
        state.counters["processes"] = static_cast<double>(rows.size());
        state.counters["goal_met"] = totalCpu <= kGoalCpuPct ? 1 : 0;
    }
}
BENCHMARK(BM_IdleDevice)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    const std::string root = bench::MakeDeviceRoot("hu-bench-idle-XXXXXX");
    if (root.empty()) return 1;
    gRoot = root;
    gBin = bench::ExecutableDir();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Ends whatever may still run in the root before its folder is deleted.
    Devicectl({"stop"});
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}

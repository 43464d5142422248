// The T-DMB player's memory across its life in the resident process: a device of its own (the
// build's image) with the sample broadcast; the player opened, its television shown, the radio tab,
// the television tab again, closed, cycle after cycle. Reports Telvisto's own memory (USS: private
// clean and dirty pages, MB) and descriptors before the first open, after the first close and after
// the last, and the growth per cycle after the first (goal: flat, and back near its idle size once
// closed). The time of a cycle is the iteration's time. HU_BENCH_MAPPINGS=1 prints Telvisto's memory by
// mapping before the first open and after the first close.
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
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/bench_support.h"

namespace fs = std::filesystem;

namespace {

using bench::UssMb;

fs::path gBin;  // this benchmark's folder: devicectl

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// devicectl's output (through a file: programs it starts keep a pipe open).
std::string Ctl(const std::string& args) {
    const std::string file = std::string(::getenv("DEVICE_ROOT")) + "/bench-ctl.out";
    std::system(((gBin / "devicectl").string() + " " + args + " > " + Quote(file) + " 2>&1 </dev/null").c_str());
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Until(const std::function<bool()>& pred, int seconds = 300) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}
std::string Log() { return Ctl("log Telvisto"); }
bool PlayerWindow() { return Ctl("windows").find("\"Telvisto\"") != std::string::npos; }

int Descriptors(int pid) {
    int n = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        ++n;
    return n;
}

// Whether the radio channel was started more than `before` times and its sound started after the
// last of those starts.
bool RadioSoundStarted(const std::string& log, int before) {
    if (Occurrences(log, "[Sample Radio") <= before) return false;
    return log.find("OnWmTDmbAudioStart>", log.rfind("[Sample Radio")) != std::string::npos;
}

// One cycle; false when a step never came.
bool Cycle() {
    const std::string before = Log();
    const int video = Occurrences(before, "OnWmTDmbVideoStart>");
    Ctl("run '\\ResidentFlash\\Telvisto\\Telvisto.exe' DMB_RUNNING");
    // The warning takes the key once it takes input (a key before that goes to the window in front).
    if (Ctl("wait TDMB_Warning --timeout 300").find("takes input") == std::string::npos) return false;
    Ctl("key enter");
    if (!Until([&] { return Occurrences(Log(), "OnWmTDmbVideoStart>") > video; })) return false;
    // The radio tab: the radio channel starts and its sound after it. (The television's own sound
    // start may or may not come before the tap stops it, so the starts are not counted.)
    const int radio = Occurrences(Log(), "[Sample Radio");
    Ctl("tap 647 80");
    if (!Until([&] { return RadioSoundStarted(Log(), radio); })) return false;
    Ctl("tap 530 80");  // the television tab
    if (!Until([&] { return Occurrences(Log(), "OnWmTDmbVideoStart>") > video + 1; })) return false;
    Ctl("key 214");
    if (!Until([] { return !PlayerWindow(); })) return false;
    return Until([] { return Ctl("dmb status").rfind("power=off", 0) == 0; });
}

// Telvisto's own memory by mapping (private pages, KB), largest first: files by name, the heap,
// each anonymous mapping of 256 KB or more on its own (a malloc arena, a decoder's store), the other
// anonymous ones together. Printed before the first open and after the first close with
// HU_BENCH_MAPPINGS=1.
std::string MappingBreakdown(int pid) {
    const std::vector<bench::MappingOwn> rows = bench::OwnMemoryByMapping(std::to_string(pid));
    std::string out;
    char buf[32];
    for (const bench::MappingOwn& r : rows) {
        if (r.own < 64) break;
        std::snprintf(buf, sizeof buf, "  %8.0f  ", r.own);
        out += buf + r.name + "\n";
    }
    return out;
}

void BM_PlayerOpenCloseMemory(benchmark::State& state) {
    Ctl("init");
    Ctl("boot --display headless");
    Ctl("dmb feed sample");
    std::smatch m;
    const std::string ps = Ctl("ps");
    if (!std::regex_search(ps, m, std::regex(R"((\d+)\s+\d+\s+\\ResidentFlash\\Telvisto\\Telvisto\.exe)"))) {
        state.SkipWithError("Telvisto is not running (is the image built?)");
        Ctl("stop");
        return;
    }
    const int pid = std::stoi(m[1].str());
    // The resident process settles before it is measured.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double idle = UssMb(pid), idleDirty = UssMb(pid, true);
    const int idleFds = Descriptors(pid);
    const char* mappings = std::getenv("HU_BENCH_MAPPINGS");
    if (mappings && *mappings)
        std::fprintf(stderr, "Telvisto idle, %.1f MB own, by mapping (KB):\n%s", idle, MappingBreakdown(pid).c_str());
    double first = 0, last = 0, firstDirty = 0, lastDirty = 0;
    int firstFds = 0, cycles = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!Cycle()) {
            state.SkipWithError("a step of the cycle never came");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        bench::CountLoad(state);
        // What a closed player gives back it gives back as its threads leave.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        last = UssMb(pid);
        lastDirty = UssMb(pid, true);
        if (cycles++ == 0) {
            first = last;
            firstDirty = lastDirty;
            firstFds = Descriptors(pid);
            if (mappings && *mappings)
                std::fprintf(stderr, "Telvisto after the first close, %.1f MB own, by mapping (KB):\n%s", first,
                             MappingBreakdown(pid).c_str());
        }
    }
    state.counters["idle_uss_mb"] = idle;
    state.counters["closed_uss_mb_first"] = first;
    state.counters["closed_uss_mb_last"] = last;
    // The dirty part alone: the clean pages of libraries count only while no other process maps them.
    state.counters["idle_dirty_mb"] = idleDirty;
    state.counters["closed_dirty_mb_first"] = firstDirty;
    state.counters["closed_dirty_mb_last"] = lastDirty;
    state.counters["growth_kb_per_cycle"] = cycles > 1 ? (last - first) * 1024.0 / (cycles - 1) : 0;
    state.counters["fds_idle"] = idleFds;
    state.counters["fds_growth_after_first"] = cycles > 1 ? Descriptors(pid) - firstFds : 0;
    Ctl("stop");
}
BENCHMARK(BM_PlayerOpenCloseMemory)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    const std::string root = bench::MakeDeviceRoot("hu-bench-dmb-player-XXXXXX");
    if (root.empty()) return 1;
    gBin = bench::ExecutableDir();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Ctl("stop");
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}

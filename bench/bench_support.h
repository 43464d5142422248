// Helpers the benchmarks share: a forked-child runner, a process's memory read from /proc, the
// machine's load put beside each figure, and the median of a run's samples.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

// Runs fn in a forked process and returns the numbers it gives back (empty when it failed). The
// window system's client belongs to one server: a session with a fresh server gets a fresh process,
// while the parent never connects. The pipe is close-on-exec, so programs the child starts do not
// hold its write end.
std::vector<double> InChild(const std::function<std::vector<double>()>& fn);

// A process's own memory (USS: private pages, clean and dirty) in MB from its smaps_rollup; pid 0 is
// this process. With dirtyOnly, the dirty part alone: library pages no other process maps at the
// moment count as clean private pages, so the clean part depends on what else runs. 0 when unknown.
double UssMb(pid_t pid = 0, bool dirtyOnly = false);

// A field of /proc/<pid>/status in kB (VmRSS, VmHWM, ...); -1 when unknown.
long StatusKb(pid_t pid, const char* field);

// The machine's one-minute load average (-1 when unknown).
double LoadAverage();

// Puts the load average beside the benchmark's figures, as the counter "load": the highest seen
// over the calls made during the run (call it in every iteration, or once at the end).
void CountLoad(benchmark::State& state);

// The median of the samples (0 for none).
double Median(std::vector<double> samples);

// A fresh temporary folder named after the pattern (its XXXXXX replaced), made the device root of
// this process and of what it starts (DEVICE_ROOT); empty when it cannot be made.
std::string MakeDeviceRoot(const char* pattern);

// The folder of the running benchmark, the build's bin (the programs it starts lie beside it).
std::filesystem::path ExecutableDir();

// Times the work and its floor in every iteration, one after the other (the order swapped every
// other iteration, so that neither always runs on what the other left warm or busy): the iteration's
// time is the work's (register the benchmark with UseManualTime), the counter named `ratio` the
// median of the iterations' work/floor, "work_us" and "floor_us" the two medians (the time column is
// the work's mean, which a busy machine's outliers move), "load" the machine's load.
// Each callable returns false when it failed; the benchmark then stops with an error.
template <class Work, class Floor>
void Paired(benchmark::State& state, const char* ratio, Work work, Floor floor) {
    using Clock = std::chrono::steady_clock;
    auto timed = [](auto& fn, double* seconds) {
        const auto t0 = Clock::now();
        const bool ok = fn();
        *seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        return ok;
    };
    std::vector<double> ratios, works, floors;
    bool workFirst = true;
    for (auto _ : state) {
        double w = 0, f = 0;
        const bool ok = workFirst ? timed(work, &w) && timed(floor, &f) : timed(floor, &f) && timed(work, &w);
        workFirst = !workFirst;
        if (!ok) {
            state.SkipWithError("the work or its floor failed");
            break;
        }
        state.SetIterationTime(w);
        ratios.push_back(f > 0 ? w / f : 0);
        works.push_back(w * 1e6);
        floors.push_back(f * 1e6);
        CountLoad(state);
    }
    state.counters[ratio] = Median(ratios);
    state.counters["work_us"] = Median(works);
    state.counters["floor_us"] = Median(floors);
}

// A process's own memory mapping by mapping, from /proc/PID/smaps ("self" for this one): private
// pages and of them the dirty ones (KB), largest first; files by name, the heap and stacks, each
// anonymous mapping of 256 KB or more on its own (a decoder's picture store, a malloc arena), the
// other anonymous ones together.
struct MappingOwn {
    double own = 0, dirty = 0;
    std::string name;
};
inline std::vector<MappingOwn> OwnMemoryByMapping(const std::string& pid) {
    std::vector<MappingOwn> rows;
    auto add = [&](const std::string& name, double own, double dirty) {
        for (MappingOwn& r : rows)
            if (r.name == name) {
                r.own += own;
                r.dirty += dirty;
                return;
            }
        rows.push_back({own, dirty, name});
    };
    std::ifstream f("/proc/" + pid + "/smaps");
    std::string name, range;
    double own = 0, dirty = 0, size = 0;
    auto close = [&] {
        if (range.empty() || own <= 0) return;
        if (!name.empty() && name[0] != '[') add(std::filesystem::path(name).filename().string(), own, dirty);
        else if (!name.empty()) add(name, own, dirty);
        else if (own >= 256) add("anonymous " + range + " of " + std::to_string(static_cast<long>(size)) + " KB", own, dirty);
        else add("other anonymous", own, dirty);
    };
    for (std::string line; std::getline(f, line);) {
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && line.find(' ') > colon) {  // a field of the mapping
            const double kb = std::strtod(line.c_str() + colon + 1, nullptr);
            if (line.rfind("Private_Clean:", 0) == 0) own += kb;
            else if (line.rfind("Private_Dirty:", 0) == 0) own += kb, dirty += kb;
            else if (line.rfind("Size:", 0) == 0) size = kb;
            continue;
        }
        close();
        // address perms offset dev inode [name]
        std::istringstream in(line);
        std::string perms, offset, dev, inode;
        in >> range >> perms >> offset >> dev >> inode;
        name.clear();
        std::getline(in >> std::ws, name);
        own = dirty = size = 0;
    }
    close();
    std::sort(rows.begin(), rows.end(), [](const MappingOwn& a, const MappingOwn& b) { return a.own > b.own; });
    return rows;
}

}  // namespace bench

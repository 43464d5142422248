// Registry throughput: DWORD reads, DWORD writes with and without a flush after each, enumeration
// of large keys (per item), and writes from many processes at once (failures and latencies).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

extern char** environ;

namespace {

std::string g_self;

HKEY CreateKey(const char16_t* path) {
    HKEY h = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &h,
                    nullptr);
    return h;
}

HKEY BenchKey() { return CreateKey(u"Software\\Vantelric\\Bench"); }

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::int64_t NowNs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void BM_RegQueryDword(benchmark::State& state) {
    HKEY h = BenchKey();
    DWORD v = 5;
    RegSetValueExW(h, u"Volume", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v);
    for (auto _ : state) {
        DWORD out = 0, cb = sizeof out;
        if (RegQueryValueExW(h, u"Volume", nullptr, nullptr, reinterpret_cast<BYTE*>(&out), &cb) != ERROR_SUCCESS) {
            state.SkipWithError("query failed");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
    RegCloseKey(h);
}
BENCHMARK(BM_RegQueryDword)->Threads(1)->Threads(4);

// How the programs read a setting: open the key, query, close.
void BM_RegOpenQueryClose(benchmark::State& state) {
    HKEY w = BenchKey();
    DWORD v = 5;
    RegSetValueExW(w, u"Volume", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v);
    RegCloseKey(w);
    for (auto _ : state) {
        HKEY h;
        DWORD out = 0, cb = sizeof out;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vantelric\\Bench", 0, KEY_READ, &h) != ERROR_SUCCESS ||
            RegQueryValueExW(h, u"Volume", nullptr, nullptr, reinterpret_cast<BYTE*>(&out), &cb) != ERROR_SUCCESS) {
            state.SkipWithError("open or query failed");
            break;
        }
        RegCloseKey(h);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegOpenQueryClose);

void BM_RegSetDword(benchmark::State& state) {
    const bool flush = state.range(0) != 0;
    HKEY h = BenchKey();
    DWORD v = 0;
    for (auto _ : state) {
        ++v;
        if (RegSetValueExW(h, u"Counter", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v) != ERROR_SUCCESS ||
            (flush && RegFlushKey(h) != ERROR_SUCCESS)) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(flush ? "with RegFlushKey" : "no flush");
    RegCloseKey(h);
}
BENCHMARK(BM_RegSetDword)->Arg(0)->Arg(1);

// ---- enumeration of large keys ----

// Software\Bench\Values<n> with n DWORD values, or Software\Bench\Keys<n> with n sub-keys; filled
// once per run.
HKEY LargeKey(bool subKeys, int n) {
    static std::set<std::pair<bool, int>> filled;
    std::u16string path = U16(std::string("Software\\Bench\\").append(subKeys ? "Keys" : "Values")
                                  .append(std::to_string(n)));
    HKEY h = CreateKey(path.c_str());
    if (h && filled.insert({subKeys, n}).second) {
        for (int i = 0; i < n; ++i) {
            std::u16string name = U16("item" + std::to_string(i));
            DWORD v = static_cast<DWORD>(i);
            if (subKeys) {
                HKEY sub = nullptr;
                RegCreateKeyExW(h, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr);
                RegCloseKey(sub);
            } else {
                RegSetValueExW(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v);
            }
        }
    }
    return h;
}

// One iteration is one RegEnumValueW / RegEnumKeyExW call, walking on from the middle of the key
// (where the cost of a pass is its average) and wrapping at the end. The floor is BM_RegQueryDword,
// one value read by name.
void BM_RegEnumPerItem(benchmark::State& state) {
    const bool subKeys = state.range(0) != 0;
    const int n = static_cast<int>(state.range(1));
    HKEY h = LargeKey(subKeys, n);
    DWORD index = static_cast<DWORD>(n / 2);
    for (auto _ : state) {
        WCHAR name[64];
        DWORD cch = 64, data = 0, cb = sizeof data;
        LONG err = subKeys ? RegEnumKeyExW(h, index, name, &cch, nullptr, nullptr, nullptr, nullptr)
                           : RegEnumValueW(h, index, name, &cch, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &cb);
        if (err != ERROR_SUCCESS) {
            state.SkipWithError("enumeration failed");
            break;
        }
        index = index + 1 >= static_cast<DWORD>(n) ? 0 : index + 1;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(subKeys ? "sub-keys" : "values");
    RegCloseKey(h);
}
BENCHMARK(BM_RegEnumPerItem)
    ->ArgNames({"keys", "n"})
    ->Args({0, 1000})
    ->Args({0, 2000})
    ->Args({0, 10000})
    ->Args({0, 20000})
    ->Args({0, 100000})
    ->Args({1, 1000})
    ->Args({1, 10000})
    ->Unit(benchmark::kMicrosecond);

// The first enumeration call of a fresh handle, in the middle of a large key (no cursor to walk on
// from), beside its floor in the same loop: the middle value read by name through a fresh handle.
// x_floor is the one over the other; it should not grow with the key.
void BM_RegEnumFirstInTheMiddle(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    HKEY key = LargeKey(false, n);
    const std::u16string middle = U16("item" + std::to_string(n / 2));
    std::vector<double> ours, floor;
    for (auto _ : state) {
        HKEY h = nullptr, g = nullptr;
        WCHAR name[64];
        DWORD cch = 64, data = 0, cb = sizeof data;
        std::int64_t t0 = NowNs();
        LONG err = RegOpenKeyExW(key, u"", 0, KEY_READ, &h);
        if (err == ERROR_SUCCESS)
            err = RegEnumValueW(h, static_cast<DWORD>(n / 2), name, &cch, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &cb);
        RegCloseKey(h);
        std::int64_t t1 = NowNs();
        if (err == ERROR_SUCCESS) err = RegOpenKeyExW(key, u"", 0, KEY_READ, &g);
        cb = sizeof data;
        if (err == ERROR_SUCCESS) err = RegQueryValueExW(g, middle.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &cb);
        RegCloseKey(g);
        std::int64_t t2 = NowNs();
        if (err != ERROR_SUCCESS || std::u16string(name, cch) != middle) {
            state.SkipWithError("enumeration failed");
            break;
        }
        ours.push_back(static_cast<double>(t1 - t0) / 1e3);
        floor.push_back(static_cast<double>(t2 - t1) / 1e3);
        state.SetIterationTime(static_cast<double>(t1 - t0) / 1e9);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["enum_us"] = median(ours);
    state.counters["floor_us"] = median(floor);
    state.counters["x_floor"] = median(ours) / std::max(median(floor), 1e-3);
    RegCloseKey(key);
}
BENCHMARK(BM_RegEnumFirstInTheMiddle)->ArgName("n")->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---- many writer processes at once ----

constexpr const char16_t* kContentionKey = u"Software\\Bench\\Contention";

// A writer process: once it has its key open it says so on stdout ('R') and waits for the start
// (the end of stdin), then for ms milliseconds writes its own DWORD value as fast as it can; then
// sends on stdout {writes, failures} and every write's time in microseconds (uint32 each).
int RunWriter(int id, int ms) {
    HKEY h = CreateKey(kContentionKey);
    if (!h) return 1;
    char c = 'R';
    if (write(1, &c, 1) != 1) return 1;
    while (read(0, &c, 1) > 0) {
    }
    const std::int64_t startNs = NowNs();
    std::u16string name = U16("w" + std::to_string(id));
    std::vector<std::uint32_t> times;
    times.reserve(1 << 16);
    std::uint32_t failures = 0;
    const std::int64_t end = startNs + std::int64_t(ms) * 1000000;
    for (DWORD v = 0;; ++v) {
        std::int64_t t0 = NowNs();
        if (t0 >= end) break;
        if (RegSetValueExW(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v) != ERROR_SUCCESS)
            ++failures;
        times.push_back(static_cast<std::uint32_t>((NowNs() - t0) / 1000));
    }
    RegCloseKey(h);
    std::uint32_t head[2] = {static_cast<std::uint32_t>(times.size()), failures};
    auto put = [](const void* p, size_t n) {
        auto* c = static_cast<const char*>(p);
        while (n > 0) {
            ssize_t w = write(1, c, n);
            if (w <= 0) return false;
            c += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    };
    return put(head, sizeof head) && put(times.data(), times.size() * sizeof(std::uint32_t)) ? 0 : 1;
}

bool ReadAll(int fd, void* p, size_t n) {
    auto* c = static_cast<char*>(p);
    while (n > 0) {
        ssize_t r = read(fd, c, n);
        if (r <= 0) return false;
        c += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// n writer processes, started together once every one has its key open, each writing in a tight
// loop for ms milliseconds; every write's time (µs) is added to times. False when a writer did not
// report. With HU_BENCH_SESSIONS=1 each writer runs in a session of its own: where the kernel
// shares the processors between sessions (autogroups), the writers then get a share each, as the
// machine's other sessions do, rather than one between them.
bool RunWriters(int n, int ms, std::vector<std::uint32_t>& times, std::uint64_t& writes, std::uint64_t& failures) {
    const char* env = getenv("HU_BENCH_SESSIONS");
    const bool sessions = env && std::strcmp(env, "1") == 0;
    // Every writer starts when all are up (their stdin, this pipe, ends): however long the
    // processes take to start on a loaded machine, their start-up is no part of a write.
    int go[2];
    if (pipe2(go, O_CLOEXEC) != 0) return false;
    std::vector<std::pair<pid_t, int>> kids;
    for (int i = 0; i < n; ++i) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) break;  // the dup in the child clears it on fd 1
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_adddup2(&fa, go[0], 0);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        std::string a1 = std::to_string(i), a3 = std::to_string(ms);
        char* argv[] = {g_self.data(), const_cast<char*>("--writer"), a1.data(), a3.data(), nullptr};
        pid_t pid = -1;
        posix_spawnattr_t at;
        posix_spawnattr_init(&at);
        if (sessions) posix_spawnattr_setflags(&at, POSIX_SPAWN_SETSID);
        if (posix_spawn(&pid, g_self.c_str(), &fa, &at, argv, environ) != 0) pid = -1;
        posix_spawnattr_destroy(&at);
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            break;
        }
        kids.push_back({pid, fds[0]});
    }
    bool ok = static_cast<int>(kids.size()) == n;
    close(go[0]);
    for (auto& [pid, fd] : kids) {
        char c = 0;
        ok = ReadAll(fd, &c, 1) && c == 'R' && ok;  // up, its key open (a writer that died says nothing)
    }
    close(go[1]);  // the start
    for (auto& [pid, fd] : kids) {
        std::uint32_t head[2] = {};
        if (ReadAll(fd, head, sizeof head)) {
            size_t at = times.size();
            times.resize(at + head[0]);
            ok = ReadAll(fd, times.data() + at, head[0] * sizeof(std::uint32_t)) && ok;
            writes += head[0];
            failures += head[1];
        } else {
            ok = false;
        }
        close(fd);
        int st = 0;
        waitpid(pid, &st, 0);
        ok = ok && WIFEXITED(st) && WEXITSTATUS(st) == 0;
    }
    return ok;
}

// state.range(0) writer processes each write in a tight loop for state.range(1) seconds. Reports
// every failed write, and the median and slowest write over all of them. The floor, in the same
// iteration right after, is one writer alone for as long (floor_*: on a loaded machine its slowest
// write is mostly the wait for a processor).
void BM_RegWriteContention(benchmark::State& state) {
    const int writers = static_cast<int>(state.range(0));
    const int ms = static_cast<int>(state.range(1)) * 1000;
    RegCloseKey(CreateKey(kContentionKey));
    std::uint64_t writes = 0, failures = 0, floorWrites = 0;
    std::vector<std::uint32_t> all, floor;
    for (auto _ : state) {
        bool ok = RunWriters(writers, ms, all, writes, failures);
        if (ok && writers > 1) ok = RunWriters(1, ms, floor, floorWrites, failures);
        if (!ok) state.SkipWithError("a writer did not report");
        state.SetIterationTime(ms / 1000.0);
    }
    auto at = [](std::vector<std::uint32_t>& v, size_t num, size_t den) {
        return v.empty() ? 0.0 : v[std::min(v.size() - 1, v.size() * num / den)] / 1000.0;
    };
    std::sort(all.begin(), all.end());
    std::sort(floor.begin(), floor.end());
    state.counters["writes"] = static_cast<double>(writes);
    state.counters["failures"] = static_cast<double>(failures);
    state.counters["median_ms"] = at(all, 1, 2);
    state.counters["p99_ms"] = at(all, 99, 100);
    state.counters["max_ms"] = all.empty() ? 0 : all.back() / 1000.0;
    if (writers > 1) {
        state.counters["floor_p99_ms"] = at(floor, 99, 100);
        state.counters["floor_max_ms"] = floor.empty() ? 0 : floor.back() / 1000.0;
    }
}
BENCHMARK(BM_RegWriteContention)
    ->ArgNames({"writers", "s"})
    ->Args({1, 3})
    ->Args({8, 3})
    ->Args({16, 3})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The benchmarks run against a fresh device root of their own, removed at the end.
int main(int argc, char** argv) {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    g_self.assign(buf, n > 0 ? static_cast<size_t>(n) : 0);
    if (argc == 4 && std::strcmp(argv[1], "--writer") == 0) return RunWriter(std::atoi(argv[2]), std::atoi(argv[3]));
    std::string root = (std::filesystem::temp_directory_path() / "hu-bench-registry-XXXXXX").string();
    if (!mkdtemp(root.data())) return 1;
    setenv("DEVICE_ROOT", root.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    int rc = 0;
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        rc = 1;
    } else {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return rc;
}

// Kernel objects across processes, each beside its floor measured in the same run: an event round
// trip (alone and with idle processes waiting on unrelated events) beside a pipe round trip, many
// processes opening one named event beside the same processes making private events, and a creation
// refused by a table that four programs filled beside one made in an empty table.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/handles.h"
#include "platform/core/sync.h"

namespace wce {
void ShutdownDeviceRootForTests();
}

namespace {

std::string g_self;

// Starts this program again with the arguments; the descriptors in keep stay open in it.
pid_t StartSelf(const std::vector<std::string>& args, std::vector<int> keep = {}) {
    std::vector<std::string> all = {g_self};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        for (int fd : keep) fcntl(fd, F_SETFD, 0);
        execv(g_self.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

std::u16string IdleName(int i) {
    std::string s = "BENCH_IDLE_" + std::to_string(i);
    return std::u16string(s.begin(), s.end());
}

// ---- children ----

int RunEventEcho() {
    HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, u"BENCH_PING");
    HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, u"BENCH_PONG");
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, u"BENCH_STOP");
    HANDLE both[2] = {stop, ping};
    while (WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) SetEvent(pong);
    CloseHandle(ping);
    CloseHandle(pong);
    CloseHandle(stop);
    return 0;
}

// Waits on an event of its own until the parent sets it; says on the ready pipe that it started.
int RunIdleWaiter(int i, int readyFd) {
    HANDLE own = CreateEventW(nullptr, FALSE, FALSE, IdleName(i).c_str());
    char c = own ? '1' : '0';
    if (write(readyFd, &c, 1) != 1 || !own) return 2;
    close(readyFd);
    DWORD r = WaitForSingleObject(own, INFINITE);
    CloseHandle(own);
    return r == WAIT_OBJECT_0 ? 0 : 1;
}

// Opens the named event (or makes a private one for "-"), reports '1' or '0' on the ready pipe and
// holds the handle until the release pipe closes.
int RunHolder(const char* name, int readyFd, int releaseFd) {
    std::string n(name);
    std::u16string wide(n.begin(), n.end());
    HANDLE h = n == "-" ? CreateEventW(nullptr, TRUE, FALSE, nullptr) : OpenEventW(EVENT_ALL_ACCESS, FALSE, wide.c_str());
    char c = h ? '1' : '0';
    if (write(readyFd, &c, 1) != 1) return 2;
    while (read(releaseFd, &c, 1) > 0) {
    }
    if (h) CloseHandle(h);
    return 0;
}

// Makes events until it may make no more (its program's share of the table), says so on the ready
// pipe and holds them until the release pipe closes.
int RunFill(int readyFd, int releaseFd) {
    while (CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    }
    char c = '1';
    if (write(readyFd, &c, 1) != 1) return 2;
    while (read(releaseFd, &c, 1) > 0) {
    }
    return 0;
}

// ---- helpers of the parent ----

// Processes that each wait on an event of their own, started before a measurement and ended after.
class IdleWaiters {
public:
    explicit IdleWaiters(int count) {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) {
            ok_ = false;
            return;
        }
        for (int i = 0; i < count; ++i) {
            events_.push_back(CreateEventW(nullptr, FALSE, FALSE, IdleName(i).c_str()));
            pids_.push_back(StartSelf({"--idle-waiter", std::to_string(i), std::to_string(ready[1])}, {ready[1]}));
        }
        close(ready[1]);
        for (int i = 0; i < count; ++i) {
            char c = 0;
            ok_ = ok_ && read(ready[0], &c, 1) == 1 && c == '1';
        }
        close(ready[0]);
        usleep(20000);  // let the last ones reach their wait
    }
    ~IdleWaiters() {
        for (HANDLE e : events_) SetEvent(e);
        for (pid_t p : pids_) waitpid(p, nullptr, 0);
        for (HANDLE e : events_) CloseHandle(e);
    }
    bool Ok() const { return ok_; }

private:
    std::vector<HANDLE> events_;
    std::vector<pid_t> pids_;
    bool ok_ = true;
};

// Processes that each open the named event (or a private one for "-") and hold it until released.
class Holders {
public:
    Holders(int count, const std::string& name) {
        if (pipe2(ready_, O_CLOEXEC) != 0 || pipe2(release_, O_CLOEXEC) != 0) {
            failed_ = count;
            return;
        }
        for (int i = 0; i < count; ++i)
            pids_.push_back(StartSelf({"--hold", name, std::to_string(ready_[1]), std::to_string(release_[0])},
                                      {ready_[1], release_[0]}));
        close(ready_[1]);
        close(release_[0]);
        for (int i = 0; i < count; ++i) {
            char c = 0;
            if (read(ready_[0], &c, 1) != 1 || c != '1') ++failed_;
        }
    }
    ~Holders() { Release(); }
    void Release() {
        if (released_) return;
        released_ = true;
        close(release_[1]);
        close(ready_[0]);
        for (pid_t p : pids_) waitpid(p, nullptr, 0);
    }
    int Failed() const { return failed_; }

private:
    int ready_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    std::vector<pid_t> pids_;
    int failed_ = 0;
    bool released_ = false;
};

// ---- benchmarks ----

// A forked process that echoes bytes over a pair of pipes.
class PipeEcho {
public:
    PipeEcho() {
        int there[2], back[2];
        if (pipe2(there, O_CLOEXEC) != 0) return;
        if (pipe2(back, O_CLOEXEC) != 0) {
            close(there[0]);
            close(there[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(there[1]);
            close(back[0]);
            char c;
            while (read(there[0], &c, 1) == 1)
                if (write(back[1], &c, 1) != 1) break;
            _exit(0);
        }
        close(there[0]);
        close(back[1]);
        out_ = there[1];
        in_ = back[0];
    }
    ~PipeEcho() {
        if (out_ >= 0) close(out_);
        if (in_ >= 0) close(in_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool RoundTrip() {
        char c = 'x';
        return out_ >= 0 && write(out_, &c, 1) == 1 && read(in_, &c, 1) == 1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
};

double NowNs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// Argument: the number of idle processes, each waiting on an unrelated event of its own. Each
// iteration is a batch of event round trips followed by a batch of pipe round trips, their floor, so
// that both see the same load. The time is the event's per round trip, pipe_ns the floor's, and
// x_pipe the median over the batches of the event's time over the floor's.
void BM_EventRoundTripAcrossProcesses(benchmark::State& state) {
    constexpr int kBatch = 50;
    IdleWaiters idle(static_cast<int>(state.range(0)));
    if (!idle.Ok()) return state.SkipWithError("idle waiters did not start");
    PipeEcho pipeEcho;
    HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, u"BENCH_PING");
    HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, u"BENCH_PONG");
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, u"BENCH_STOP");
    pid_t child = StartSelf({"--event-echo"});
    // Warm up: the first round trip waits for the child to start.
    SetEvent(ping);
    WaitForSingleObject(pong, 10000);
    double pipeNs = 0;
    std::vector<double> ratios;
    bool ok = true;
    for (auto _ : state) {
        double t0 = NowNs();
        for (int i = 0; i < kBatch && ok; ++i) {
            SetEvent(ping);
            ok = WaitForSingleObject(pong, 10000) == WAIT_OBJECT_0;
        }
        double t1 = NowNs();
        for (int i = 0; i < kBatch && ok; ++i) ok = pipeEcho.RoundTrip();
        double t2 = NowNs();
        if (!ok) {
            state.SkipWithError("no answer");
            break;
        }
        state.SetIterationTime((t1 - t0) / kBatch / 1e9);
        pipeNs += t2 - t1;
        ratios.push_back((t1 - t0) / (t2 - t1));
    }
    SetEvent(stop);
    waitpid(child, nullptr, 0);
    CloseHandle(ping);
    CloseHandle(pong);
    CloseHandle(stop);
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
        state.counters["pipe_ns"] = pipeNs / kBatch / static_cast<double>(ratios.size());
        state.counters["x_pipe"] = ratios[ratios.size() / 2];
    }
}
BENCHMARK(BM_EventRoundTripAcrossProcesses)->ArgName("idle")->Arg(0)->Arg(20)->Arg(50)->UseManualTime()->Iterations(400);

void BM_PipeRoundTripAcrossProcesses(benchmark::State& state) {
    PipeEcho echo;
    for (auto _ : state) {
        if (!echo.RoundTrip()) {
            state.SkipWithError("pipe broke");
            break;
        }
    }
}
BENCHMARK(BM_PipeRoundTripAcrossProcesses)->UseRealTime();

// Argument: the number of processes; each iteration starts them, each opens the one named event,
// and all hold it at once.
void BM_ProcessesOpenOneNamedEvent(benchmark::State& state) {
    HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, u"BENCH_SHARED");
    int failed = 0;
    for (auto _ : state) {
        Holders h(static_cast<int>(state.range(0)), "BENCH_SHARED");
        failed += h.Failed();
        h.Release();
    }
    CloseHandle(ev);
    state.counters["failed"] = failed;
    if (failed) state.SkipWithError("some processes could not open the event");
}
BENCHMARK(BM_ProcessesOpenOneNamedEvent)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);

// Floor of the above: the same processes, each making a private event.
void BM_ProcessesMakeOwnEvent(benchmark::State& state) {
    for (auto _ : state) {
        Holders h(static_cast<int>(state.range(0)), "-");
        h.Release();
    }
}
BENCHMARK(BM_ProcessesMakeOwnEvent)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);

// Argument: the number of other processes holding the event while this one opens and closes it.
void BM_OpenNamedEventHeldByOthers(benchmark::State& state) {
    HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, u"BENCH_HELD");
    Holders holders(static_cast<int>(state.range(0)), "BENCH_HELD");
    CloseHandle(ev);  // the others keep it alive
    for (auto _ : state) {
        HANDLE h = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"BENCH_HELD");
        if (!h) {
            state.SkipWithError("open failed");
            break;
        }
        CloseHandle(h);
    }
    state.counters["failed"] = holders.Failed();
}
BENCHMARK(BM_OpenNamedEventHeldByOthers)->ArgName("holders")->Arg(1)->Arg(64);

// Four programs (copies of this one under other names) take their whole share of the object table
// each, so that it is full; each iteration is a creation that the full table refuses. floor_ns is a
// creation and close of an event in the emptier table before.
void BM_CreateRefusedByAFullTable(benchmark::State& state) {
    double floor = 0;
    {
        const double t0 = NowNs();
        for (int i = 0; i < 1000; ++i) CloseHandle(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        floor = (NowNs() - t0) / 1000;
    }
    const std::filesystem::path dir = std::filesystem::path(getenv("DEVICE_ROOT")).parent_path() /
                                      ("hu-bench-programs-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    int ready[2], release[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0) {
        state.SkipWithError("no pipes");
        return;
    }
    std::vector<pid_t> pids;
    for (int i = 0; i < 4; ++i) {
        const std::string copy = (dir / ("hoarder" + std::to_string(i))).string();
        std::filesystem::copy_file(g_self, copy, std::filesystem::copy_options::overwrite_existing);
        std::string a0 = copy, a1 = "--fill", a2 = std::to_string(ready[1]), a3 = std::to_string(release[0]);
        char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
        pid_t pid = fork();
        if (pid == 0) {
            fcntl(ready[1], F_SETFD, 0);
            fcntl(release[0], F_SETFD, 0);
            execv(copy.c_str(), argv);
            _exit(127);
        }
        pids.push_back(pid);
    }
    close(ready[1]);
    close(release[0]);
    for (std::size_t i = 0; i < pids.size(); ++i) {
        char c = 0;
        if (read(ready[0], &c, 1) != 1) break;
    }
    std::int64_t refused = 0;
    for (auto _ : state) {
        HANDLE h = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (h) CloseHandle(h);
        else ++refused;
    }
    close(release[1]);
    close(ready[0]);
    for (pid_t p : pids) waitpid(p, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    state.counters["floor_ns"] = floor;
    state.counters["refused"] = static_cast<double>(refused);
}
BENCHMARK(BM_CreateRefusedByAFullTable)->UseRealTime();

void BM_UncontendedEventSetAndWait(benchmark::State& state) {
    HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    for (auto _ : state) {
        SetEvent(ev);
        WaitForSingleObject(ev, 0);
    }
    CloseHandle(ev);
}
BENCHMARK(BM_UncontendedEventSetAndWait);

}  // namespace

int main(int argc, char** argv) {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    g_self.assign(buf, n > 0 ? static_cast<size_t>(n) : 0);
    if (argc == 2 && std::strcmp(argv[1], "--event-echo") == 0) return RunEventEcho();
    if (argc == 4 && std::strcmp(argv[1], "--idle-waiter") == 0) return RunIdleWaiter(std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc == 5 && std::strcmp(argv[1], "--hold") == 0) return RunHolder(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc == 4 && std::strcmp(argv[1], "--fill") == 0) return RunFill(std::atoi(argv[2]), std::atoi(argv[3]));
    std::string root = (std::filesystem::temp_directory_path() / "hu-bench-XXXXXX").string();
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
    wce::ShutdownDeviceRootForTests();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return rc;
}

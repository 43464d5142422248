// Cross-process event round trip beside a raw pipe ping-pong measured in the same run.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/core/handles.h"
#include "platform/core/sync.h"

namespace wce {
void ShutdownDeviceRootForTests();
}

namespace {

std::string g_self;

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

void BM_EventRoundTripAcrossProcesses(benchmark::State& state) {
    HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, u"BENCH_PING");
    HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, u"BENCH_PONG");
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, u"BENCH_STOP");
    pid_t child = fork();
    if (child == 0) {
        execl(g_self.c_str(), g_self.c_str(), "--event-echo", nullptr);
        _exit(127);
    }
    // Warm up: the first round trip waits for the child to start.
    SetEvent(ping);
    WaitForSingleObject(pong, 10000);
    for (auto _ : state) {
        SetEvent(ping);
        if (WaitForSingleObject(pong, 10000) != WAIT_OBJECT_0) state.SkipWithError("no answer");
    }
    SetEvent(stop);
    waitpid(child, nullptr, 0);
    CloseHandle(ping);
    CloseHandle(pong);
    CloseHandle(stop);
}
BENCHMARK(BM_EventRoundTripAcrossProcesses)->UseRealTime();

void BM_PipeRoundTripAcrossProcesses(benchmark::State& state) {
    int there[2], back[2];
    if (pipe(there) != 0 || pipe(back) != 0) return state.SkipWithError("pipe");
    pid_t child = fork();
    if (child == 0) {
        close(there[1]);
        close(back[0]);
        char c;
        while (read(there[0], &c, 1) == 1) {
            if (write(back[1], &c, 1) != 1) break;
        }
        _exit(0);
    }
    close(there[0]);
    close(back[1]);
    char c = 'x';
    for (auto _ : state) {
        if (write(there[1], &c, 1) != 1 || read(back[0], &c, 1) != 1) state.SkipWithError("pipe broke");
    }
    close(there[1]);
    close(back[0]);
    waitpid(child, nullptr, 0);
}
BENCHMARK(BM_PipeRoundTripAcrossProcesses)->UseRealTime();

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
    std::string root = (std::filesystem::temp_directory_path() / "hu-bench-XXXXXX").string();
    if (!mkdtemp(root.data())) return 1;
    setenv("DEVICE_ROOT", root.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wce::ShutdownDeviceRootForTests();
    std::filesystem::remove_all(root);
    return 0;
}

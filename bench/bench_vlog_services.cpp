// The vehicle-log daemon: its per-second GPS read (open, lock, copy, close) beside a plain
// shared-memory read of 32 bytes (open, map, copy, close) and reads from a block mapped once, and its
// resident memory after 30 and after 300 ticks of a drive beside Feedwarden's in the same root. Runs
// its own device root and window server.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "common/ipc/gps_record.h"
#include "common/ipc/http_record.h"
#include "platform/core/devroot.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/windowing/winuser.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

fs::path gBin;  // the folder of this benchmark, winserver and the programs

// Publishes the record as the launcher does: the named block under its mutex.
struct Publisher {
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kGpsDataToMemSize,
                                        GPSDATA_SHAREDMEM);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, GPSDATA_SHAREDMEM_MUTEX);
    void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kGpsDataToMemSize) : nullptr;
    ~Publisher() {
        if (view) UnmapViewOfFile(view);
        if (mapping) CloseHandle(mapping);
        if (mutex) CloseHandle(mutex);
    }
    void Publish(const GpsDataToMem& r) {
        WaitForSingleObject(mutex, INFINITE);
        std::memcpy(view, &r, sizeof r);
        ReleaseMutex(mutex);
    }
};

GpsDataToMem Fix(double lat, double lon, float speed) {
    GpsDataToMem g{};
    g.present = 1;
    g.latitude = static_cast<float>(lat);
    g.longitude = static_cast<float>(lon);
    g.speed = speed;
    g.date = 20240501;
    g.valid = 1;
    return g;
}

// The daemon's read, as its one-second timer makes it.
void BM_GpsRecordRead(benchmark::State& state) {
    Publisher pub;
    pub.Publish(Fix(37.5, 127.0, 40.0f));
    COdolinePlus_DeamonGPS reader;
    GpsDataToMem out{};
    for (auto _ : state) {
        if (!reader.ReadGpsData(&out)) {
            state.SkipWithError("the record cannot be read");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_GpsRecordRead);

// A plain shared-memory read of 32 bytes: the named block opened, mapped, copied and closed, with no
// lock (what the daemon's read costs beyond this is its mutex).
void BM_SharedMemoryRead32(benchmark::State& state) {
    Publisher pub;
    pub.Publish(Fix(37.5, 127.0, 40.0f));
    GpsDataToMem out{};
    for (auto _ : state) {
        HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kGpsDataToMemSize,
                                      GPSDATA_SHAREDMEM);
        void* v = m ? MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, kGpsDataToMemSize) : nullptr;
        if (!v) {
            state.SkipWithError("the block cannot be mapped");
            if (m) CloseHandle(m);
            break;
        }
        std::memcpy(&out, v, sizeof out);
        UnmapViewOfFile(v);
        CloseHandle(m);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SharedMemoryRead32);

// 32 bytes from a block mapped once, under the same mutex.
void BM_MappedOnceLockedRead32(benchmark::State& state) {
    Publisher pub;
    pub.Publish(Fix(37.5, 127.0, 40.0f));
    GpsDataToMem out{};
    for (auto _ : state) {
        WaitForSingleObject(pub.mutex, INFINITE);
        std::memcpy(&out, pub.view, sizeof out);
        ReleaseMutex(pub.mutex);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MappedOnceLockedRead32);

// The same without the lock: the bare copy.
void BM_SharedMemoryCopy32(benchmark::State& state) {
    Publisher pub;
    pub.Publish(Fix(37.5, 127.0, 40.0f));
    GpsDataToMem out{};
    for (auto _ : state) {
        std::memcpy(&out, pub.view, sizeof out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SharedMemoryCopy32);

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

pid_t StartHeadless() {
    const pid_t pid = Spawn({(gBin / "winserver").string(), "--display", "headless"});
    if (pid < 0) return -1;
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         std::chrono::steady_clock::now() < end;) {
        if (ServerAnswers()) return pid;
        int status;
        if (::waitpid(pid, &status, WNOHANG) == pid) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

// A program of the build placed at its device path and started; its window awaited.
struct Program {
    PROCESS_INFORMATION pi{};
    HWND window = nullptr;
    bool Start(const char* file, const std::u16string& devicePath, const char16_t* title) {
        const fs::path dest = fs::path(wce::DeviceRoot()) / "ResidentFlash" / file;
        std::error_code ec;
        fs::create_directories(dest.parent_path(), ec);
        fs::copy_file(gBin / fs::path(file).filename(), dest, fs::copy_options::overwrite_existing, ec);
        if (ec) return false;
        if (!CreateProcessW(devicePath.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
            return false;
        for (int i = 0; i < 3000 && !(window = FindWindowW(nullptr, title)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return window != nullptr;
    }
    void Stop() {
        if (window) PostMessageW(window, WM_CLOSE, 0, 0);
        if (pi.hProcess && WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0)
            ::kill(static_cast<pid_t>(pi.dwProcessId), SIGKILL);
        if (pi.hProcess) CloseHandle(pi.hProcess);
        if (pi.hThread) CloseHandle(pi.hThread);
        pi = {};
    }
};

// The daemon and Feedwarden in one root; the daemon's one-second tick sent 300 times along a drive
// of 15 m steps with stops (its resident size read after the 30th and the 300th).
void BM_DeamonResident(benchmark::State& state) {
    const pid_t server = StartHeadless();
    if (server < 0) {
        state.SkipWithError("the window server did not come up");
        return;
    }
    Publisher pub;
    pub.Publish(GpsDataToMem{});
    for (auto _ : state) {
        Program feed, deamon;
        if (!feed.Start("Feedwarden.exe", hu::ipc::kFeedwardenProgram, hu::ipc::kFeedwardenWindow) ||
            !deamon.Start("OdolinePlus/OdolinePlus_Deamon.exe", u"\\ResidentFlash\\OdolinePlus\\OdolinePlus_Deamon.exe",
                          u"OdolinePlus_Deamon")) {
            state.SkipWithError("Feedwarden or the daemon did not start");
            feed.Stop();
            deamon.Stop();
            break;
        }
        double lat = 37.49;
        long at30 = 0;
        for (int tick = 1; tick <= 300; ++tick) {
            const bool moving = (tick / 40) % 2 == 0;
            if (moving) lat += 15.0 / 111195.0;
            pub.Publish(Fix(lat, 127.0, moving ? 54.0f : 0.0f));
            SendMessageW(deamon.window, WM_TIMER, 10, 0);
            if (tick == 30) at30 = bench::StatusKb(static_cast<pid_t>(deamon.pi.dwProcessId), "VmRSS");
        }
        const long at300 = bench::StatusKb(static_cast<pid_t>(deamon.pi.dwProcessId), "VmRSS");
        const long feedKb = bench::StatusKb(static_cast<pid_t>(feed.pi.dwProcessId), "VmRSS");
        state.counters["rss30_kB"] = static_cast<double>(at30);
        state.counters["rss300_kB"] = static_cast<double>(at300);
        state.counters["feedwarden_kB"] = static_cast<double>(feedKb);
        state.counters["growth"] = at30 > 0 ? static_cast<double>(at300) / static_cast<double>(at30) : 0;
        state.counters["vs_feedwarden"] = feedKb > 0 ? static_cast<double>(at300) / static_cast<double>(feedKb) : 0;
        deamon.Stop();
        feed.Stop();
    }
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
}
BENCHMARK(BM_DeamonResident)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const std::string root = bench::MakeDeviceRoot("hu-bench-vlog-XXXXXX");
    if (root.empty()) return 1;
    gBin = bench::ExecutableDir();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}

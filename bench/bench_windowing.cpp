// Window system benchmarks: a cross-process SendMessage round trip beside a raw Unix-socket
// ping-pong between two processes, PostMessage throughput to another program (from one thread and
// from 32) beside one-way Unix-socket write loops (one writer, 32), the server's memory while
// clients stop reading, and composing the full screen beside a memcpy of it. Runs its own device roots, window servers and peer program.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <linux/futex.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "platform/windowing/control.h"
#include "platform/windowing/display/display.h"
#include "platform/windowing/winuser.h"
#include "platform/windowing/wire.h"

extern char** environ;

namespace wce {
void ShutdownDeviceRootForTests();  // removes the root's shared memory
}

namespace {

using bench::StatusKb;

constexpr UINT kEcho = WM_USER + 1;
constexpr UINT kPosted = WM_USER + 2;
constexpr UINT kCount = WM_USER + 3;
long gPostedSeen = 0;
HWND gPeer = nullptr;
int gPingFd = -1;
int gSinkFd = -1;

LRESULT CALLBACK PeerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == kEcho) return static_cast<LRESULT>(w) + 1;
    if (m == kPosted) {
        ++gPostedSeen;
        return 0;
    }
    if (m == kCount) return gPostedSeen;
    if (m == WM_CLOSE) PostQuitMessage(0);
    return DefWindowProcW(h, m, w, l);
}

int PeerMain() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PeerProc;
    wc.lpszClassName = u"BenchPeer";
    RegisterClassW(&wc);
    if (!CreateWindowExW(0, u"BenchPeer", u"Bench Peer", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr))
        return 1;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    return 0;
}

void BM_SendMessageCrossProcess(benchmark::State& state) {
    WPARAM i = 0;
    for (auto _ : state) {
        LRESULT r = SendMessageW(gPeer, kEcho, i, 0);
        if (r != static_cast<LRESULT>(i + 1)) state.SkipWithError("bad reply");
        ++i;
    }
}
BENCHMARK(BM_SendMessageCrossProcess);

void BM_UnixSocketPingPong(benchmark::State& state) {
    std::uint64_t v = 0;
    for (auto _ : state) {
        if (::write(gPingFd, &v, sizeof v) != sizeof v || ::read(gPingFd, &v, sizeof v) != sizeof v)
            state.SkipWithError("ping-pong failed");
    }
}
BENCHMARK(BM_UnixSocketPingPong);

void BM_PostMessageCrossProcess(benchmark::State& state) {
    long posted = SendMessageW(gPeer, kCount, 0, 0);
    long batch = 0;
    for (auto _ : state) {
        PostMessageW(gPeer, kPosted, 0, 0);
        ++posted;
        // Now and then let the peer catch up, so that no post meets a full queue.
        if (++batch == 4000) {
            batch = 0;
            while (SendMessageW(gPeer, kCount, 0, 0) < posted - 2000) std::this_thread::yield();
        }
    }
    // Until the peer has taken every message.
    while (SendMessageW(gPeer, kCount, 0, 0) < posted) std::this_thread::sleep_for(std::chrono::microseconds(50));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostMessageCrossProcess)->UseRealTime();

// Many threads of one program post to the peer at once. A helper thread asks the peer how far it
// got while the posters are ahead of it, and they wait (asleep) while they are far ahead, so that
// no post meets a full queue.
std::atomic<long> gPostedTotal{0};
std::atomic<long> gPeerSeen{0};
std::atomic<int> gNeedCount{0};
std::atomic<bool> gPostersDone{false};
std::mutex gCreditMu;
std::condition_variable gCredit;  // the peer's count was asked again

void CountKeeper() {
    while (!gPostersDone.load()) {
        while (gNeedCount.load() == 0) ::syscall(SYS_futex, &gNeedCount, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
        gNeedCount.store(0);
        while (!gPostersDone.load() && gPostedTotal.load() - gPeerSeen.load() > 1000) {
            gPeerSeen.store(SendMessageW(gPeer, kCount, 0, 0));
            std::lock_guard lk(gCreditMu);
            gCredit.notify_all();
        }
    }
}

void BM_PostMessageManyPosters(benchmark::State& state) {
    std::thread keeper;
    if (state.thread_index() == 0) {
        long seen = SendMessageW(gPeer, kCount, 0, 0);
        gPeerSeen = seen;
        gPostedTotal = seen;
        gPostersDone = false;
        keeper = std::thread(CountKeeper);
    }
    long mine = 0;
    for (auto _ : state) {
        if (!PostMessageW(gPeer, kPosted, 0, 0)) state.SkipWithError("post failed");
        gPostedTotal.fetch_add(1, std::memory_order_relaxed);
        // At most 32 x 64 posts beyond the limit below: within the receiving thread's quota.
        if (++mine % 64 == 0) {
            for (;;) {
                long seen = gPeerSeen.load();
                long ahead = gPostedTotal.load() - seen;
                if (ahead > 1000 && gNeedCount.exchange(1) == 0)
                    ::syscall(SYS_futex, &gNeedCount, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
                if (ahead <= 6000) break;
                std::unique_lock lk(gCreditMu);
                gCredit.wait_for(lk, std::chrono::milliseconds(1), [&] { return gPeerSeen.load() != seen; });
            }
        }
    }
    if (state.thread_index() == 0) {
        // Every poster has left its loop: until the peer has taken every message.
        gPostersDone = true;
        gNeedCount = 1;
        ::syscall(SYS_futex, &gNeedCount, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
        keeper.join();
        while (SendMessageW(gPeer, kCount, 0, 0) < gPostedTotal.load())
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostMessageManyPosters)->Threads(32)->UseRealTime();

// The floor for posts: one-way writes of a post's frame size on a Unix socket to a reader process.
// With more threads, they all write on the same socket, as the threads of a program post on its
// one connection.
void BM_UnixSocketOneWayWrite(benchmark::State& state) {
    std::uint8_t frame[64] = {};
    for (auto _ : state) {
        if (::send(gSinkFd, frame, sizeof frame, MSG_NOSIGNAL) != sizeof frame) state.SkipWithError("write failed");
    }
    // Every writer has left its loop: the reader has taken everything when it answers the marker.
    if (state.thread_index() == 0) {
        std::uint8_t end = 0xFF;
        if (::send(gSinkFd, &end, 1, MSG_NOSIGNAL) != 1 || ::recv(gSinkFd, &end, 1, 0) != 1)
            state.SkipWithError("sync failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnixSocketOneWayWrite)->UseRealTime();
BENCHMARK(BM_UnixSocketOneWayWrite)->Threads(32)->UseRealTime();

// ---- each beside its floor in the same iteration ----

using Clock = std::chrono::steady_clock;

using bench::Median;

double Ns(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::nano>(b - a).count(); }

// 200 cross-process sends, then 200 socket round trips to the echo process, in every iteration;
// x_floor is the median of the iterations' ratios (a preempted iteration counts no more than any
// other), send_us and round_trip_us the medians of the iterations' times per call.
void BM_SendMessageBesideSocket(benchmark::State& state) {
    constexpr int kEach = 200;
    std::vector<double> ratios, sends, trips;
    WPARAM i = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int k = 0; k < kEach; ++k, ++i)
            if (SendMessageW(gPeer, kEcho, i, 0) != static_cast<LRESULT>(i + 1)) state.SkipWithError("bad reply");
        const auto t1 = Clock::now();
        std::uint64_t v = 0;
        for (int k = 0; k < kEach; ++k)
            if (::write(gPingFd, &v, sizeof v) != sizeof v || ::read(gPingFd, &v, sizeof v) != sizeof v)
                state.SkipWithError("ping-pong failed");
        const auto t2 = Clock::now();
        ratios.push_back(Ns(t0, t1) / std::max(Ns(t1, t2), 1.0));
        sends.push_back(Ns(t0, t1) / kEach / 1e3);
        trips.push_back(Ns(t1, t2) / kEach / 1e3);
        state.SetIterationTime(Ns(t0, t1) * 1e-9);
    }
    state.counters["x_floor"] = Median(ratios);
    state.counters["send_us"] = Median(sends);
    state.counters["round_trip_us"] = Median(trips);
}
BENCHMARK(BM_SendMessageBesideSocket)->UseManualTime()->Unit(benchmark::kMillisecond);

// Runs job(t) on `threads` threads at once (the caller's among them) and waits for them all.
template <class Job>
void OnThreads(int threads, Job&& job) {
    std::vector<std::thread> others;
    for (int t = 1; t < threads; ++t) others.emplace_back([&job, t] { job(t); });
    job(0);
    for (auto& t : others) t.join();
}

// In every iteration, range(0) threads of this program post 8192 messages to the peer's window
// (the peer having taken all earlier ones: within its thread's quota) until the peer has taken
// them all, then as many threads write 8192 frames of a post's size on the socket to the sink
// process until it has read them all. posts_per_s and socket_per_s are medians of the iterations'
// rates, x_floor the median of their ratios (posts over writes); no post may fail.
void BM_PostMessageBesideSocket(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    constexpr long kPerIteration = 8192;
    const long each = kPerIteration / threads;
    long taken = SendMessageW(gPeer, kCount, 0, 0);
    std::atomic<long> failed{0};
    std::vector<double> postRates, sockRates, ratios, drains;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        OnThreads(threads, [&](int) {
            for (long k = 0; k < each; ++k)
                if (!PostMessageW(gPeer, kPosted, 0, 0)) failed.fetch_add(1, std::memory_order_relaxed);
        });
        const auto tPosted = Clock::now();
        taken += each * threads;
        while (SendMessageW(gPeer, kCount, 0, 0) < taken - failed.load()) std::this_thread::yield();
        const auto t1 = Clock::now();
        std::atomic<bool> writeFailed{false};
        OnThreads(threads, [&](int) {
            std::uint8_t frame[64] = {};
            for (long k = 0; k < each; ++k)
                if (::send(gSinkFd, frame, sizeof frame, MSG_NOSIGNAL) != sizeof frame) writeFailed = true;
        });
        std::uint8_t end = 0xFF;
        if (writeFailed || ::send(gSinkFd, &end, 1, MSG_NOSIGNAL) != 1 || ::recv(gSinkFd, &end, 1, 0) != 1)
            state.SkipWithError("socket writes failed");
        const auto t2 = Clock::now();
        const double n = static_cast<double>(each * threads);
        postRates.push_back(n / Ns(t0, t1) * 1e9);
        sockRates.push_back(n / Ns(t1, t2) * 1e9);
        ratios.push_back(Ns(t1, t2) / Ns(t0, t1));
        drains.push_back(Ns(tPosted, t1) / Ns(t0, t1));
        state.SetIterationTime(Ns(t0, t1) * 1e-9);
    }
    if (failed.load() != 0) state.SkipWithError("a post failed");
    state.counters["drain_share"] = Median(drains);
    state.SetItemsProcessed(state.iterations() * each * threads);
    state.counters["posts_per_s"] = Median(postRates);
    state.counters["socket_per_s"] = Median(sockRates);
    state.counters["x_floor"] = Median(ratios);
    state.counters["failed"] = static_cast<double>(failed.load());
}
BENCHMARK(BM_PostMessageBesideSocket)->ArgName("threads")->Arg(1)->Arg(32)->UseManualTime()->Unit(benchmark::kMillisecond);


// Run in a child with a device root of its own: four clients ask for screen frames and never read
// the answers; prints the server's resident size before and its peak during the attack (kB).
int AttackMain() {
    std::string err;
    int serverPid = 0;
    const char* serverPath = std::getenv("BENCH_WINSERVER");
    if (!wce::wm::StartServer("headless", &err, &serverPid, serverPath ? serverPath : "", 5000, true)) {
        std::fprintf(stderr, "bench_windowing: %s\n", err.c_str());
        return 1;
    }
    std::uint64_t before = StatusKb(serverPid, "VmRSS");
    std::string name = wce::wm::SocketName();
    std::vector<int> fds;
    for (int i = 0; i < 4; ++i) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, name.data(), name.size());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())) != 0)
            return 1;
        wce::wm::Writer hello;
        hello.U32(static_cast<std::uint32_t>(::getpid()));
        hello.U64(0);
        if (!wce::wm::WriteFrame(fd, wce::wm::Hello, 1, hello.buf)) return 1;
        fds.push_back(fd);
    }
    // 400 frames of 750 kB each per client: far more than any budget, written without reading.
    std::vector<std::thread> writers;
    for (int fd : fds)
        writers.emplace_back([fd] {
            wce::wm::Writer w;
            w.U32(1);
            for (std::uint32_t seq = 2; seq < 402; ++seq)
                if (!wce::wm::WriteFrame(fd, wce::wm::Frame, seq, w.buf)) break;
        });
    for (auto& t : writers) t.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::uint64_t peak = StatusKb(serverPid, "VmHWM");
    for (int fd : fds) ::close(fd);
    std::printf("%llu %llu\n", static_cast<unsigned long long>(before), static_cast<unsigned long long>(peak));
    wce::wm::StopServer();
    int status;
    ::waitpid(serverPid, &status, 0);
    wce::ShutdownDeviceRootForTests();
    return 0;
}

void BM_ServerMemoryNonReadingClients(benchmark::State& state) {
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = 0;
    for (auto _ : state) {
        std::string root = (std::filesystem::temp_directory_path() / "hu-bench-wm-XXXXXX").string();
        if (!::mkdtemp(root.data())) state.SkipWithError("no temporary root");
        std::string cmd = "DEVICE_ROOT='" + root + "' '" + self + "' --attack";
        FILE* p = ::popen(cmd.c_str(), "re");
        unsigned long long before = 0, peak = 0;
        if (!p || std::fscanf(p, "%llu %llu", &before, &peak) != 2) state.SkipWithError("attack run failed");
        if (p) ::pclose(p);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        state.counters["server_idle_MB"] = static_cast<double>(before) / 1024;
        state.counters["server_peak_MB"] = static_cast<double>(peak) / 1024;
    }
}
BENCHMARK(BM_ServerMemoryNonReadingClients)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ComposeFullScreen(benchmark::State& state) {
    using namespace wce::display;
    std::vector<std::uint16_t> surface(kScreenPixels, 0x1234);
    Compositor c;
    Layer l;
    l.hwnd = 1;
    l.screenRect = RECT{0, 0, kScreenWidth, kScreenHeight};
    l.pixels = surface.data();
    l.strideBytes = kScreenWidth * 2;
    std::vector<Layer> layers{l};
    for (auto _ : state) {
        c.Compose(layers, RECT{0, 0, kScreenWidth, kScreenHeight});
        benchmark::DoNotOptimize(c.Composed());
    }
    state.SetBytesProcessed(state.iterations() * kScreenPixels * 2);
}
BENCHMARK(BM_ComposeFullScreen);

void BM_MemcpyScreen(benchmark::State& state) {
    using namespace wce::display;
    std::vector<std::uint16_t> a(kScreenPixels, 0x1234), b(kScreenPixels);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 2);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kScreenPixels * 2);
}
BENCHMARK(BM_MemcpyScreen);

// The round trip's far end: echoes 8-byte words on its descriptor (kFloorFd).
constexpr int kFloorFd = 3;

int EchoMain() {
    std::uint64_t v;
    while (::read(kFloorFd, &v, sizeof v) == sizeof v)
        if (::write(kFloorFd, &v, sizeof v) != sizeof v) break;
    return 0;
}

// The one-way sink: reads everything; a lone 0xFF at the end of a read is a marker it answers.
int SinkMain() {
    std::vector<std::uint8_t> buf(1 << 16);
    std::uint64_t total = 0;
    for (;;) {
        ssize_t got = ::read(kFloorFd, buf.data(), buf.size());
        if (got <= 0) break;
        total += static_cast<std::uint64_t>(got);
        if (total % 64 == 1 && buf[static_cast<std::size_t>(got) - 1] == 0xFF) {
            total = 0;
            if (::write(kFloorFd, buf.data(), 1) != 1) break;
        }
    }
    return 0;
}

// Starts this program as `mode` with one end of a new socket pair as its kFloorFd; *ours is the
// other end. -1 when it could not be started.
pid_t SpawnFloor(const char* self, const char* mode, int* ours) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, sv[1], kFloorFd);  // the copy is not close-on-exec
    const char* argv[] = {self, mode, nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, self, &fa, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(sv[1]);
    if (pid < 0) {
        ::close(sv[0]);
        return -1;
    }
    *ours = sv[0];
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--peer") == 0) return PeerMain();
    if (argc == 2 && std::strcmp(argv[1], "--echo") == 0) return EchoMain();
    if (argc == 2 && std::strcmp(argv[1], "--sink") == 0) return SinkMain();
    if (argc == 2 && std::strcmp(argv[1], "--attack") == 0) return AttackMain();

    std::string root = (std::filesystem::temp_directory_path() / "hu-bench-wm-XXXXXX").string();
    if (!::mkdtemp(root.data())) return 1;
    ::setenv("DEVICE_ROOT", root.c_str(), 1);
    std::string err;
    int serverPid = 0;
    if (!wce::wm::StartServer("headless", &err, &serverPid)) {
        std::fprintf(stderr, "bench_windowing: %s\n", err.c_str());
        return 1;
    }
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = 0;
    const char* peerArgv[] = {self, "--peer", nullptr};
    pid_t peer = 0;
    ::posix_spawn(&peer, self, nullptr, nullptr, const_cast<char**>(peerArgv), environ);
    // The floors' far ends, started as the peer program is (a new image, placed by the kernel as
    // it places the peer), each with its end of a socket pair.
    const pid_t echo = SpawnFloor(self, "--echo", &gPingFd);
    const pid_t sink = SpawnFloor(self, "--sink", &gSinkFd);
    for (int i = 0; i < 500 && !gPeer; ++i) {
        gPeer = FindWindowW(nullptr, u"Bench Peer");
        if (!gPeer) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int rc = 1;
    if (echo < 0 || sink < 0) {
        std::fprintf(stderr, "bench_windowing: the socket floors' processes did not start\n");
    } else if (gPeer) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        rc = 0;
    } else {
        std::fprintf(stderr, "bench_windowing: the peer program did not come up\n");
    }
    PostMessageW(gPeer, WM_CLOSE, 0, 0);
    ::close(gPingFd);
    ::close(gSinkFd);
    int status;
    ::waitpid(peer, &status, 0);
    if (echo > 0) ::waitpid(echo, &status, 0);
    if (sink > 0) ::waitpid(sink, &status, 0);
    wce::wm::StopServer();
    ::waitpid(serverPid, &status, 0);
    wce::ShutdownDeviceRootForTests();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return rc;
}

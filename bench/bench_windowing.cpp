// Window system benchmarks: a cross-process SendMessage round trip beside a raw Unix-socket
// ping-pong between two processes, PostMessage throughput to another program, and composing the
// full screen beside a memcpy of it. Runs its own device root, window server and peer program.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/windowing/control.h"
#include "platform/windowing/display/display.h"
#include "platform/windowing/winuser.h"

extern char** environ;

namespace {

constexpr UINT kEcho = WM_USER + 1;
constexpr UINT kPosted = WM_USER + 2;
constexpr UINT kCount = WM_USER + 3;
long gPostedSeen = 0;
HWND gPeer = nullptr;
int gPingFd = -1;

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
    for (auto _ : state) {
        PostMessageW(gPeer, kPosted, 0, 0);
        ++posted;
    }
    // Until the peer has taken every message.
    while (SendMessageW(gPeer, kCount, 0, 0) < posted) std::this_thread::sleep_for(std::chrono::microseconds(50));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostMessageCrossProcess);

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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--peer") == 0) return PeerMain();

    // The raw socket peer: forked before any thread exists, it echoes 8-byte words.
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return 1;
    pid_t echo = ::fork();
    if (echo == 0) {
        ::close(sv[0]);
        std::uint64_t v;
        while (::read(sv[1], &v, sizeof v) == sizeof v)
            if (::write(sv[1], &v, sizeof v) != sizeof v) break;
        ::_exit(0);
    }
    ::close(sv[1]);
    gPingFd = sv[0];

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
    for (int i = 0; i < 500 && !gPeer; ++i) {
        gPeer = FindWindowW(nullptr, u"Bench Peer");
        if (!gPeer) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int rc = 1;
    if (gPeer) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        rc = 0;
    } else {
        std::fprintf(stderr, "bench_windowing: the peer program did not come up\n");
    }
    PostMessageW(gPeer, WM_CLOSE, 0, 0);
    ::close(gPingFd);
    int status;
    ::waitpid(peer, &status, 0);
    ::waitpid(echo, &status, 0);
    wce::wm::StopServer();
    ::waitpid(serverPid, &status, 0);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return rc;
}

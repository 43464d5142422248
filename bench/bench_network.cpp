// Network benchmarks: the WinInet layer downloading a large file from a local nginx beside curl
// fetching the same file in the same iteration, one channel's paced download against the bound its pause sets, and a
// request's start-up latency through the daemons (record sent -> first progress message).
// Runs its own device root, nginx on 127.0.0.1, window server and daemons, and removes them after.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "common/ipc/http_record.h"
#include "network/feedwarden/broker.h"
#include "network/http/get_engine.h"
#include "network/tests/nginx.h"
#include "platform/core/clock.h"
#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"
#include "platform/net/wininet.h"
#include "platform/registry/registry.h"
#include "platform/windowing/control.h"
#include "platform/windowing/winuser.h"

extern char** environ;

namespace wce {
void ShutdownDeviceRootForTests();
}

namespace {

namespace fs = std::filesystem;
using namespace hu::ipc;

constexpr std::size_t kLargeSize = 64u << 20;   // the large file
constexpr std::size_t kPacedSize = 2u << 20;    // the paced channel download
constexpr DWORD kSmallestPause = 1;            // 0 in the record means 10 ms; 1 ms is the least
constexpr std::size_t kChunk = 4096;           // the engine's largest read
constexpr UINT kBase = 0x5200;

nettest::Nginx* gNginx = nullptr;
HWND gClient = nullptr;

// ---- the WinInet layer beside curl ----

// The large file read through the WinInet layer; x_curl against a curl process fetching it.
void BM_WinInetLargeDownload(benchmark::State& state) {
    const std::string url = gNginx->Url("/large.bin");
    std::vector<char> buf(64 * 1024);
    HINTERNET session = InternetOpenA("bench", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    auto wininet = [&] {
        HINTERNET req = InternetOpenUrlA(session, url.c_str(), nullptr, 0, INTERNET_FLAG_RELOAD, 0);
        if (!req) return false;
        std::size_t total = 0;
        DWORD got = 0;
        while (InternetReadFile(req, buf.data(), static_cast<DWORD>(buf.size()), &got) && got) total += got;
        InternetCloseHandle(req);
        return total == kLargeSize;
    };
    const char* argv[] = {"curl", "-s", "-f", "-o", "/dev/null", url.c_str(), nullptr};
    auto curl = [&] {
        pid_t pid = 0;
        if (::posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    bench::Paired(state, "x_curl", wininet, curl);
    InternetCloseHandle(session);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLargeSize));
}
BENCHMARK(BM_WinInetLargeDownload)->Unit(benchmark::kMillisecond)->UseManualTime();

// ---- one channel's paced download ----

// The GET engine into a file with the smallest pause: every 4096-byte chunk is followed by the
// pause, so the rate cannot pass 4096 bytes per pause. bound_ratio = time / that bound (>= 1).
void BM_ChannelPacedDownload(benchmark::State& state) {
    HttpRequestRecord rec{};
    rec.messageBase = kBase;
    rec.download = 1;
    rec.pauseMs = kSmallestPause;
    rec.timeoutMs = 15000;
    std::u16string url = wce::FromUtf8(gNginx->Url("/paced.bin"));
    hu::net::HttpGetEngine engine;
    double seconds = 0;
    for (auto _ : state) {
        engine.Apply(rec);
        DeleteFileW(u"\\paced.bin");
        std::uint32_t received = 0;
        auto t0 = std::chrono::steady_clock::now();
        std::uint32_t r = engine.Run(url, u"\\paced.bin", kPacedSize, [](UINT, WPARAM, LPARAM) {}, &received, 0, 0, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (r != 0) state.SkipWithError("paced download failed");
    }
    double boundSeconds = (kPacedSize / kChunk) * kSmallestPause / 1000.0;
    state.counters["bound_ms"] = boundSeconds * 1000;
    state.counters["bound_ratio"] = state.iterations() ? seconds / state.iterations() / boundSeconds : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPacedSize));
}
BENCHMARK(BM_ChannelPacedDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// ---- start-up latency through the daemons ----

std::chrono::steady_clock::time_point gFirstProgress;
bool gProgressSeen = false;
bool gFinished = false;

LRESULT CALLBACK ClientProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == kBase + 1 && !gProgressSeen) {
        gFirstProgress = std::chrono::steady_clock::now();
        gProgressSeen = true;
    }
    if ((m == kBase && l == 0) || m == kBase + 2) gFinished = true;
    if (m >= kBase && m <= kBase + 2) return 0;
    return DefWindowProcW(h, m, w, l);
}

bool PumpUntil(bool& flag, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    MSG msg;
    while (!flag && std::chrono::steady_clock::now() < end) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        if (!flag) Sleep(0);
    }
    return flag;
}

// The client's record by WM_COPYDATA to the daemon, until the requester's first progress message.
void BM_RequestStartupLatency(benchmark::State& state) {
    HWND daemon = FindWindowW(nullptr, kFeedwardenWindow);
    HttpRequestRecord rec{};
    rec.clientWindow = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(gClient));
    rec.messageBase = kBase;
    rec.download = 1;
    rec.pauseMs = kSmallestPause;
    rec.expectedSize = 4096;
    std::string url = gNginx->Url("/small.bin");
    std::strncpy(rec.url, url.c_str(), sizeof rec.url - 1);
    for (auto _ : state) {
        gProgressSeen = gFinished = false;
        COPYDATASTRUCT cds{kHttpRequestCopyData, sizeof rec, &rec};
        auto t0 = std::chrono::steady_clock::now();
        if (SendMessageW(daemon, WM_COPYDATA, reinterpret_cast<WPARAM>(gClient), reinterpret_cast<LPARAM>(&cds)) != 1 ||
            !PumpUntil(gProgressSeen, 10000)) {
            state.SkipWithError("no progress from the requester");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(gFirstProgress - t0).count());
        // The requester ends before the next request, so that each one finds a free channel.
        PumpUntil(gFinished, 10000);
        Sleep(50);
    }
}
BENCHMARK(BM_RequestStartupLatency)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void WriteFileOf(const fs::path& p, std::size_t n) {
    std::ofstream f(p, std::ios::binary);
    std::string block(1 << 16, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    for (std::size_t left = n; left;) {
        std::size_t k = std::min(left, block.size());
        f.write(block.data(), static_cast<std::streamsize>(k));
        left -= k;
    }
}

bool SetUpDaemons(const fs::path& bin, HANDLE* daemon) {
    fs::path flash = fs::path(wce::DeviceRoot()) / "ResidentFlash";
    std::error_code ec;
    fs::create_directories(flash, ec);
    fs::copy_file(bin / "HTTP.exe", flash / "HTTP.exe", fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    fs::copy_file(bin / "Feedwarden.exe", flash / "Feedwarden.exe", fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Vantelric\\WiFi", 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    DWORD connected = 5;
    RegSetValueExW(key, u"State", 0, REG_DWORD, reinterpret_cast<BYTE*>(&connected), sizeof connected);
    RegCloseKey(key);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(kFeedwardenProgram, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
        return false;
    *daemon = pi.hProcess;
    CloseHandle(pi.hThread);
    for (int i = 0; i < 500 && !FindWindowW(nullptr, kConMgrWindow); ++i) Sleep(10);
    Sleep(300);  // the connection manager posts the registry state to itself
    WNDCLASSW wc{};
    wc.lpfnWndProc = ClientProc;
    wc.lpszClassName = u"BenchNetClient";
    RegisterClassW(&wc);
    gClient = CreateWindowExW(0, u"BenchNetClient", u"Bench Net Client", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                              nullptr, nullptr);
    return gClient && FindWindowW(nullptr, kFeedwardenWindow);
}

}  // namespace

int main(int argc, char** argv) {
    std::string root = (fs::temp_directory_path() / "hu-bench-net-XXXXXX").string();
    if (!::mkdtemp(root.data())) return 1;
    ::setenv("DEVICE_ROOT", root.c_str(), 1);
    // Each request's channel is free as soon as its requester ends, so that runs do not queue.
    ::setenv(hu::net::CHttpBroker::kReleaseDelayTestVariable, "0", 1);
    fs::path docroot = fs::path(root) / "www";
    fs::create_directories(docroot);
    WriteFileOf(docroot / "large.bin", kLargeSize);
    WriteFileOf(docroot / "paced.bin", kPacedSize);
    WriteFileOf(docroot / "small.bin", 4096);
    char self[4096] = {};
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    fs::path bin = fs::path(std::string(self, n > 0 ? static_cast<std::size_t>(n) : 0)).parent_path();

    int rc = 1;
    int serverPid = 0;
    HANDLE daemon = nullptr;
    {
        nettest::Nginx nginx(docroot.string());
        gNginx = &nginx;
        std::string err;
        if (!nginx.Running()) {
            std::fprintf(stderr, "bench_network: nginx did not start\n");
        } else if (!wce::wm::StartServer("headless", &err, &serverPid, {}, 5000, true)) {
            std::fprintf(stderr, "bench_network: %s\n", err.c_str());
        } else if (!SetUpDaemons(bin, &daemon)) {
            std::fprintf(stderr, "bench_network: the daemons did not come up\n");
        } else {
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            rc = 0;
        }
        if (HWND w = FindWindowW(nullptr, kFeedwardenWindow)) PostMessageW(w, WM_CLOSE, 0, 0);
        if (daemon) {
            WaitForSingleObject(daemon, 10000);
            CloseHandle(daemon);
        }
        if (gClient) DestroyWindow(gClient);
        if (serverPid > 0) {
            wce::wm::StopServer();
            int status;
            ::waitpid(serverPid, &status, 0);
        }
        gNginx = nullptr;
    }
    wce::ShutdownDeviceRootForTests();  // the kernel region and its mappings
    std::error_code ec;
    fs::remove_all(root, ec);
    return rc;
}

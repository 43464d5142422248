// The launcher: `devicectl boot` to the first composed home screen (headless) beside the window
// server's own start in the same iteration (vs_server; goal within 3x), with the boot's trace; the CPU an idle launcher takes over 10 s with
// its clock and focus animation running (launcher_cpu_pct; goal at most 2 % of one core); a tap on
// each home icon until the started program's first window, beside starting that program directly
// (vs_direct); the launcher's CPU once a GPS replay it read has ended (the same goal as idle). Runs
// in a device root of its own, with the launcher and skin of the build's image.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "platform/core/devroot.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/devices/comm.h"
#include "platform/imaging/decode.h"
#include "platform/windowing/control.h"
#include "platform/windowing/wire.h"
#include "platform/windowing/winuser.h"

extern char** environ;

namespace wce {
void ShutdownDeviceRootForTests();  // removes the root's shared memory
}

namespace {

using bench::InChild;
using bench::UssMb;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path gBin;    // this benchmark's folder: winserver, launcher_testprog
fs::path gImage;  // the build's image of the device
constexpr char16_t kLauncher[] = u"\\ResidentFlash\\Launcher\\Launcher.exe";
constexpr RECT kIcon8 = {665, 318, 771, 424};   // a home icon the focus never starts on

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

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
    for (const auto end = Clock::now() + std::chrono::seconds(5); Clock::now() < end;) {
        if (ServerAnswers()) return pid;
        int status;
        if (::waitpid(pid, &status, WNOHANG) == pid) return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

void StopServer(pid_t pid) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

void Install(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
}

// The launcher, its skin and the stand-in program for the video player; no other program (a boot
// through devicectl installed the whole image; the launcher started here would start its resident
// programs, which nothing here ends).
bool InstallDevice() {
    const fs::path root = wce::DeviceRoot();
    std::error_code ec;
    fs::remove_all(root / "ResidentFlash", ec);
    if (!fs::exists(gImage / "ResidentFlash/Launcher/Launcher.exe")) return false;
    for (const char* sub : {"ResidentFlash/Launcher", "ResidentFlash/Common"}) {
        if (!fs::exists(gImage / sub)) continue;
        for (const auto& e : fs::recursive_directory_iterator(gImage / sub))
            if (e.is_regular_file()) Install(e.path(), root / fs::relative(e.path(), gImage));
    }
    for (const char* file : {"ResidentFlash/Spinres.dll", "ResidentFlash/YGO550.TTF"})
        if (fs::exists(gImage / file)) Install(gImage / file, root / file);
    if (fs::exists(gBin / "launcher_testprog"))
        Install(gBin / "launcher_testprog", root / "ResidentFlash/Movara/Movara.exe");
    return true;
}

// The home background's pixels of icon 8 as the 16-bit screen holds them; empty without the file.
std::vector<std::uint16_t> ExpectedIcon8() {
    std::ifstream f(gImage / "ResidentFlash/Launcher/MainRes/main_bg.png", std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    wce::imaging::Decoded d;
    if (bytes.empty() || wce::imaging::DecodePng(bytes.data(), bytes.size(), &d) != ERROR_SUCCESS || d.width != 800)
        return {};
    std::vector<std::uint16_t> out;
    for (int y = kIcon8.top; y < kIcon8.bottom; ++y)
        for (int x = kIcon8.left; x < kIcon8.right; ++x) {
            const std::uint8_t* p = &d.bgra[(static_cast<std::size_t>(y) * 800 + x) * 4];
            out.push_back(static_cast<std::uint16_t>(((p[2] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[0] >> 3)));
        }
    return out;
}

// Whether the 800x480 screen `px` shows the home background at icon 8 (each channel within one step).
bool Icon8Shown(const std::uint16_t* px, const std::vector<std::uint16_t>& expected) {
    std::size_t i = 0;
    for (int y = kIcon8.top; y < kIcon8.bottom; ++y)
        for (int x = kIcon8.left; x < kIcon8.right; ++x, ++i) {
            const std::uint16_t a = px[static_cast<std::size_t>(y) * 800 + x], b = expected[i];
            if (std::abs((a >> 11) - (b >> 11)) > 1 || std::abs(((a >> 5) & 63) - ((b >> 5) & 63)) > 1 ||
                std::abs((a & 31) - (b & 31)) > 1)
                return false;
        }
    return true;
}

bool HomeScreenShown(const std::vector<std::uint16_t>& expected) {
    std::vector<std::uint16_t> px;
    if (expected.empty() || !wce::wm::ReadScreen(false, &px) || px.size() < 800u * 480u) return false;
    return Icon8Shown(px.data(), expected);
}

// The composed screen where the server composes it (its shared memory, read-only), for looks that
// cost no more than the icon's pages: a whole-screen read through the server costs 150-250 ms of
// fresh pages at load 30, longer than what the boot's last step is timed for.
class ScreenView {
public:
    ~ScreenView() {
        if (px_) ::munmap(const_cast<std::uint16_t*>(px_), kBytes);
    }
    bool Shows(const std::vector<std::uint16_t>& expected) {
        if (!px_) {
            const int fd = ::shm_open(wce::wm::ScreenShmName().c_str(), O_RDONLY | O_CLOEXEC, 0);
            if (fd < 0) return false;
            void* p = ::mmap(nullptr, kBytes, PROT_READ, MAP_SHARED, fd, 0);
            ::close(fd);
            if (p == MAP_FAILED) return false;
            px_ = static_cast<const std::uint16_t*>(p);
        }
        return !expected.empty() && Icon8Shown(px_, expected);
    }

private:
    static constexpr std::size_t kBytes = 800u * 480u * 2u;
    const std::uint16_t* px_ = nullptr;
};

struct Launcher {
    PROCESS_INFORMATION pi{};
    bool Start() {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        return CreateProcessW(kLauncher, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != FALSE;
    }
    void Stop() {
        if (!pi.hProcess) return;
        if (HWND w = FindWindowW(nullptr, u"Launcher")) PostMessageW(w, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) ::kill(static_cast<pid_t>(pi.dwProcessId), SIGKILL);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        pi = {};
    }
};

// Waits for the launcher's window, then for the home background on the screen. Returns the time
// the home screen showed (or, when the background never shows, the time the window showed, with
// *drawn false); a negative value when the launcher never showed.
double WaitHome(Clock::time_point t0, const std::vector<std::uint16_t>& expected, bool* drawn) {
    *drawn = false;
    const auto end = Clock::now() + std::chrono::seconds(20);
    double shownAt = -1;
    while (Clock::now() < end) {
        HWND w = FindWindowW(nullptr, u"Launcher");
        if (w && IsWindowVisible(w)) {
            shownAt = Seconds(t0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (shownAt < 0) return -1;
    for (const auto drawEnd = Clock::now() + std::chrono::seconds(3); Clock::now() < drawEnd;) {
        if (HomeScreenShown(expected)) {
            *drawn = true;
            return Seconds(t0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return shownAt;
}

double ServerStartSeconds() {
    static const double s = [] {
        std::vector<double> runs;
        for (int i = 0; i < 11; ++i) {
            const auto t0 = Clock::now();
            const pid_t pid = StartHeadless();
            runs.push_back(Seconds(t0));
            if (pid > 0) StopServer(pid);
        }
        std::sort(runs.begin(), runs.end());
        return runs[runs.size() / 2];
    }();
    return s;
}

void BM_HeadlessServerStart(benchmark::State& state) {
    ServerStartSeconds();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const pid_t pid = StartHeadless();
        state.SetIterationTime(Seconds(t0));
        if (pid < 0) {
            state.SkipWithError("the window server did not come up");
            break;
        }
        StopServer(pid);
    }
}
BENCHMARK(BM_HeadlessServerStart)->UseManualTime()->Unit(benchmark::kMillisecond);

bool WaitWindow(const char16_t* title, int timeoutMs) {
    for (const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs); Clock::now() < end;) {
        HWND w = FindWindowW(nullptr, title);
        if (w && IsWindowVisible(w)) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

void CloseAndWait(const char16_t* title) {
    HWND w = FindWindowW(nullptr, title);
    if (!w) return;
    PostMessageW(w, WM_CLOSE, 0, 0);
    for (int i = 0; i < 1000 && IsWindow(w); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Every file of the build's image into the device root (what a booted device runs), the stand-in
// for the video player in its program's place.
void InstallImage() {
    InstallDevice();
    const fs::path root = wce::DeviceRoot();
    for (const auto& e : fs::recursive_directory_iterator(gImage))
        if (e.is_regular_file() && !fs::exists(root / fs::relative(e.path(), gImage)))
            Install(e.path(), root / fs::relative(e.path(), gImage));
}

// Runs a program to its end with its output into `out` (empty: none); its exit code, -1 when it
// could not start.
int RunToEnd(const std::vector<std::string>& args, const fs::path& out) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The steps `devicectl boot --trace` wrote ("boot trace: STEP  N ms  (clock US us)"), each as
// seconds from t0.
std::vector<std::pair<std::string, double>> ReadBootTrace(const fs::path& file, Clock::time_point t0) {
    std::vector<std::pair<std::string, double>> out;
    std::ifstream in(file);
    const long long base = std::chrono::duration_cast<std::chrono::microseconds>(t0.time_since_epoch()).count();
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("boot trace: ", 0) != 0) continue;
        const std::size_t clock = line.find("(clock ");
        const std::size_t ms = line.rfind(" ms", clock);
        if (clock == std::string::npos || ms == std::string::npos) continue;
        std::string step = line.substr(12, ms - 12);
        step.erase(step.find_last_not_of(" 0123456789.") + 1);
        out.emplace_back(step, static_cast<double>(std::atoll(line.c_str() + clock + 7) - base) / 1e6);
    }
    return out;
}

// What a user sees: from `devicectl boot` until the home background is composed on the screen,
// beside the window server's own start in the same iteration (vs_server; goal within 3x and under
// 0.1 s on an idle machine). Each iteration prints the boot's trace (ms from the command's spawn),
// and the counters give each step's mean.
void BM_BootToHomeScreen(benchmark::State& state) {
    if (!InstallDevice() || !fs::exists(gBin / "devicectl")) {
        state.SkipWithError("no launcher or devicectl in the build");
        return;
    }
    InstallImage();
    const std::vector<std::uint16_t> expected = ExpectedIcon8();
    const std::string devicectl = (gBin / "devicectl").string();
    const fs::path traceFile = fs::path(wce::DeviceRoot()) / "boot-trace.txt";
    std::vector<std::pair<std::string, double>> sums;  // step -> seconds, summed over the iterations
    double total = 0, floor = 0;
    bool allDrawn = true;
    auto add = [&](const std::string& step, double s) {
        for (auto& [name, sum] : sums)
            if (name == step) {
                sum += s;
                return;
            }
        sums.emplace_back(step, s);
    };
    for (auto _ : state) {
        // The floor: the server alone, from its spawn until it answers.
        const auto f0 = Clock::now();
        const pid_t server = StartHeadless();
        const double serverStart = Seconds(f0);
        if (server < 0) {
            state.SkipWithError("the window server did not come up");
            break;
        }
        StopServer(server);
        const auto t0 = Clock::now();
        std::vector<double> r = InChild([&] {
            const pid_t boot = [&] {
                std::vector<char*> argv;
                std::vector<std::string> args{devicectl, "boot", "--no-wait", "--trace"};
                for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
                argv.push_back(nullptr);
                posix_spawn_file_actions_t fa;
                posix_spawn_file_actions_init(&fa);
                posix_spawn_file_actions_addopen(&fa, 1, traceFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
                pid_t pid = -1;
                if (::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
                posix_spawn_file_actions_destroy(&fa);
                return pid;
            }();
            if (boot < 0) return std::vector<double>{};
            bool drawn = false;
            ScreenView screen;
            double window = -1, home = -1, lastMiss = -1;  // lastMiss: when the last look that missed began
            for (const auto end = Clock::now() + std::chrono::seconds(20); Clock::now() < end;) {
                if (window < 0) {
                    HWND w = FindWindowW(nullptr, u"Launcher");
                    if (w && IsWindowVisible(w)) window = Seconds(t0);
                }
                const double look = Seconds(t0);
                if (window >= 0 && screen.Shows(expected)) {
                    home = Seconds(t0);
                    drawn = true;
                    break;
                }
                if (window >= 0) lastMiss = look;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            ::waitpid(boot, nullptr, 0);
            if (!drawn) home = window;
            return std::vector<double>{window, home, drawn ? 1.0 : 0.0, lastMiss};
        });
        RunToEnd({devicectl, "stop"}, {});
        if (r.size() != 4 || r[1] < 0) {
            state.SkipWithError("the launcher did not come up");
            break;
        }
        std::string line = "boot trace (ms from devicectl's spawn):";
        for (const auto& [step, at] : ReadBootTrace(traceFile, t0)) {
            add(step, at);
            line += " " + step + " " + std::to_string(static_cast<int>(at * 1000.0 + 0.5)) + ",";
        }
        add("launcher window shown", r[0]);
        add("home picture composed", r[1]);
        // The picture came between the last look that missed it and the look that found it.
        char tail[200];
        std::snprintf(tail, sizeof tail,
                      " launcher window shown %.1f, home picture composed %.1f (last look without it began %.1f; "
                      "server alone %.1f)",
                      r[0] * 1000.0, r[1] * 1000.0, r[3] * 1000.0, serverStart * 1000.0);
        std::fprintf(stderr, "%s%s\n", line.c_str(), tail);
        allDrawn = allDrawn && r[2] != 0;
        bench::CountLoad(state);
        state.SetIterationTime(r[1]);
        total += r[1];
        floor += serverStart;
    }
    if (state.iterations() && floor > 0) {
        const double n = static_cast<double>(state.iterations());
        state.counters["vs_server"] = total / floor;
        state.counters["server_ms"] = floor / n * 1000.0;
        // 0: the home background never showed; the time is the launcher window's.
        state.counters["home_drawn"] = allDrawn ? 1 : 0;
        int i = 0;
        for (const auto& [step, sum] : sums) {
            std::string key = "t" + std::to_string(i++) + "_";
            for (char c : step) key += c == ' ' ? '_' : c;
            state.counters[key + "_ms"] = sum / n * 1000.0;
        }
    }
}
BENCHMARK(BM_BootToHomeScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// CPU seconds a process has used (user and system).
double CpuSeconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    std::string cur;
    for (char c : stat.substr(close + 2)) {
        if (c == ' ') {
            fields.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (fields.size() < 13) return 0;
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
}

// The launcher left alone on its home screen for 10 s (its start-up over); at the end, its own
// memory and the server's (goal at most 4 MB each) beside a plain program's of the same layer.
void BM_IdleLauncherCpu(benchmark::State& state) {
    if (!InstallDevice()) {
        state.SkipWithError("no launcher in the build's image");
        return;
    }
    const std::vector<std::uint16_t> expected = ExpectedIcon8();
    const pid_t server = StartHeadless();
    for (auto _ : state) {
        std::vector<double> r = server < 0 ? std::vector<double>{} : InChild([&] {
            Launcher launcher;
            bool drawn = false;
            if (!launcher.Start() || WaitHome(Clock::now(), expected, &drawn) < 0) {
                launcher.Stop();
                return std::vector<double>{};
            }
            std::this_thread::sleep_for(std::chrono::seconds(2));  // past the auto-run step
            const pid_t pid = static_cast<pid_t>(launcher.pi.dwProcessId);
            const double c0 = CpuSeconds(pid), s0 = CpuSeconds(server);
            const auto t0 = Clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(10));
            const double wall = Seconds(t0);
            std::vector<double> out{wall, (CpuSeconds(pid) - c0) / wall * 100.0, (CpuSeconds(server) - s0) / wall * 100.0,
                                    drawn ? 1.0 : 0.0, UssMb(pid), UssMb(server)};
            launcher.Stop();
            // The floor: the stand-in program on its window, as long settled.
            PROCESS_INFORMATION pi{};
            STARTUPINFOW si{};
            si.cb = sizeof si;
            double plain = 0;
            if (CreateProcessW(u"\\ResidentFlash\\Movara\\Movara.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &si, &pi)) {
                if (WaitWindow(u"Movara", 5000)) {
                    std::this_thread::sleep_for(std::chrono::seconds(2));
                    plain = UssMb(static_cast<pid_t>(pi.dwProcessId));
                }
                CloseAndWait(u"Movara");
                WaitForSingleObject(pi.hProcess, 5000);
                CloseHandle(pi.hProcess);
                CloseHandle(pi.hThread);
            }
            out.push_back(plain);
            return out;
        });
        if (r.size() != 7) {
            state.SkipWithError("the launcher did not come up");
            break;
        }
        state.SetIterationTime(r[0]);
        state.counters["launcher_cpu_pct"] = r[1];
        state.counters["server_cpu_pct"] = r[2];
        state.counters["home_drawn"] = r[3];
        state.counters["launcher_uss_mb"] = r[4];
        state.counters["server_uss_mb"] = r[5];
        state.counters["plain_program_uss_mb"] = r[6];
    }
    if (server > 0) StopServer(server);
}
BENCHMARK(BM_IdleLauncherCpu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The launcher's CPU over 5 s after the GPS receiver went away (a replay of a short drive into its
// port ended while the launcher read it): goal the idle launcher's, at most 2 % of one core
// (launcher_cpu_pct); the GPS reader waits for the line to come back instead of polling it.
void BM_LauncherCpuAfterGpsReplay(benchmark::State& state) {
    if (!InstallDevice() || !fs::exists(gBin / "devicectl")) {
        state.SkipWithError("no launcher or devicectl in the build");
        return;
    }
    const fs::path log = fs::path(wce::DeviceRoot()) / "short-drive.nmea";
    {
        std::ofstream out(log, std::ios::binary);
        for (int s = 0; s < 10; ++s) {
            char body[96];
            std::snprintf(body, sizeof body, "GPRMC,0102%02d,A,3730.0000,N,12700.0000,E,1.0,2.0,070812,,", s);
            unsigned sum = 0;
            for (const char* c = body; *c; ++c) sum ^= static_cast<unsigned char>(*c);
            char line[128];
            std::snprintf(line, sizeof line, "$%s*%02X\r\n", body, sum);
            out << line;
        }
    }
    const std::vector<std::uint16_t> expected = ExpectedIcon8();
    const pid_t server = StartHeadless();
    for (auto _ : state) {
        std::vector<double> r = server < 0 ? std::vector<double>{} : InChild([&] {
            // The receiver first, then the launcher (as the README's first steps do).
            const pid_t replay = Spawn({(gBin / "devicectl").string(), "gps", "replay", log.string(), "--rate", "2"});
            if (replay < 0) return std::vector<double>{};
            for (const auto end = Clock::now() + std::chrono::seconds(60);
                 wce::ComHostDevice(7).empty() && Clock::now() < end;)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            Launcher launcher;
            bool drawn = false;
            if (!launcher.Start() || WaitHome(Clock::now(), expected, &drawn) < 0) {
                launcher.Stop();
                ::kill(replay, SIGKILL);
                ::waitpid(replay, nullptr, 0);
                return std::vector<double>{};
            }
            ::waitpid(replay, nullptr, 0);  // the drive is over: the port's far end is gone
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const pid_t pid = static_cast<pid_t>(launcher.pi.dwProcessId);
            const double c0 = CpuSeconds(pid);
            const auto t0 = Clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(5));
            const double wall = Seconds(t0);
            std::vector<double> out{wall, (CpuSeconds(pid) - c0) / wall * 100.0};
            launcher.Stop();
            return out;
        });
        if (r.size() != 2) {
            state.SkipWithError("the launcher did not come up");
            break;
        }
        state.SetIterationTime(r[0]);
        state.counters["launcher_cpu_pct"] = r[1];
    }
    if (server > 0) StopServer(server);
}
BENCHMARK(BM_LauncherCpuAfterGpsReplay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The home icons and the programs they start (each program's stand-in shows a window titled with
// its file name). The navigation program (icon 0) and the GPS program (icon 3) start from a card
// only, and the bench has none.
struct HomeIcon {
    int icon;
    const char16_t* path;
    const char16_t* title;
};
constexpr HomeIcon kTapIcons[] = {
    {1, u"\\ResidentFlash\\Telvisto\\Telvisto.exe", u"Telvisto"},
    {2, u"\\ResidentFlash\\OdolinePlus\\OdolinePlus.exe", u"OdolinePlus"},
    {4, u"\\ResidentFlash\\Movara\\Movara.exe", u"Movara"},
    {5, u"\\ResidentFlash\\Sonelle\\Sonelle.exe", u"Sonelle"},
    {6, u"\\ResidentFlash\\Photino\\Photino.exe", u"Photino"},
    {7, u"\\ResidentFlash\\Infocask\\Infocask.exe", u"Infocask"},
    {8, u"\\ResidentFlash\\Setting\\Setting.exe", u"Setting"},
};
constexpr RECT kHomeIconRects[9] = {
    {67, 74, 259, 266},   {540, 74, 732, 266},  {29, 318, 135, 424},  {135, 318, 241, 424}, {241, 318, 347, 424},
    {347, 318, 453, 424}, {453, 318, 559, 424}, {559, 318, 665, 424}, {665, 318, 771, 424},
};

// The stand-in installed as a program of the device (a host path under the root).
void InstallStandIn(const char16_t* devicePath) {
    std::string rel;
    for (const char16_t* p = devicePath + 1; *p; ++p) rel += *p == u'\\' ? '/' : static_cast<char>(*p);
    Install(gBin / "launcher_testprog", fs::path(wce::DeviceRoot()) / rel);
}

// One program started directly until its window shows (then closed): the floor of a start.
double DirectStart(const HomeIcon& p) {
    const auto t0 = Clock::now();
    PROCESS_INFORMATION pi{};
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (!CreateProcessW(p.path, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
    const bool shown = WaitWindow(p.title, 5000);
    const double s = Seconds(t0);
    CloseAndWait(p.title);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return shown ? s : -1;
}

// A tap on a home icon until the program's window shows, each beside a direct start of the same
// program in the same iteration (vs_direct; goal within 1.2x). The press frame's pause (150 ms
// from the touch) is part of a tap as the launcher is built: tap_ms and vs_direct time a touch
// whose release comes at once, from its press; release_vs_direct times a finger held 250 ms, from
// its release, the part of the wait the launcher adds once the finger is up.
void BM_TapToFirstWindow(benchmark::State& state) {
    const HomeIcon& target = kTapIcons[state.range(0)];
    if (!InstallDevice() || !fs::exists(gBin / "launcher_testprog")) {
        state.SkipWithError("no launcher or stand-in program in the build");
        return;
    }
    const std::vector<std::uint16_t> expected = ExpectedIcon8();
    const int taps = 7;
    const RECT& rc = kHomeIconRects[target.icon];
    const POINT at = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    const pid_t server = StartHeadless();
    // One session: the launcher booted once, then seven rounds of a direct start, a quick tap and a
    // held tap, each timed until the window shows. Results: direct, tap, held release, ...
    std::vector<double> r = server < 0 ? std::vector<double>{} : InChild([&] {
        Launcher launcher;
        bool drawn = false;
        std::vector<double> out;
        if (!launcher.Start() || WaitHome(Clock::now(), expected, &drawn) < 0) {
            launcher.Stop();
            return out;
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));  // taps count once the auto-run step has run
        // Installed once the resident programs were started: the stand-in for the T-DMB program
        // would show its window as one of them.
        InstallStandIn(target.path);
        HWND home = FindWindowW(nullptr, u"Launcher");
        auto waitHome = [&] {
            for (int j = 0; j < 500 && GetForegroundWindow() != home; ++j)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // past the launcher's start wait
        };
        for (int i = 0; i < taps; ++i) {
            waitHome();
            const double direct = DirectStart(target);
            if (direct < 0) break;
            waitHome();
            auto t0 = Clock::now();
            wce::wm::InjectInput(wce::wm::InjectKind::TouchDown, at.x, at.y, 0);
            wce::wm::InjectInput(wce::wm::InjectKind::TouchUp, at.x, at.y, 0);
            bool shown = WaitWindow(target.title, 5000);
            const double tap = Seconds(t0);
            CloseAndWait(target.title);
            if (!shown) break;
            waitHome();
            wce::wm::InjectInput(wce::wm::InjectKind::TouchDown, at.x, at.y, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            t0 = Clock::now();
            wce::wm::InjectInput(wce::wm::InjectKind::TouchUp, at.x, at.y, 0);
            shown = WaitWindow(target.title, 5000);
            const double held = Seconds(t0);
            CloseAndWait(target.title);
            if (!shown) break;
            out.insert(out.end(), {direct, tap, held});
        }
        launcher.Stop();
        return out;
    });
    if (server > 0) StopServer(server);
    if (r.size() < 3) {
        state.SkipWithError(r.empty() ? "the launcher did not come up" : "no program started from the icon");
        return;
    }
    double direct = 0, tap = 0, held = 0;
    std::vector<double> heldRatios;
    std::size_t next = 0;
    for (auto _ : state) {
        if (next + 3 > r.size()) next = r.size() - 3;
        state.SetIterationTime(r[next + 1]);
        direct += r[next];
        tap += r[next + 1];
        held += r[next + 2];
        heldRatios.push_back(r[next + 2] / r[next]);
        next += 3;
    }
    if (state.iterations() && direct > 0) {
        const double n = static_cast<double>(state.iterations());
        state.counters["icon"] = target.icon;
        state.counters["direct_ms"] = direct / n * 1000.0;
        state.counters["tap_ms"] = tap / n * 1000.0;
        state.counters["release_ms"] = held / n * 1000.0;
        state.counters["vs_direct"] = tap / direct;
        state.counters["release_vs_direct"] = held / direct;
        // Each round's release against the direct start just before it: one slow start of the
        // program among the rounds moves the means' ratio, not this one.
        state.counters["release_median"] = bench::Median(heldRatios);
    }
}
BENCHMARK(BM_TapToFirstWindow)
    ->DenseRange(0, static_cast<int>(std::size(kTapIcons)) - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

}  // namespace

int main(int argc, char** argv) {
    const std::string root = bench::MakeDeviceRoot("hu-bench-launcher-XXXXXX");
    if (root.empty()) return 1;
    gBin = bench::ExecutableDir();
    gImage = gBin.parent_path() / "image";
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wce::ShutdownDeviceRootForTests();
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}

// The device host: named events, the backlight's follower, restarts; and the boot of the device.
#include "platform/devices/device_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/detach.h"
#include "platform/core/devroot.h"
#include "platform/core/handles.h"
#include "platform/core/kernel.h"
#include "platform/core/pathmap.h"
#include "platform/core/process.h"
#include "platform/core/sync.h"
#include "platform/core/utf.h"
#include "platform/devices/device_block.h"
#include "platform/devices/flash_slot.h"
#include "platform/devices/flash_store.h"
#include "platform/devices/platform_events.h"
#include "platform/devices/sim_device.h"
#include "platform/devices/supervisor.h"
#include "platform/registry/registry.h"
#include "platform/windowing/control.h"
#include "platform/windowing/server_start.h"
#include "platform/windowing/system.h"

extern char** environ;

namespace wce::dev {
namespace {

constexpr char16_t kLauncher[] = u"\\ResidentFlash\\Launcher\\Launcher.exe";

std::atomic<const StopSignal*> g_stop{nullptr};
std::mutex g_restartMu;  // one restart at a time: asked for, or after a death

void OnTerm(int) {
    if (const StopSignal* s = g_stop.load()) s->Set();
}

// Signalled when a restart was asked for since the last one seen.
class RestartWait : public Waitable {
public:
    explicit RestartWait(std::uint32_t seen) : seen_(seen) {}
    ObjKind Kind() const override { return ObjKind::Other; }
    bool TryAcquire(bool*) override {
        std::uint32_t now = Block()->restartRequests;
        if (now == seen_) return false;
        seen_ = now;
        return true;
    }

private:
    std::uint32_t seen_;
};

// Looks again soon at first (what is waited for at boot comes within milliseconds), then every
// 20 ms.
bool WaitFor(const std::function<bool()>& done, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    auto step = std::chrono::microseconds(250);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(step);
        step = std::min(step * 2, std::chrono::microseconds(20000));
    }
    return true;
}

// Waits until a process sent SIGKILL is gone. The kill cannot be refused, so the wait has no limit a
// busy machine could reach (a large process's exit takes long to give its memory back, and until
// then it still maps the device's shared state); the guard only ends a wait for a process the kernel
// never lets go of.
void WaitKilled(int pid, std::uint64_t start) {
    WaitFor([&] { return !kernel::ProcessAlive(pid, start); }, 120000);
}

// The executable a process runs, as the host names it ("" when gone or not ours to read).
std::string ExeOf(int pid) {
    char buf[4096];
    const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// The running programs of this device root: every process whose executable lies in the root, from
// the host's list of processes, also one the device's process table does not hold (yet): a program
// whose starter was ended before it entered it there, or a starter's child on its way to its own
// image; and the device's programs that run from a checked copy of their file (a card program, whose
// image is sealed memory rather than a file of the root). Tests and host tools, outside the root,
// are not among them.
std::vector<kernel::ProcessEntry> RootPrograms() {
    std::vector<kernel::ProcessEntry> out;
    const std::string root = DeviceRoot();
    const int self = static_cast<int>(::getpid());
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* e = ::readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(e->d_name, &end, 10);
            if (pid <= 0 || *end != '\0' || pid == self) continue;
            if (!HostPathInside(ExeOf(static_cast<int>(pid)), root)) continue;
            kernel::ProcessEntry p;
            p.pid = static_cast<int>(pid);
            p.startTime = kernel::ProcessStartTime(p.pid);
            if (p.startTime != 0) out.push_back(std::move(p));
        }
        ::closedir(proc);
    }
    for (auto& p : kernel::ListProcesses()) {
        if (p.pid == self || std::any_of(out.begin(), out.end(), [&](const auto& o) { return o.pid == p.pid; })) continue;
        if (ExeOf(p.pid).rfind("/memfd:", 0) == 0) out.push_back(std::move(p));
    }
    return out;
}

// The power cycle: every program of the root ends, the window server and the launcher start again.
void Restart() {
    std::string display;
    {
        kernel::Lock lock;
        DeviceBlock* b = Block();
        ++b->restarts;
        display.assign(b->display, strnlen(b->display, sizeof b->display));
        b->suspended = 0;
        ++b->wakeGen;
    }
    kernel::WakeAll();
    DeviceLog("HOST", "the unit restarts");
    EndRootPrograms();
    StopWindowServer();
    ResetPlatformEvents();
    FollowBacklightSetting();
    BootReport report;
    if (!BootDevice(display.empty() ? "headless" : display, &report)) DeviceLog("HOST", "restart failed: " + report.error);
}

}  // namespace

// This program's host path (the host is devicectl; the watchdog is devicectl too).
static std::string SelfProgram() { return ExeOf(static_cast<int>(::getpid())); }

int EndRootPrograms() {
    int n = static_cast<int>(RootPrograms().size());
    if (wm::ServerRunning() && wm::CloseAllWindows() > 0) WaitFor([] { return RootPrograms().empty(); }, 2000);
    const auto left = RootPrograms();
    for (auto& p : left) ::kill(p.pid, SIGKILL);
    for (auto& p : left) {
        WaitKilled(p.pid, p.startTime);
        kernel::MarkExited(p.pid, p.startTime, 1);
    }
    return n;
}

bool StopWindowServer() {
    const int pid = wm::ServerPid();
    if (pid <= 0) return false;
    const std::uint64_t start = kernel::ProcessStartTime(pid);
    // Asked first (the device's own tool may), then on SIGTERM it ends cleanly (its shared memory is
    // removed); one that does not is killed. Either way it has ended on return: its mapping of the
    // root's region is gone.
    auto ended = [&] { return !kernel::ProcessAlive(pid, start); };
    if (!wm::StopServer() || !WaitFor(ended, 3000)) ::kill(pid, SIGTERM);
    if (!WaitFor(ended, 3000)) {
        ::kill(pid, SIGKILL);
        WaitKilled(pid, start);
    }
    return true;
}

bool BootDevice(const std::string& display, BootReport* report,
                const std::function<bool(std::string*)>& beforeLauncher) {
    *report = BootReport{};
    struct Noted {
        ~Noted() { NoteBoot(); }  // the host looks again at what runs, however the boot went
    } noted;
    auto mark = [&](const char* step) { report->trace.emplace_back(step, std::chrono::steady_clock::now()); };
    // The server's process starts first and comes up while the flash steps run and the launcher's
    // process starts: the launcher's first connection waits for it (wm::ServerStarting).
    int serverPid = 0;
    if (wm::ServerRunning()) {
        report->serverWasRunning = true;
    } else if (!wm::SpawnServer(display, &report->error, &serverPid)) {
        return false;
    }
    report->serverPid = serverPid;
    // A boot that cannot go on leaves no server of its own behind.
    auto endServer = [&] {
        if (serverPid <= 0) return;
        std::string ignored;
        if (!wm::WaitServerUp(serverPid, &ignored) || !wm::StopServer()) ::kill(serverPid, SIGTERM);
        if (!WaitFor([&] { return !kernel::ProcessAlive(serverPid, 0); }, 3000)) ::kill(serverPid, SIGKILL);
    };
    FinishFlashSwitchAtBoot();  // an update's switch is finished or its slot dropped
    mark("flash switch");
    {
        // The update lock lives in the running unit's driver: a boot starts unlocked.
        kernel::Lock lock;
        DeviceBlock* b = Block();
        b->svdLocked = 0;
        b->svdHolderPid = 0;
        b->svdHolderStart = 0;
    }
    MountFlashPartitionsAtBoot();
    mark("partitions mounted");
    if (beforeLauncher && !beforeLauncher(&report->error)) {
        endServer();
        return false;
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const BOOL started =
        CreateProcessW(kLauncher, nullptr, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi);
    if (started) mark("launcher started");
    const DWORD err = started ? ERROR_SUCCESS : GetLastError();
    if (serverPid > 0) {
        if (!wm::WaitServerUp(serverPid, &report->error)) {
            if (started) {
                ::kill(static_cast<pid_t>(pi.dwProcessId), SIGKILL);
                CloseHandle(pi.hProcess);
                CloseHandle(pi.hThread);
            }
            ::kill(serverPid, SIGKILL);
            return false;
        }
    }
    mark("window server answers");
    if (!started) {
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
            report->launcherMissing = true;
            return true;
        }
        report->error = "cannot start the launcher (error " + std::to_string(err) + ")";
        return false;
    }
    report->launcherPid = static_cast<int>(pi.dwProcessId);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return true;
}

void FollowBacklightSetting() {
    DWORD level = wce::reg::GetDword(HKEY_LOCAL_MACHINE, u"ControlPanel\\BackLight", u"ACBacklightLevel", 0xFFFFFFFFu);
    if (level == 0xFFFFFFFFu) return;  // not set: the backlight keeps its level
    if (level > 10) {
        DeviceLog("BKL1", "ACBacklightLevel " + std::to_string(static_cast<int>(level)) + " is outside 0-10: taken as 10");
        level = 10;
    }
    kernel::Lock lock;
    Block()->backlight = level;
    ++Block()->backlightChanges;
}

bool DeviceHostRunning() {
    kernel::Lock lock;
    DeviceBlock* b = Block();
    return b->hostReady && Alive(b->hostPid, b->hostStart);
}

bool StartDeviceHost(const std::string& program, const std::string& display, std::string* error) {
    int pid = 0;
    return SpawnDeviceHost(program, display, &pid, error) && WaitDeviceHost(pid, error);
}

bool SpawnDeviceHost(const std::string& program, const std::string& display, int* pidOut, std::string* error,
                     bool eventsMade) {
    *pidOut = 0;
    if (DeviceHostRunning()) return true;
    {
        kernel::Lock lock;
        DeviceBlock* b = Block();
        std::memset(b->display, 0, sizeof b->display);
        std::memcpy(b->display, display.data(), std::min(display.size(), sizeof b->display - 1));
    }
    DeviceRoot();  // DEVICE_ROOT is set for the host
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    wce::DetachedStart(&attr);
    const char* argv[] = {program.c_str(), "host", "--display", display.c_str(), eventsMade ? "--events-made" : nullptr,
                          nullptr};
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), &fa, &attr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        *error = "cannot start the device host: " + std::string(std::strerror(rc));
        return false;
    }
    *pidOut = pid;
    return true;
}

bool WaitDeviceHost(int pid, std::string* error) {
    // Until it is ready or has ended (a busy machine may take seconds to start it); the limit only
    // ends a wait for a host that does neither.
    WaitFor([&] { return DeviceHostRunning() || (pid > 0 && !kernel::ProcessAlive(pid, 0)); }, 120000);
    if (DeviceHostRunning()) return true;
    *error = "the device host did not come up";
    if (pid > 0) ::kill(pid, SIGKILL);
    return false;
}

bool StopDeviceHost() {
    int pid;
    std::uint64_t start;
    {
        kernel::Lock lock;
        pid = Block()->hostPid;
        start = Block()->hostStart;
    }
    if (!Alive(pid, start)) return false;
    ::kill(pid, SIGTERM);
    if (!WaitFor([&] { return !Alive(pid, start); }, 3000)) {
        ::kill(pid, SIGKILL);
        WaitKilled(pid, start);
    }
    return true;
}

int RunDeviceHost(const std::string& display, bool eventsMade) {
    StopSignal stop;
    g_stop = &stop;
    struct sigaction sa {};
    sa.sa_handler = OnTerm;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    const std::int32_t self = static_cast<std::int32_t>(::getpid());
    std::uint32_t seen;
    {
        kernel::Lock lock;
        DeviceBlock* b = Block();
        if (b->hostReady && b->hostPid != self && Alive(b->hostPid, b->hostStart)) {
            g_stop = nullptr;
            return 1;  // one host per root
        }
        b->hostPid = self;
        b->hostStart = kernel::SelfStartTime();
        b->hostReady = 0;
        std::memset(b->display, 0, sizeof b->display);
        std::memcpy(b->display, display.data(), std::min(display.size(), sizeof b->display - 1));
        seen = b->restartRequests;
    }
    // Made by the boot that started this host (programs may use them already): taken as they are.
    std::vector<HANDLE> events = CreatePlatformEvents(!eventsMade);
    HANDLE backlight = OpenEventW(EVENT_ALL_ACCESS, FALSE, kEventBacklightChange);
    HANDLE restart = AddHandle(std::make_shared<RestartWait>(seen));
    HANDLE quit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    RootRemoval root;
    {
        kernel::Lock lock;
        Block()->hostReady = 1;
    }
    kernel::WakeAll();
    // The boot goes on once the events are up; the stored backlight level (the registry's first
    // opening in this process) is followed meanwhile, long before any program reads it.
    FollowBacklightSetting();
    DeviceLog("HOST", "the platform's events are up");
    std::thread supervisor([&] { Supervise(stop, g_restartMu, Restart, SelfProgram()); });
    // The backlight setting's changes and the restarts asked for, each as it comes.
    std::thread requests([&] {
        HANDLE waits[3];
        DWORD count = 0;
        for (HANDLE h : {quit, backlight, restart})
            if (h) waits[count++] = h;
        while (!stop.IsSet()) {
            // Without the quit event the stop is looked at now and then instead.
            const DWORD r = WaitForMultipleObjects(count, waits, FALSE, quit ? INFINITE : 500);
            if (r == WAIT_FAILED) break;
            if (r >= WAIT_OBJECT_0 + count) continue;
            const HANDLE h = waits[r - WAIT_OBJECT_0];
            if (h == quit) break;
            if (h == backlight) FollowBacklightSetting();
            if (h == restart) {
                std::lock_guard<std::mutex> g(g_restartMu);
                Restart();
            }
        }
    });
    // Until a stop (devicectl stop's signal) or the root's removal.
    while (!stop.IsSet() && !root.Gone()) {
        pollfd fds[2] = {{stop.Fd(), POLLIN, 0}, {root.Fd(), POLLIN, 0}};
        ::poll(fds, 2, stop.Fd() >= 0 && root.Fd() >= 0 ? -1 : 500);
    }
    stop.Set();
    if (quit) SetEvent(quit);
    supervisor.join();
    if (requests.joinable()) requests.join();
    {
        kernel::Lock lock;
        DeviceBlock* b = Block();
        if (b->hostPid == self) {
            b->hostReady = 0;
            b->hostPid = 0;
        }
    }
    g_stop = nullptr;
    if (quit) CloseHandle(quit);
    CloseHandle(restart);
    if (backlight) CloseHandle(backlight);
    for (HANDLE h : events) CloseHandle(h);
    return 0;
}

}  // namespace wce::dev

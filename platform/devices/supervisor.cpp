// Supervision of the resident programs: the host's watch over the window server and the launcher,
// and the watchdog's over the host.
#include "platform/devices/supervisor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/kernel.h"
#include "platform/core/process.h"
#include "platform/core/utf.h"
#include "platform/devices/device_block.h"
#include "platform/devices/device_host.h"
#include "platform/devices/sim_device.h"
#include "platform/windowing/control.h"

extern char** environ;

namespace wce::dev {
namespace {

constexpr char16_t kLauncher[] = u"\\ResidentFlash\\Launcher\\Launcher.exe";
constexpr int kLookMs = 500;  // how often a loop looks again at the block (a boot, the root removed)

// A process watched through its descriptor, which becomes readable when it ends.
struct Watched {
    int pid = 0;
    std::uint64_t start = 0;
    int fd = -1;

    void Forget() {
        if (fd >= 0) ::close(fd);
        *this = Watched{};
    }
    // Watches (pid, start) from now on (nothing when it does not run).
    void Set(int newPid, std::uint64_t newStart) {
        if (newPid == pid && newStart == start && fd >= 0) return;
        Forget();
        if (newPid <= 0) return;
        long d = ::syscall(SYS_pidfd_open, newPid, 0);
        if (d < 0) return;
        // The descriptor is of the process asked for only if it is still the one that started then.
        if (!kernel::ProcessAlive(newPid, newStart)) {
            ::close(static_cast<int>(d));
            return;
        }
        ::fcntl(static_cast<int>(d), F_SETFD, FD_CLOEXEC);
        pid = newPid;
        start = newStart;
        fd = static_cast<int>(d);
    }
};

bool SameDevicePath(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The launcher that runs now, from the device's process table: the oldest, should a second one be
// on its way out (the launcher runs as a single instance).
bool FindLauncher(int* pid, std::uint64_t* start) {
    bool found = false;
    for (const auto& p : kernel::ListProcesses())
        if (SameDevicePath(p.exePath, kLauncher) && (!found || p.startTime < *start)) {
            *pid = p.pid;
            *start = p.startTime;
            found = true;
        }
    return found;
}

std::uint32_t BootGen() {
    kernel::Lock lock;
    return Block()->bootGen;
}

bool StartLauncher(std::string* error) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(kLauncher, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        *error = "error " + std::to_string(GetLastError());
        return false;
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return true;
}

// The update program (pid, start) ended (restartMu held; no restart or boot meanwhile). It closed the
// launcher when it took the unit: when it ended without the restart its update ends in (killed
// mid-update, or left from an error screen) while it still held the update lock or no launcher runs,
// the unit restarts as after a power cut, which also drops an update's uncommitted system.
void AfterUpdater(int pid, std::uint64_t start, const std::function<void()>& reboot) {
    bool held;
    {
        kernel::Lock lock;
        DeviceBlock* b = Block();
        held = b->svdLocked != 0;
        if (b->svdHolderPid == pid && b->svdHolderStart == start) {
            b->svdHolderPid = 0;
            b->svdHolderStart = 0;
        }
    }
    int lp = 0;
    std::uint64_t ls = 0;
    if (!held && FindLauncher(&lp, &ls)) return;  // the unit runs on as it is
    if (!wm::ServerRunning()) return;             // the server's death restarts the unit
    kernel::ProcessEntry e;
    const bool killed = !(kernel::FindProcess(pid, start, &e) && e.exited && !e.killed);
    DeviceLog("HOST", "the update program (pid " + std::to_string(pid) + ") " + (killed ? "died" : "ended") +
                          (held ? " holding the update lock" : " and no launcher runs") + "; the unit restarts");
    {
        kernel::Lock lock;
        ++Block()->supervisedBoots;
    }
    reboot();
}

std::atomic<bool> g_watchdogStop{false};
void OnWatchdogTerm(int) { g_watchdogStop = true; }

}  // namespace

void NoteBoot() {
    {
        kernel::Lock lock;
        ++Block()->bootGen;
    }
    kernel::WakeAll();
}

void MarkStopping(bool stopping) {
    kernel::Lock lock;
    Block()->stopping = stopping ? 1 : 0;
}

bool Stopping() {
    kernel::Lock lock;
    return Block()->stopping != 0;
}

void Supervise(const std::atomic<bool>& stop, std::mutex& restartMu, const std::function<void()>& reboot,
               const std::string& program) {
    Watched server, launcher, watchdog, updater;
    std::uint32_t seenGen = BootGen() - 1;  // look at once
    while (!stop) {
        std::uint32_t gen;
        int wdPid, upPid;
        std::uint64_t wdStart, upStart;
        bool stopping;
        {
            kernel::Lock lock;
            DeviceBlock* b = Block();
            gen = b->bootGen;
            wdPid = b->watchdogPid;
            wdStart = b->watchdogStart;
            upPid = b->svdHolderPid;
            upStart = b->svdHolderStart;
            stopping = b->stopping != 0;
        }
        if (gen != seenGen) {
            // A boot: which server and launcher run now.
            seenGen = gen;
            int sp = wm::ServerPid();
            server.Set(sp, sp ? kernel::ProcessStartTime(sp) : 0);
            int lp = 0;
            std::uint64_t ls = 0;
            if (FindLauncher(&lp, &ls)) launcher.Set(lp, ls);
            else launcher.Forget();
        }
        if (launcher.fd < 0 && !stopping) {
            // A launcher started by the boot may enter the process table only after the boot was
            // noted: looked for again on each round until it is watched.
            int lp = 0;
            std::uint64_t ls = 0;
            if (FindLauncher(&lp, &ls)) launcher.Set(lp, ls);
        }
        watchdog.Set(wdPid, wdStart);
        updater.Set(upPid, upStart);
        if (upPid > 0 && updater.fd < 0 && !stopping && !kernel::ProcessAlive(upPid, upStart)) {
            // The update program ended before it was watched (killed right after it took the lock).
            std::lock_guard<std::mutex> g(restartMu);
            if (!Stopping() && BootGen() == seenGen) AfterUpdater(upPid, upStart, reboot);
            continue;
        }
        if (!stopping && watchdog.fd < 0 && !WatchdogRunning()) {
            StartWatchdog(program);
            continue;
        }
        pollfd fds[4];
        Watched* who[4];
        int n = 0;
        for (Watched* w : {&server, &launcher, &watchdog, &updater})
            if (w->fd >= 0) {
                fds[n] = pollfd{w->fd, POLLIN, 0};
                who[n++] = w;
            }
        int ready = ::poll(fds, static_cast<nfds_t>(n), kLookMs);
        if (ready <= 0 || stop) continue;
        Watched* dead = nullptr;
        for (int i = 0; i < n && !dead; ++i)
            if (fds[i].revents) dead = who[i];
        if (!dead) continue;
        std::lock_guard<std::mutex> g(restartMu);
        const int pid = dead->pid;
        const std::uint64_t start = dead->start;
        dead->Forget();
        // A restart or a boot that ran meanwhile has made the unit anew; a stop ends everything.
        if (Stopping() || BootGen() != seenGen) continue;
        if (dead == &server) {
            DeviceLog("HOST", "the window server (pid " + std::to_string(pid) + ") died; the unit restarts");
            {
                kernel::Lock lock;
                ++Block()->supervisedBoots;
            }
            reboot();
        } else if (dead == &launcher) {
            kernel::ProcessEntry e;
            // Its own end (or the device's) stays; a kill or a crash, even one its parent saw, does not.
            if (kernel::FindProcess(pid, start, &e) && e.exited && !e.killed) {
                DeviceLog("HOST", "the launcher ended (code " + std::to_string(e.exitCode) + ")");
                continue;
            }
            if (!wm::ServerRunning()) continue;  // the server went with it: its death restarts the unit
            std::string error;
            if (!StartLauncher(&error)) {
                DeviceLog("HOST", "the launcher (pid " + std::to_string(pid) + ") died and cannot start again: " + error);
                continue;
            }
            DeviceLog("HOST", "the launcher (pid " + std::to_string(pid) + ") died; it started again");
            {
                kernel::Lock lock;
                ++Block()->launcherStarts;
            }
            NoteBoot();
        } else if (dead == &updater) {
            AfterUpdater(pid, start, reboot);
        } else {
            DeviceLog("HOST", "the watchdog (pid " + std::to_string(pid) + ") ended; a new one starts");
            StartWatchdog(program);
        }
    }
    server.Forget();
    launcher.Forget();
    watchdog.Forget();
    updater.Forget();
}

bool WatchdogRunning() {
    kernel::Lock lock;
    DeviceBlock* b = Block();
    return Alive(b->watchdogPid, b->watchdogStart);
}

bool StartWatchdog(const std::string& program) {
    if (WatchdogRunning()) return true;
    DeviceRoot();  // DEVICE_ROOT is set for it
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    const char* argv[] = {program.c_str(), "watchdog", nullptr};
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), &fa, &attr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        DeviceLog("HOST", "cannot start the watchdog: " + std::string(std::strerror(rc)));
        return false;
    }
    // It records itself; until then the same program is not started twice.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!WatchdogRunning() && kernel::ProcessAlive(pid, 0) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return WatchdogRunning();
}

bool StopWatchdog() {
    int pid;
    std::uint64_t start;
    {
        kernel::Lock lock;
        pid = Block()->watchdogPid;
        start = Block()->watchdogStart;
    }
    if (!Alive(pid, start)) return false;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 300 && Alive(pid, start); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (Alive(pid, start)) ::kill(pid, SIGKILL);
    return true;
}

int RunWatchdog(const std::string& program) {
    struct sigaction sa {};
    sa.sa_handler = OnWatchdogTerm;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    const std::int32_t self = static_cast<std::int32_t>(::getpid());
    {
        kernel::Lock lock;
        DeviceBlock* b = Block();
        if (b->watchdogPid != self && Alive(b->watchdogPid, b->watchdogStart)) return 1;  // one per root
        b->watchdogPid = self;
        b->watchdogStart = kernel::SelfStartTime();
    }
    DeviceLog("WATCHDOG", "watching the device host");
    Watched host;
    while (!g_watchdogStop && ::access(SystemDir().c_str(), F_OK) == 0) {
        int pid = 0;
        std::uint64_t start = 0;
        std::string display;
        bool stopping;
        {
            kernel::Lock lock;
            DeviceBlock* b = Block();
            if (b->hostReady) {
                pid = b->hostPid;
                start = b->hostStart;
            }
            display.assign(b->display, strnlen(b->display, sizeof b->display));
            stopping = b->stopping != 0;
        }
        host.Set(pid, start);
        if (host.fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs));
            continue;
        }
        pollfd p{host.fd, POLLIN, 0};
        if (::poll(&p, 1, kLookMs) <= 0 || g_watchdogStop) continue;
        host.Forget();
        if (stopping || Stopping()) continue;
        {
            kernel::Lock lock;
            DeviceBlock* b = Block();
            // A host that ended in order (devicectl stop) says so; only a death reboots.
            if (!(b->hostReady && b->hostPid == pid && b->hostStart == start)) continue;
            ++b->supervisedBoots;
        }
        DeviceLog("WATCHDOG", "the device host (pid " + std::to_string(pid) + ") died; the unit restarts");
        EndRootPrograms();
        StopWindowServer();
        std::string error;
        if (!StartDeviceHost(program, display.empty() ? "headless" : display, &error)) {
            DeviceLog("WATCHDOG", "restart failed: " + error);
            continue;
        }
        BootReport report;
        if (!BootDevice(display.empty() ? "headless" : display, &report))
            DeviceLog("WATCHDOG", "restart failed: " + report.error);
    }
    {
        kernel::Lock lock;
        DeviceBlock* b = Block();
        if (b->watchdogPid == self) {
            b->watchdogPid = 0;
            b->watchdogStart = 0;
        }
    }
    return 0;
}

}  // namespace wce::dev

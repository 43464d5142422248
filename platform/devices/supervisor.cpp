// Supervision of the resident programs: the host's watch over the window server and the launcher,
// and the watchdog's over the host.
#include "platform/core/proc_text.h"
#include "platform/devices/supervisor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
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
#include "platform/devices/device_host.h"
#include "platform/devices/sim_device.h"
#include "platform/windowing/control.h"

extern char** environ;

namespace wce::dev {
namespace {

constexpr char16_t kLauncher[] = u"\\ResidentFlash\\Launcher\\Launcher.exe";
// How often a loop looks again at what it follows when the system gave it no descriptor to wait on.
constexpr int kLookMs = 500;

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

// The device path a program of the root is known by in the process table (the file's own spelling).
std::u16string ProgramIdentity(LPCWSTR path) {
    std::string host;
    if (MapPath(path, PathMust::Exist, &host) == ERROR_SUCCESS) {
        std::u16string dev = DevicePathOf(host);
        if (!dev.empty()) return dev;
    }
    return path;
}

// A live process of that program, 0 when none runs.
DWORD RunningProgram(const std::u16string& identity, LPCWSTR asGiven) {
    for (const auto& p : kernel::ListProcesses())
        if (SameDevicePath(p.exePath, identity) || SameDevicePath(p.exePath, asGiven)) return static_cast<DWORD>(p.pid);
    return 0;
}

// Held while a program's start is looked at and made: one start at a time in the device root. A file
// of the layer's own folder, which no program reaches; the lock goes with a holder that dies.
class StartLock {
public:
    StartLock() {
        fd_ = ::open((SystemDir() + "/resident.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~StartLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;

private:
    int fd_ = -1;
};

bool StartLauncher(std::string* error) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(kLauncher, nullptr, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi)) {
        *error = "error " + std::to_string(GetLastError());
        return false;
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return true;
}

// The launcher an update program closed and that was still on its way out when the program ended.
struct ClosingLauncher {
    int pid = 0;
    std::uint64_t start = 0;
    bool Is(int p, std::uint64_t s) const { return pid > 0 && pid == p && start == s; }
};

// The unit restarts as after a power cut (which also drops an update's uncommitted system), for the
// reason given.
void RestartUnit(const std::string& why, const std::function<void()>& reboot) {
    DeviceLog("HOST", why + "; the unit restarts");
    {
        kernel::Lock lock;
        ++Block()->supervisedBoots;
    }
    reboot();
}

// The update program (pid, start) ended (restartMu held; no restart or boot meanwhile). It closed the
// launcher when it took the unit: when it ended without the restart its update ends in (killed
// mid-update, or left from an error screen) while it still held the update lock or no launcher runs,
// the unit restarts. A launcher started before the program is the one it closed: while that one is
// still ending, its end is followed (launcher watches it, *closing says so) and the unit restarts then.
void AfterUpdater(int pid, std::uint64_t start, const std::function<void()>& reboot, Watched& launcher,
                  ClosingLauncher* closing) {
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
    if (!wm::ServerRunning()) return;  // the server's death restarts the unit
    kernel::ProcessEntry e;
    const bool killed = !(kernel::FindProcess(pid, start, &e) && e.exited && !e.killed);
    const std::string updater = "the update program (pid " + std::to_string(pid) + ") " + (killed ? "died" : "ended");
    if (held) {
        RestartUnit(updater + " holding the update lock", reboot);
        return;
    }
    int closedPid = 0;
    std::uint64_t closedStart = 0;
    for (const auto& p : kernel::ListProcesses()) {
        if (!SameDevicePath(p.exePath, kLauncher)) continue;
        if (p.startTime >= start) return;  // a launcher of its time runs: the unit runs on as it is
        closedPid = p.pid;
        closedStart = p.startTime;
    }
    if (closedPid > 0) {
        launcher.Set(closedPid, closedStart);
        if (launcher.pid == closedPid && launcher.start == closedStart && launcher.fd >= 0) {
            *closing = ClosingLauncher{closedPid, closedStart};
            DeviceLog("HOST", updater + " while the launcher it closed (pid " + std::to_string(closedPid) +
                                  ") is still ending; the unit restarts once it has ended");
            return;
        }
    }
    RestartUnit(updater + " and no launcher runs", reboot);
}

std::atomic<const StopSignal*> g_watchdogStop{nullptr};
void OnWatchdogTerm(int) {
    if (const StopSignal* s = g_watchdogStop.load()) s->Set();
}

// What of the device's state a supervision loop follows, as it stood when last looked at.
struct Followed {
    std::uint32_t bootGen = 0, stopping = 0, hostReady = 0;
    std::int32_t watchdogPid = 0, svdHolderPid = 0, hostPid = 0;
    std::uint64_t watchdogStart = 0, svdHolderStart = 0, hostStart = 0, processesAdded = 0;

    static Followed Now() {
        kernel::Lock lock;
        const DeviceBlock* b = Block();
        Followed f;
        f.bootGen = b->bootGen;
        f.stopping = b->stopping;
        f.hostReady = b->hostReady;
        f.watchdogPid = b->watchdogPid;
        f.svdHolderPid = b->svdHolderPid;
        f.hostPid = b->hostPid;
        f.watchdogStart = b->watchdogStart;
        f.svdHolderStart = b->svdHolderStart;
        f.hostStart = b->hostStart;
        f.processesAdded = kernel::ProcessesAdded();
        return f;
    }
    bool operator==(const Followed&) const = default;
};

// Signalled when the followed state differs from the last time it was signalled.
class FollowedChange : public Waitable {
public:
    FollowedChange() : seen_(Followed::Now()) {}
    ObjKind Kind() const override { return ObjKind::Other; }
    bool TryAcquire(bool*) override {
        const Followed now = Followed::Now();
        if (now == seen_) return false;
        seen_ = now;
        return true;
    }

private:
    Followed seen_;
};

// Signalled once Set (its waiters sleep on the device's word for objects without one of their own).
class LocalFlag : public Waitable {
public:
    ObjKind Kind() const override { return ObjKind::Other; }
    bool TryAcquire(bool*) override { return set_.load(); }
    void Set() {
        set_ = true;
        kernel::WakeAll();
    }

private:
    std::atomic<bool> set_{false};
};

// Turns changes of the followed state into a readable descriptor for a loop that waits with poll():
// a thread of its own sleeps on the device's word until the state changes. Fd() is read empty by
// Take(); made before the loop first looks, so that no change after that look is missed.
class ChangeFeed {
public:
    ChangeFeed() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        change_ = AddHandle(std::make_shared<FollowedChange>());
        auto quit = std::make_shared<LocalFlag>();
        quit_ = quit;
        quitHandle_ = AddHandle(quit);
        if (fd_ < 0 || !change_ || !quitHandle_) return;
        thread_ = std::thread([this] {
            HANDLE waits[2] = {quitHandle_, change_};
            while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
                const std::uint64_t one = 1;
                ssize_t n = ::write(fd_, &one, sizeof one);
                (void)n;
            }
        });
    }
    ~ChangeFeed() {
        if (auto q = quit_.lock()) q->Set();
        if (thread_.joinable()) thread_.join();
        if (quitHandle_) CloseHandle(quitHandle_);
        if (change_) CloseHandle(change_);
        if (fd_ >= 0) ::close(fd_);
    }
    ChangeFeed(const ChangeFeed&) = delete;
    ChangeFeed& operator=(const ChangeFeed&) = delete;
    // The descriptor, or -1 when changes cannot be followed so (the loop then looks every kLookMs).
    int Fd() const { return thread_.joinable() ? fd_ : -1; }
    void Take() {
        std::uint64_t n;
        while (fd_ >= 0 && ::read(fd_, &n, sizeof n) > 0) {
        }
    }

private:
    int fd_;
    HANDLE change_ = nullptr, quitHandle_ = nullptr;
    std::weak_ptr<LocalFlag> quit_;
    std::thread thread_;
};

}  // namespace

StopSignal::StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal() {
    if (fd_ >= 0) ::close(fd_);
}

void StopSignal::Set() const noexcept {
    set_.store(true);
    const int saved = errno;
    const std::uint64_t one = 1;
    ssize_t n = ::write(fd_, &one, sizeof one);
    (void)n;
    errno = saved;
}

bool StopSignal::IsSet() const {
    // The flag, or the descriptor's count (never read away: a set stop stays readable for every loop
    // that waits on it).
    if (set_.load()) return true;
    pollfd p{fd_, POLLIN, 0};
    return fd_ >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

BOOL StartProgramOnce(LPCWSTR path, LPWSTR commandLine, DWORD creationFlags, PROCESS_INFORMATION* pi, DWORD* running) {
    if (running) *running = 0;
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    StartLock lock;
    if (const DWORD pid = RunningProgram(ProgramIdentity(path), path)) {
        if (running) *running = pid;
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION local{};
    if (!CreateProcessW(path, commandLine, nullptr, nullptr, FALSE, creationFlags, nullptr, nullptr, &si,
                        pi ? pi : &local))
        return FALSE;
    if (!pi) {
        CloseHandle(local.hProcess);
        CloseHandle(local.hThread);
    }
    return TRUE;
}

void NoteBoot() {
    {
        kernel::Lock lock;
        ++Block()->bootGen;
    }
    kernel::WakeAll();
}

void MarkStopping(bool stopping) {
    {
        kernel::Lock lock;
        Block()->stopping = stopping ? 1 : 0;
    }
    kernel::WakeAll();
}

bool Stopping() {
    kernel::Lock lock;
    return Block()->stopping != 0;
}

namespace {

constexpr std::size_t kResidents = std::size(kResidentPrograms);

// Watches the resident programs that run now and are not watched yet (one look at the process table).
void LookForResidents(Watched (&residents)[kResidents]) {
    bool all = true;
    for (const Watched& w : residents) all = all && w.fd >= 0;
    if (all) return;
    const auto running = kernel::ListProcesses();
    for (std::size_t i = 0; i < kResidents; ++i) {
        if (residents[i].fd >= 0) continue;
        for (const auto& p : running)
            if (SameDevicePath(p.exePath, kResidentPrograms[i].path)) {
                residents[i].Set(p.pid, p.startTime);
                if (residents[i].fd >= 0)
                    DeviceLog("HOST", "watching " + ToUtf8(kResidentPrograms[i].path) + " (pid " + std::to_string(p.pid) + ")");
                break;
            }
    }
}

// True while the process runs and has not ended (a zombie has).
bool Running(int pid) {
    const std::string text = ReadProcText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z' && text[paren + 2] != 'X';
}

// The process table's record of how a process that just ended ended. A program that did not record
// its own end is recorded by its parent, which reaps it a moment after the end: that record is
// waited for while the parent runs (a parent gone records nothing; the wait has a guard a hung
// parent cannot keep past). False when the process is unknown.
bool HowItEnded(int pid, std::uint64_t start, kernel::ProcessEntry* e) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        if (!kernel::FindProcess(pid, start, e)) return false;
        if (e->exited || e->parentPid <= 0 || !Running(e->parentPid) || std::chrono::steady_clock::now() > guard)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A resident program died: it starts again with its boot command line, unless another copy runs.
void StartResidentAgain(const ResidentProgram& r, int pid) {
    const std::string name = ToUtf8(r.path);
    std::u16string line = r.commandLine ? r.commandLine : u"";
    PROCESS_INFORMATION pi{};
    DWORD running = 0;
    if (StartProgramOnce(r.path, r.commandLine ? line.data() : nullptr, DETACHED_PROCESS, &pi, &running)) {
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        DeviceLog("HOST", name + " (pid " + std::to_string(pid) + ") died; it started again (pid " +
                              std::to_string(pi.dwProcessId) + ")");
        kernel::Lock lock;
        ++Block()->residentStarts;
        return;
    }
    const DWORD err = GetLastError();
    if (err == ERROR_ALREADY_EXISTS)
        DeviceLog("HOST", name + " (pid " + std::to_string(pid) + ") died; another copy runs (pid " +
                              std::to_string(running) + ")");
    else
        DeviceLog("HOST", name + " (pid " + std::to_string(pid) + ") died and cannot start again: error " +
                              std::to_string(err));
}

}  // namespace

void Supervise(const StopSignal& stop, std::mutex& restartMu, const std::function<void()>& reboot,
               const std::string& program) {
    Watched server, launcher, watchdog, updater;
    Watched residents[kResidents];
    ClosingLauncher closing;
    ChangeFeed changes;
    std::uint32_t seenGen = BootGen() - 1;  // look at once
    while (!stop.IsSet()) {
        changes.Take();  // what changes from here on wakes the wait below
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
            // A boot: which server, launcher and resident programs run now.
            seenGen = gen;
            closing = {};
            int sp = wm::ServerPid();
            server.Set(sp, sp ? kernel::ProcessStartTime(sp) : 0);
            int lp = 0;
            std::uint64_t ls = 0;
            if (FindLauncher(&lp, &ls)) launcher.Set(lp, ls);
            else launcher.Forget();
            // Resident programs that went with a restart are no deaths; those that run stay watched.
            for (Watched& w : residents)
                if (w.fd >= 0 && !kernel::ProcessAlive(w.pid, w.start)) w.Forget();
        }
        if (!stopping) {
            if (launcher.fd < 0) {
                // A launcher started by the boot may enter the process table only after the boot was
                // noted: looked for again on each round until it is watched; so are the programs it
                // starts.
                int lp = 0;
                std::uint64_t ls = 0;
                if (FindLauncher(&lp, &ls)) launcher.Set(lp, ls);
            }
            LookForResidents(residents);
        }
        watchdog.Set(wdPid, wdStart);
        updater.Set(upPid, upStart);
        if (upPid > 0 && updater.fd < 0 && !stopping && !kernel::ProcessAlive(upPid, upStart)) {
            // The update program ended before it was watched (killed right after it took the lock).
            std::lock_guard<std::mutex> g(restartMu);
            if (!Stopping() && BootGen() == seenGen) AfterUpdater(upPid, upStart, reboot, launcher, &closing);
            continue;
        }
        // One that cannot start (its root removed) is looked for again at the next change.
        if (!stopping && watchdog.fd < 0 && !WatchdogRunning() && StartWatchdog(program)) continue;
        constexpr std::size_t kMax = 6 + kResidents;
        pollfd fds[kMax];
        Watched* who[kMax] = {};
        int n = 0;
        // The stop and the followed state's changes first (no process of theirs).
        fds[n++] = pollfd{stop.Fd(), POLLIN, 0};
        fds[n++] = pollfd{changes.Fd(), POLLIN, 0};
        const int timeout = stop.Fd() >= 0 && changes.Fd() >= 0 ? -1 : kLookMs;
        for (Watched* w : {&server, &launcher, &watchdog, &updater})
            if (w->fd >= 0) {
                fds[n] = pollfd{w->fd, POLLIN, 0};
                who[n++] = w;
            }
        for (Watched& w : residents)
            if (w.fd >= 0) {
                fds[n] = pollfd{w.fd, POLLIN, 0};
                who[n++] = &w;
            }
        int ready = ::poll(fds, static_cast<nfds_t>(n), timeout);
        if (ready <= 0 || stop.IsSet()) continue;
        Watched* dead = nullptr;
        for (int i = 2; i < n && !dead; ++i)
            if (fds[i].revents) dead = who[i];
        if (!dead) continue;
        std::lock_guard<std::mutex> g(restartMu);
        const int pid = dead->pid;
        const std::uint64_t start = dead->start;
        dead->Forget();
        // A restart or a boot that ran meanwhile has made the unit anew; a stop ends everything.
        if (Stopping() || BootGen() != seenGen) continue;
        if (dead == &server) {
            RestartUnit("the window server (pid " + std::to_string(pid) + ") died", reboot);
        } else if (dead == &watchdog) {
            DeviceLog("HOST", "the watchdog (pid " + std::to_string(pid) + ") ended; a new one starts");
            StartWatchdog(program);
        } else if (dead == &updater) {
            AfterUpdater(pid, start, reboot, launcher, &closing);
        } else {
            kernel::ProcessEntry e;
            const bool isLauncher = dead == &launcher;
            const std::string name = isLauncher ? "the launcher" : ToUtf8(kResidentPrograms[dead - residents].path);
            // Its own end (or the device's) stays; a kill or a crash, even one its parent saw, does not.
            const bool closedByUpdate = isLauncher && closing.Is(pid, start);
            if (closedByUpdate) closing = {};
            if (HowItEnded(pid, start, &e) && e.exited && !e.killed) {
                DeviceLog("HOST", name + " ended (code " + std::to_string(e.exitCode) + ")");
                int lp = 0;
                std::uint64_t ls = 0;
                if (closedByUpdate && wm::ServerRunning() && !FindLauncher(&lp, &ls))
                    RestartUnit("the launcher the update program closed (pid " + std::to_string(pid) +
                                           ") ended after it and no launcher runs",
                                       reboot);
                continue;
            }
            if (!wm::ServerRunning()) continue;  // the server went with it: its death restarts the unit
            if (!isLauncher) {
                // The resident programs run with the launcher: one that ends while no launcher runs (it
                // closed them as it ended, or it died too) is left to the next launcher's start.
                int lp = 0;
                std::uint64_t ls = 0;
                if (!FindLauncher(&lp, &ls)) {
                    DeviceLog("HOST", name + " (pid " + std::to_string(pid) +
                                          ") ended while no launcher runs: the launcher starts it");
                    continue;
                }
                StartResidentAgain(kResidentPrograms[dead - residents], pid);
                continue;
            }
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
        }
    }
    server.Forget();
    launcher.Forget();
    watchdog.Forget();
    updater.Forget();
    for (Watched& w : residents) w.Forget();
}

bool WatchdogRunning() {
    kernel::Lock lock;
    DeviceBlock* b = Block();
    return Alive(b->watchdogPid, b->watchdogStart);
}

bool StartWatchdog(const std::string& program) {
    if (WatchdogRunning()) return true;
    if (RootRemoved()) return false;  // a new process would make the removed root's folders again
    DeviceRoot();  // DEVICE_ROOT is set for it
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    wce::DetachedStart(&attr);
    // Started for this root: one that is removed before the watchdog gets to it is not made again.
    const std::string id = RootIdentity();
    const char* argv[] = {program.c_str(), "watchdog", "--root-id", id.c_str(), nullptr};
    if (id.empty()) argv[2] = nullptr;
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
    if (Alive(pid, start)) {
        // Killed, it is waited for until gone (a busy machine may take long to end it); the guard only
        // ends a wait for a process the kernel never lets go of.
        ::kill(pid, SIGKILL);
        for (int i = 0; i < 12000 && Alive(pid, start); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

int RunWatchdog(const std::string& program, const std::string& rootId) {
    if (RootRemoved() || (!rootId.empty() && RootIdentity() != rootId)) return 0;  // its root has gone
    StopSignal stop;
    g_watchdogStop = &stop;
    struct sigaction sa {};
    sa.sa_handler = OnWatchdogTerm;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    const std::int32_t self = static_cast<std::int32_t>(::getpid());
    int refused = -1;
    {
        kernel::Lock lock;
        DeviceBlock* b = Block();
        if (b->watchdogPid != self && Alive(b->watchdogPid, b->watchdogStart)) {
            refused = 1;  // one per root
        } else if (b->stopping) {
            // Started just before a stop, which looked for a watchdog before this one was entered:
            // it would watch a unit that is not there any more.
            refused = 0;
        } else {
            b->watchdogPid = self;
            b->watchdogStart = kernel::SelfStartTime();
        }
    }
    if (refused >= 0) {
        g_watchdogStop = nullptr;
        return refused;
    }
    kernel::WakeAll();  // the host watches it from now on
    DeviceLog("WATCHDOG", "watching the device host");
    RootRemoval root;
    ChangeFeed changes;
    Watched host;
    while (!stop.IsSet() && !root.Gone()) {
        changes.Take();  // what changes from here on wakes the wait below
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
        // The host's end, a new host (none is watched yet), the stop or the root's removal.
        pollfd fds[4] = {{stop.Fd(), POLLIN, 0}, {root.Fd(), POLLIN, 0}, {changes.Fd(), POLLIN, 0}, {host.fd, POLLIN, 0}};
        const int timeout = stop.Fd() >= 0 && root.Fd() >= 0 && changes.Fd() >= 0 ? -1 : kLookMs;
        if (::poll(fds, 4, timeout) <= 0 || stop.IsSet() || host.fd < 0 || !(fds[3].revents & (POLLIN | POLLHUP)))
            continue;
        host.Forget();
        if (stopping || Stopping()) continue;
        if (root.Gone()) break;  // the host ended with its root: nothing is restarted in its place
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
    g_watchdogStop = nullptr;
    return 0;
}

}  // namespace wce::dev

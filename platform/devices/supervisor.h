// Supervision of the resident programs, as the unit's platform and its watchdog do it:
// - the device host watches the window server, the launcher and the programs the launcher starts
//   at boot (kResidentPrograms): a window server that dies (killed, crashed) reboots the unit: every
//   program of the root ends, the window server and the launcher start again, as at a restart; a
//   launcher that dies is started again, and so is a resident program that dies while a launcher
//   runs, with its boot command line (one that ended by itself, as the launcher when it closes or
//   Orbitfetch after its download, is not; one that ends while no launcher runs is left to the next
//   launcher's start); the update program (the last process to take the update lock of "SVD1:"),
//   which closes the launcher, restarts the unit when it ends without restarting it itself (killed
//   mid-update, or left from an error screen) while it still holds the lock or no launcher runs, as
//   the unit comes back after a power cut (a launcher it closed that is still ending is followed to
//   its end first);
// - a small watchdog process (`devicectl watchdog`, started by the host) watches the host: a host
//   that dies reboots the unit with a new host; the host starts a new watchdog when its own dies.
// Each act leaves a line in the log of the process that did it ("[HOST]" or "[WATCHDOG]", in
// `devicectl log devicectl`). Deaths are seen at once (the processes' descriptors, no polling), and
// neither loop looks at anything on a clock: each sleeps until a death, a change of the device's
// state it follows (each such change calls kernel::WakeAll), its stop or the device
// root's removal;
// `devicectl stop` marks the unit as stopping and ends the watchdog first, so that the ends it causes
// are not taken for deaths. `devicectl state` counts the launchers started again and the reboots.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "platform/core/process.h"

namespace wce::dev {

// A program the launcher starts at boot and the host brings back when it dies.
struct ResidentProgram {
    const char16_t* path;
    const char16_t* commandLine;  // nullptr: none
};
// In the launcher's order of start.
inline constexpr ResidentProgram kResidentPrograms[] = {
    {u"\\ResidentFlash\\Orbitfetch.exe", nullptr},
    {u"\\ResidentFlash\\netwisp\\Netwisp.exe", nullptr},
    {u"\\ResidentFlash\\DFCRC\\VxTpegBackup.exe", nullptr},
    {u"\\ResidentFlash\\Chimeon\\Chimeon.exe", nullptr},
    {u"\\ResidentFlash\\Boxwarden\\Boxwarden.exe", nullptr},
    {u"\\ResidentFlash\\Telvisto\\Telvisto.exe", u"LAUNCHER_RUNNING"},
    {u"\\ResidentFlash\\OdolinePlus\\OdolinePlus_Deamon.exe", nullptr},
    {u"\\ResidentFlash\\Snapgrab.exe", nullptr},
    {u"\\ResidentFlash\\Feedwarden.exe", nullptr},
};

// Starts the program at a device path as CreateProcessW does, unless a program of that file runs
// already (whatever the spelling of its path). The look and the start are one step for the whole
// device root (a lock of the root that no program can hold), so that the launcher and the host never
// both start one program. TRUE when started; FALSE with ERROR_ALREADY_EXISTS and *running set to the
// process that runs, or with the start's own error.
BOOL StartProgramOnce(LPCWSTR path, LPWSTR commandLine, DWORD creationFlags, PROCESS_INFORMATION* pi, DWORD* running);

// A stop that wakes those who wait for it: its descriptor becomes readable once Set (from any
// thread, or from a signal handler) and stays so.
class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;
    void Set() const noexcept;  // async-signal-safe
    bool IsSet() const;
    int Fd() const { return fd_; }

private:
    int fd_;
    mutable std::atomic<bool> set_{false};
};
static_assert(std::atomic<bool>::is_always_lock_free);  // Set runs in signal handlers

// The host's supervision loop, run on a thread of its own until the stop is set. `reboot` restarts
// the unit (the host's restart) and is called with restartMu held; the host takes restartMu for its
// other restarts too, so that one reboot runs at a time. `program` is devicectl, for the watchdog.
// It sleeps until a watched process ends, the device's state it follows changes (a boot, a process
// entered into the table, the update lock taken, the watchdog recorded, a stop) or the stop.
void Supervise(const StopSignal& stop, std::mutex& restartMu, const std::function<void()>& reboot,
               const std::string& program);

// Every boot calls it: the host looks again at which server and launcher run.
void NoteBoot();
// Marks the unit as stopping (devicectl stop) or not (devicectl boot).
void MarkStopping(bool stopping);
bool Stopping();

// The watchdog of this device root: started as `program watchdog --root-id <id>` (the root's
// identity as the host found it) unless one runs; ended.
bool StartWatchdog(const std::string& program);
bool WatchdogRunning();
bool StopWatchdog();
// The watchdog's own body; returns its exit code. `rootId` (when given) is the identity of the root
// it was started for: a root removed meanwhile, or made again in its place, has it end at once.
int RunWatchdog(const std::string& program, const std::string& rootId);

}  // namespace wce::dev

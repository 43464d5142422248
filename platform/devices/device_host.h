// The device host: a small platform process of each booted device root (started by `devicectl
// boot` before the window server and the launcher) that stands for what the unit's platform does
// by itself:
// - it creates and holds the platform's named events (platform_events.h), so that they exist
//   before any program starts and stay while no program holds them;
// - it follows "BackLightLevelChangeEvent": each time the event is set, the backlight ("BKL1:")
//   takes the registry value HKLM ControlPanel\BackLight ACBacklightLevel (0-10);
// - it carries out the restart the micro-controller is asked for ("PIC1:" PIC_RESET): every program
//   of the root ends, the window server comes up again and the launcher starts as at boot.
// - it supervises the window server, the launcher and the watchdog (supervisor.h).
// It ends with `devicectl stop`, or by itself when its device root is removed.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace wce::dev {

// What a boot did.
struct BootReport {
    // When each step of the boot ended (steady clock), in order: the flash switch, the partitions,
    // the window server answering, the launcher's process started.
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> trace;
    bool serverWasRunning = false;
    int serverPid = 0;
    bool launcherMissing = false;  // not installed: only the window server runs
    int launcherPid = 0;
    std::string error;  // empty on success
};

// Starts the window server (unless it runs) with the display ("sdl" or "headless"), then, while it
// comes up, the flash steps and the launcher ("\ResidentFlash\Launcher\Launcher.exe"), whose first
// connection waits for the server; returns once the server answers. `beforeLauncher`, when given,
// runs after the flash steps and before the launcher starts (false with *error stops the boot
// there, and the server started is ended). False with report->error on failure.
bool BootDevice(const std::string& display, BootReport* report,
                const std::function<bool(std::string*)>& beforeLauncher = {});

// Starts the host for this device root as a process of its own (the program at `program`, run with
// the arguments `host --display DISPLAY`) and waits until it holds the events. True when a host
// already runs.
bool StartDeviceHost(const std::string& program, const std::string& display, std::string* error);
// The two halves of StartDeviceHost, for a boot that starts the window server meanwhile: the
// host's process started (nothing when one runs; *pid 0 then), and the wait for it to hold the
// events (a host that does not come up is ended).
// `eventsMade`: the caller has made the platform's events in their power-on state and holds them
// until the host is up (so that programs may start meanwhile); the host takes them as they are.
bool SpawnDeviceHost(const std::string& program, const std::string& display, int* pid, std::string* error,
                     bool eventsMade = false);
bool WaitDeviceHost(int pid, std::string* error);
// Ends the host of this device root; true when one ran.
bool StopDeviceHost();
bool DeviceHostRunning();

// Ends every program installed in this device root (asked to close through their windows first,
// ended after two seconds); tests and host tools running beside the device are left alone.
// Returns how many were running.
int EndRootPrograms();
// Ends the window server of this device root and waits until it is gone; false when none ran.
bool StopWindowServer();

// The host's own body; returns its exit code.
int RunDeviceHost(const std::string& display, bool eventsMade = false);

// Reads ACBacklightLevel and gives it to the backlight (what the host does on each change).
void FollowBacklightSetting();

}  // namespace wce::dev

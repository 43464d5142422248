// devicectl boot | stop | host: starts the device host (the platform's named events), the window
// server of the device root and the launcher, and waits until the home screen takes input or another
// window in front does (it says which); ends every program of the root, the black-box peer, the host
// and the server. `host` is the device host's own body, started by boot.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/handles.h"
#include "platform/devices/device_host.h"
#include "platform/devices/platform_events.h"
#include "platform/windowing/control.h"
#include "tools/devicectl/boot_ready.h"
#include "tools/devicectl/command.h"

namespace devicectl {
std::string SelfPath();
bool EndBlackBoxPeer();
void SuperviseFromBoot();
void EndSupervision();
bool ReleaseDeviceState();
}  // namespace devicectl

namespace {
// `boot --trace`: one line per step, with the steady clock's time in microseconds (the same clock
// in every process of the machine) and the milliseconds since the command began.
struct BootTrace {
    bool on = false;
    std::chrono::steady_clock::time_point begin = std::chrono::steady_clock::now();
    void Step(const std::string& what, std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now()) const {
        if (!on) return;
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
        std::printf("boot trace: %-24s %10.2f ms  (clock %lld us)\n", what.c_str(),
                    std::chrono::duration<double, std::milli>(at - begin).count(), static_cast<long long>(us));
        std::fflush(stdout);
    }
};
}  // namespace

DEVICECTL_COMMAND(boot, "boot", "boot [--display sdl|headless] [--console] [--no-wait] [--trace]") {
    BootTrace trace;
    std::string display = "headless";
    bool console = false, wait = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--display" && i + 1 < args.size() && (args[i + 1] == "sdl" || args[i + 1] == "headless")) {
            display = args[++i];
        } else if (args[i] == "--console") {
            console = true;  // the programs' debug output also goes to this terminal
        } else if (args[i] == "--no-wait") {
            wait = false;  // return once the launcher is started, not when the home screen takes input
        } else if (args[i] == "--trace") {
            trace.on = true;  // the time each step of the boot ended
        } else {
            std::fprintf(stderr, "usage: devicectl boot [--display sdl|headless] [--console] [--no-wait] [--trace]\n");
            return 2;
        }
    }
    if (const DWORD pid = devicectl::RunningLauncherPid()) {
        std::printf("boot: the device is already booted (launcher pid %u); devicectl stop ends it\n", pid);
        return 0;
    }
    trace.Step("command begins", trace.begin);
    std::string error;
    devicectl::SuperviseFromBoot();
    // The host, the window server and the launcher come up side by side: the platform's events are
    // made here, before any program starts, and held until the host holds them; the launcher's
    // first connection waits for the server.
    bool hostRan = wce::dev::DeviceHostRunning();
    std::vector<HANDLE> events;
    if (!hostRan) events = wce::dev::CreatePlatformEvents();
    struct Held {
        std::vector<HANDLE>& events;
        ~Held() {
            for (HANDLE h : events) CloseHandle(h);
        }
    } held{events};
    int hostPid = 0;
    if (!wce::dev::SpawnDeviceHost(devicectl::SelfPath(), display, &hostPid, &error, !events.empty())) {
        std::fprintf(stderr, "devicectl: %s\n", error.c_str());
        return 1;
    }
    const std::uint64_t logFrom = devicectl::LauncherLogSize();
    wce::dev::BootReport report;
    bool booted;
    std::string hostWhy;
    {
        devicectl::ConsoleQuiet quiet(!console);
        booted = wce::dev::BootDevice(display, &report);
    }
    const bool hostUp = wce::dev::WaitDeviceHost(hostPid, &hostWhy);
    const auto hostAt = std::chrono::steady_clock::now();
    if (booted && !hostUp) {
        // No device without its host: what the boot started ends again.
        wce::dev::EndRootPrograms();
        if (!report.serverWasRunning) wce::dev::StopWindowServer();
        booted = false;
        report.error = hostWhy;
    }
    if (hostUp && !hostRan) std::printf("boot: device host started (named events, backlight, restarts)\n");
    if (hostUp) report.trace.emplace_back("device host ready", hostAt);
    std::stable_sort(report.trace.begin(), report.trace.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& [step, at] : report.trace) trace.Step(step, at);
    if (!booted) {
        // Nor a host without its device: one this boot started ends with it (and its watchdog).
        if (hostUp && !hostRan) {
            devicectl::EndSupervision();
            wce::dev::StopDeviceHost();
        }
        std::fprintf(stderr, "devicectl: %s\n", report.error.c_str());
        // The server's own words on why (an SDL display without a desktop session, say).
        const std::string why = devicectl::LastLines(wce::SystemDir() + "/winserver.log", 3);
        if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    if (report.serverWasRunning)
        std::printf("boot: the window server already runs\n");
    else
        std::printf("boot: window server started (pid %d, display %s)\n", report.serverPid, display.c_str());
    if (report.launcherMissing) {
        std::printf("boot: \\ResidentFlash\\Launcher\\Launcher.exe is not installed; only the window server runs\n");
        return 0;
    }
    std::printf("boot: launcher started (pid %d); its debug output is in devicectl log Launcher\n", report.launcherPid);
    if (wait) {
        std::fflush(stdout);
        std::string said;
        if (!devicectl::WaitDeviceBooted(logFrom, static_cast<DWORD>(report.launcherPid), 60000, &said)) {
            std::fprintf(stderr, "devicectl: %s within 60 s (devicectl log Launcher)\n", said.c_str());
            return 1;
        }
        std::printf("boot: %s\n", said.c_str());
        trace.Step("home screen takes input");
    }
    return 0;
}

DEVICECTL_COMMAND(stop, "stop", "stop") {
    if (!args.empty()) {
        std::fprintf(stderr, "usage: devicectl stop\n");
        return 2;
    }
    // The programs of the root close through their windows or are ended; tests and host tools
    // beside the device (they may have used the device's calls) are left alone.
    bool server = wce::wm::ServerRunning();
    devicectl::EndSupervision();
    int killed = wce::dev::EndRootPrograms();
    bool peer = devicectl::EndBlackBoxPeer();
    bool host = wce::dev::StopDeviceHost();
    // A restart under way when the host was asked to end may have started programs since: once the
    // host is gone nothing starts them again, and they end too.
    for (int round = 0; round < 10; ++round) {
        const int late = wce::dev::EndRootPrograms();
        if (late == 0) break;
        killed += late;
    }
    devicectl::ReleaseDeviceState();  // the window server ends first
    std::printf("stop: %d program(s) ended%s%s%s\n", killed, peer ? ", black-box peer ended" : "",
                host ? ", device host ended" : "", server ? ", window server stopped" : "");
    return 0;
}

DEVICECTL_COMMAND(host, "host", "host [--display sdl|headless]  (the device host; boot starts it)") {
    std::string display = "headless";
    bool eventsMade = false;  // the boot made the platform's events and holds them until this host is up
    std::vector<std::string> rest = args;
    if (!rest.empty() && rest.back() == "--events-made") {
        eventsMade = true;
        rest.pop_back();
    }
    if (rest.size() == 2 && rest[0] == "--display") {
        display = rest[1];
    } else if (!rest.empty()) {
        std::fprintf(stderr, "usage: devicectl host [--display sdl|headless]\n");
        return 2;
    }
    return wce::dev::RunDeviceHost(display, eventsMade);
}

// devicectl boot | stop | host: starts the device host (the platform's named events), the window
// server of the device root and the launcher; ends every program of the root, the black-box peer,
// the host and the server. `host` is the device host's own body, started by boot.
#include <cstdio>
#include <string>

#include "platform/devices/device_host.h"
#include "platform/windowing/control.h"
#include "tools/devicectl/command.h"

namespace devicectl {
std::string SelfPath();
bool EndBlackBoxPeer();
void SuperviseFromBoot();
void EndSupervision();
bool ReleaseDeviceState();
}  // namespace devicectl

DEVICECTL_COMMAND(boot, "boot", "boot [--display sdl|headless]") {
    std::string display = "headless";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--display" && i + 1 < args.size() && (args[i + 1] == "sdl" || args[i + 1] == "headless")) {
            display = args[++i];
        } else {
            std::fprintf(stderr, "usage: devicectl boot [--display sdl|headless]\n");
            return 2;
        }
    }
    std::string error;
    devicectl::SuperviseFromBoot();
    bool hostRan = wce::dev::DeviceHostRunning();
    if (!wce::dev::StartDeviceHost(devicectl::SelfPath(), display, &error)) {
        std::fprintf(stderr, "devicectl: %s\n", error.c_str());
        return 1;
    }
    if (!hostRan) std::printf("boot: device host started (named events, backlight, restarts)\n");
    wce::dev::BootReport report;
    if (!wce::dev::BootDevice(display, &report)) {
        std::fprintf(stderr, "devicectl: %s\n", report.error.c_str());
        return 1;
    }
    if (report.serverWasRunning)
        std::printf("boot: the window server already runs\n");
    else
        std::printf("boot: window server started (pid %d, display %s)\n", report.serverPid, display.c_str());
    if (report.launcherMissing)
        std::printf("boot: \\ResidentFlash\\Launcher\\Launcher.exe is not installed; only the window server runs\n");
    else
        std::printf("boot: launcher started (pid %d)\n", report.launcherPid);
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
    devicectl::ReleaseDeviceState();  // the window server ends first
    std::printf("stop: %d program(s) ended%s%s%s\n", killed, peer ? ", black-box peer ended" : "",
                host ? ", device host ended" : "", server ? ", window server stopped" : "");
    return 0;
}

DEVICECTL_COMMAND(host, "host", "host [--display sdl|headless]  (the device host; boot starts it)") {
    std::string display = "headless";
    if (args.size() == 2 && args[0] == "--display") {
        display = args[1];
    } else if (!args.empty()) {
        std::fprintf(stderr, "usage: devicectl host [--display sdl|headless]\n");
        return 2;
    }
    return wce::dev::RunDeviceHost(display);
}

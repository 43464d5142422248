// devicectl watchdog: the watchdog's own body (the device host starts it at boot); and what boot
// and stop do for the supervision of the resident programs and the device's shared state.
#include <cstdio>
#include <string>

#include "platform/core/devroot.h"
#include "platform/core/kernel.h"
#include "platform/devices/device_host.h"
#include "platform/devices/supervisor.h"
#include "tools/devicectl/command.h"

namespace devicectl {
std::string SelfPath();

// Before a boot: ends are deaths again.
void SuperviseFromBoot() { wce::dev::MarkStopping(false); }

// Before stop ends the programs: nothing it ends is taken for a death, and the watchdog goes first.
void EndSupervision() {
    wce::dev::MarkStopping(true);
    wce::dev::StopWatchdog();
}

// After stop: the window server gone for good, and the root's kernel region removed from the host's
// shared memory when no process uses it any more (a later boot makes a new one). True when removed.
bool ReleaseDeviceState() {
    wce::dev::StopWindowServer();
    return wce::kernel::RemoveRegionIfUnused();
}
}  // namespace devicectl

DEVICECTL_COMMAND(watchdog, "watchdog", "watchdog [--root-id <id>]  (reboots the unit when the device host dies; the host starts it)") {
    // Before anything asks for the root: the host's root is not made again if it is gone by now.
    wce::UseExistingRootOnly();
    std::string rootId;
    if (args.size() == 2 && args[0] == "--root-id") rootId = args[1];
    else if (!args.empty()) {
        std::fprintf(stderr, "usage: devicectl watchdog [--root-id <id>]\n");
        return 2;
    }
    return wce::dev::RunWatchdog(devicectl::SelfPath(), rootId);
}

// devicectl state: the simulated drivers' state, then the sound mixer's lines.
#include <cstdio>

#include "platform/devices/capture_input.h"
#include "platform/devices/state_text.h"
#include "platform/windowing/system.h"
#include "tools/devicectl/command.h"

// Prints four parts to stdout in a fixed order: driver state, capture input, a display line made
// here from the window system's power flag, and sound. Arguments are refused with code 2 before
// anything is queried.
DEVICECTL_COMMAND(state, "state", "state                     print the drivers' state") {
    if (!args.empty()) {
        std::fprintf(stderr, "usage: devicectl state\n");
        return 2;
    }
    std::fputs(wce::dev::DriverStateText().c_str(), stdout);
    std::fputs(wce::dev::CaptureStateText().c_str(), stdout);
    std::printf("display: %s\n", wce::wm::DisplayPowered() ? "on" : "off");
    std::fputs(wce::dev::SoundStateText().c_str(), stdout);
    return 0;
}

// devicectl screenshot FILE.png: what the screen shows (windows, overlay and cursor) as a PNG.
#include <cstdio>

#include "platform/windowing/control.h"
#include "tools/devicectl/command.h"

DEVICECTL_COMMAND(screenshot, "screenshot", "screenshot FILE.png") {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: devicectl screenshot FILE.png\n");
        return 2;
    }
    std::string error;
    if (!wce::wm::Screenshot(args[0], &error)) {
        std::fprintf(stderr, "devicectl: %s\n", error.c_str());
        return 1;
    }
    std::printf("screenshot: %s\n", args[0].c_str());
    return 0;
}

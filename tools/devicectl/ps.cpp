// devicectl ps: the device's running programs.
#include <unistd.h>

#include <cstdio>

#include "platform/core/kernel.h"
#include "platform/core/utf.h"
#include "tools/devicectl/command.h"

// Prints one row for each process the kernel layer lists, leaving out this tool's own, which would
// otherwise show up as a device program; any argument is refused with the usage text and code 2.
DEVICECTL_COMMAND(ps, "ps", "ps                        list the device's running programs") {
    if (!args.empty()) {
        std::fprintf(stderr, "usage: devicectl ps\n");
        return 2;
    }
    std::printf("%8s %8s  %s\n", "PID", "PARENT", "PROGRAM");
    for (const auto& p : wce::kernel::ListProcesses()) {
        if (p.pid == static_cast<int>(getpid())) continue;  // devicectl itself
        std::printf("%8d %8d  %s\n", p.pid, p.parentPid, wce::ToUtf8(p.exePath).c_str());
    }
    return 0;
}

// devicectl: the hands and the hardware around the device, from the host's shell (the module
// devicectl-tool.so; the executable loads it and calls DevicectlMain).
#include <cstdio>
#include <map>
#include <string>

#include "tools/devicectl/command.h"

namespace devicectl {
namespace {
std::map<std::string, Command>& Table() {
    static std::map<std::string, Command> t;
    return t;
}
}  // namespace

bool Register(Command cmd) {
    Table()[cmd.verb] = std::move(cmd);
    return true;
}

}  // namespace devicectl

static void Usage(FILE* to) {
    std::fprintf(to, "usage: devicectl <command> [args]   (the device root is DEVICE_ROOT, else build/device)\n");
    for (auto& [verb, cmd] : devicectl::Table()) std::fprintf(to, "  %s\n", cmd.usage.c_str());
}

extern "C" __attribute__((visibility("default"))) int DevicectlMain(int argc, char** argv) {
    if (argc < 2) {
        Usage(stderr);
        return 2;
    }
    const std::string first = argv[1];
    if (first == "help" || first == "--help" || first == "-h") {
        Usage(stdout);
        return 0;
    }
    auto it = devicectl::Table().find(argv[1]);
    if (it == devicectl::Table().end()) {
        std::fprintf(stderr, "devicectl: unknown command '%s'\n", argv[1]);
        Usage(stderr);
        return 2;
    }
    devicectl::Args args(argv + 2, argv + argc);
    return it->second.run(args);
}

// devicectl's command table: each command file registers its verbs here.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace devicectl {

using Args = std::vector<std::string>;
// A command gets the words after its verb and returns the process exit code (0 success, 1 failure,
// 2 usage); it prints results to stdout and errors to stderr.
struct Command {
    std::string verb;
    std::string usage;
    std::function<int(const Args&)> run;
};

bool Register(Command cmd);

}  // namespace devicectl

#define DEVICECTL_COMMAND(id, verb, usage)                                        \
    static int devicectl_##id(const devicectl::Args& args);                      \
    static const bool devicectl_reg_##id = devicectl::Register({verb, usage, devicectl_##id}); \
    static int devicectl_##id([[maybe_unused]] const devicectl::Args& args)

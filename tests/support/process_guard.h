// Ends every process a test binary caused (devices it booted, replays, helpers) when the binary
// ends, however it ends: normally, on a failed assertion, a crash or a kill.
#pragma once

#include <string>
#include <vector>

namespace hu::test {

// The environment variable that marks every process a test binary started, directly or not: a
// list of session tokens separated by ':' (a test binary started by another test adds its own).
inline constexpr const char* kSessionVariable = "HU_TEST_SESSION";

struct Leftover {
    int pid = 0;
    std::string name;  // the process's command name
    std::string root;  // its DEVICE_ROOT, empty when it has none
};

// Marks this process's environment with a new session token and starts the guard: a process of
// its own that waits until this one has ended, then ends whatever still carries the token or runs
// on one of `folders` (the test's device root and temporary folder), and removes those folders
// and the root's shared memory if this process did not. Call first in main, before any thread.
void StartProcessGuard(const std::vector<std::string>& folders);

// Processes other than this one and its guard that carry this session's token or run on one of
// the guarded folders.
std::vector<Leftover> FindLeftovers();

// Ends the leftovers: `devicectl stop` for each device root they run on (the device closes in
// order and frees its shared memory), then SIGKILL for what remains, until none is left. Each is
// reported on standard error with `why`. Returns how many there were.
int EndLeftovers(const char* why);

}  // namespace hu::test

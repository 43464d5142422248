// What `devicectl boot` tells and waits for around the start (see boot_ready.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/types.h"

namespace devicectl {

// While it lives, this process's standard output and error go to /dev/null (when quiet), so that
// the programs started meanwhile inherit no terminal: their debug output goes to their logs only.
class ConsoleQuiet {
public:
    explicit ConsoleQuiet(bool quiet);
    ~ConsoleQuiet();
    ConsoleQuiet(const ConsoleQuiet&) = delete;
    ConsoleQuiet& operator=(const ConsoleQuiet&) = delete;

private:
    int savedOut_ = -1, savedErr_ = -1;
};

// The last lines of a text file (for a program's reason in its log).
std::string LastLines(const std::string& path, int lines);
// The process id of the running launcher (its frame window "Launcher"), 0 when there is none.
DWORD RunningLauncherPid();
// The launcher's log size now (the boot's wait reads what is logged after it).
std::uint64_t LauncherLogSize();

// The wait of a boot: until the home screen takes input, or another window than the home screen is
// in front and takes input (a program from the card that took the screen, the launcher's start-up
// notice waiting for an answer, the camera's view). *said is what the boot tells: what is in front,
// and, when the wait runs out, what was missing. launcherPid: the launcher the boot started.
bool WaitDeviceBooted(std::uint64_t logFrom, DWORD launcherPid, int timeoutMs, std::string* said);

}  // namespace devicectl

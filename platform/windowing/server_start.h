// Starting the window server in two halves, for a boot that starts programs while the server comes
// up, and the wait of a program's first connection for a server that is still starting.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/types.h"

namespace wce::wm {

// The server's process started for this device root (nothing waited for); found as StartServer
// finds it (control.h). False with *error when it cannot be started or one runs already.
bool SpawnServer(const std::string& display, std::string* error, int* pid, const std::string& serverPath = {},
                 bool endWithCaller = false);
// Waits until the server started by SpawnServer accepts connections: false with *error when it
// ended, or neither answered nor ended within timeoutMs (a guard against a hung start, far above
// what a busy machine takes).
bool WaitServerUp(int pid, std::string* error, DWORD timeoutMs = 120000);
// While a server started by SpawnServer comes up, the root's system folder names its process (until
// WaitServerUp has seen it answer or fail): a program's first connection meanwhile waits for that
// server to accept instead of failing at once, and fails once that process has ended. True with
// the process's id and start time while such a start is under way.
bool ServerStarting(int* pid, std::uint64_t* startTime);

}  // namespace wce::wm

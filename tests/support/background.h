// A helper process that runs in the background for the length of a scope (a GPS replay, a server):
// it is ended and waited for when the scope ends, also when an assertion returns early.
#pragma once

#include <string>
#include <vector>

namespace hu::test {

class BackgroundProcess {
public:
    // Starts argv[0] (a path) with the given arguments; its output goes to outFile.
    explicit BackgroundProcess(const std::vector<std::string>& argv, const std::string& outFile = "/dev/null");
    ~BackgroundProcess() { Stop(); }
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    int Pid() const { return pid_; }
    // Ends it (SIGTERM, then SIGKILL if it has not ended within a limit no load reaches) and returns
    // its wait status; -1 when it never started or was already stopped.
    int Stop();

private:
    int pid_ = -1;
};

}  // namespace hu::test

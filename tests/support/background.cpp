// A background helper process ended with its scope.
#include "tests/support/background.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

// Starts a helper with posix_spawn and keeps its pid as the sign that there is a child to reap;
// Stop clears that pid, polls for the end and returns the raw wait status.
extern char** environ;

namespace hu::test {

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const std::string& outFile) {
    if (argv.empty()) return;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the open of 1, as the actions run in order: errors then go to outFile too.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0].c_str(), &fa, nullptr, args.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&fa);
}

int BackgroundProcess::Stop() {
    if (pid_ <= 0) return -1;
    const pid_t pid = pid_;
    // Cleared first, so the destructor's Stop after an explicit one returns -1 and cannot signal a
    // reused pid.
    pid_ = -1;
    int status = 0;
    // A helper that has already ended is reaped here and gets no signal.
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    ::kill(pid, SIGTERM);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

}  // namespace hu::test

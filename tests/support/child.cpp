// Re-executing the test binary as a helper process.
#include "tests/support/child.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>

// Maps names to functions, filled during static initialisation, and starts the binary again with
// --child NAME ARGS so that RunChild calls the named one. SetSelfPath has to run before
// StartChild, which takes the program path from it.
extern char** environ;

namespace hu {
namespace {

// Built on first use, because registrations in other source files may run before this file's
// statics are initialised.
std::map<std::string, ChildFn>& Registry() {
    static std::map<std::string, ChildFn> r;
    return r;
}

std::string& SelfPath() {
    static std::string p;
    return p;
}

}  // namespace

bool RegisterChild(const std::string& name, ChildFn fn) {
    Registry()[name] = std::move(fn);
    return true;
}

void SetSelfPath(const char* argv0) {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    SelfPath() = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string(argv0);
}

int RunChild(int argc, char** argv) {
    auto it = Registry().find(argv[2]);
    if (it == Registry().end()) {
        std::fprintf(stderr, "unknown child %s\n", argv[2]);
        return 98;
    }
    // For "bin --child NAME a b", argc is 5 and args holds a and b.
    std::vector<std::string> args(argv + 3, argv + argc);
    return it->second(args);
}

ChildProcess StartChild(const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> all = {SelfPath(), "--child", name};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers reach into all, which must stay unchanged until the spawn.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ChildProcess c;
    pid_t pid;
    if (posix_spawn(&pid, SelfPath().c_str(), nullptr, nullptr, argv.data(), environ) == 0) c.pid = pid;
    return c;
}

int ChildProcess::Wait() {
    if (pid <= 0) return -1;
    int st = 0;
    if (waitpid(pid, &st, 0) != pid) return -1;
    pid = -1;
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    // A child ended by SIGKILL (9) gives 137.
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return -1;
}

// Leaves pid set: Wait is still needed to reap the child.
void ChildProcess::Kill() {
    if (pid > 0) ::kill(pid, SIGKILL);
}

}  // namespace hu

// Running devicectl from devicectl's tests: its output and exit code, in this test's device root or
// another one.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace dctest {

struct Result {
    int code = -1;
    std::string out;
};

// Runs `devicectl ARGS` (words quoted by the caller where needed); root empty: this test's root.
// The output goes through a file: programs devicectl starts keep its output open, so a pipe would
// not end with it.
inline Result Devicectl(const std::string& args, const std::string& root = {}) {
    char path[] = "/tmp/hu-dctl-XXXXXX";
    int fd = ::mkstemp(path);
    Result r;
    if (fd < 0) return r;
    ::close(fd);
    std::string cmd;
    if (!root.empty()) cmd = "DEVICE_ROOT='" + root + "' ";
    cmd += std::string("'") + HU_DEVICECTL + "' " + args + " > '" + path + "' 2>&1 < /dev/null";
    int st = std::system(cmd.c_str());
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream in(path);
    r.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ::unlink(path);
    return r;
}

}  // namespace dctest

// Whether a process has a shared library mapped: the tests of libraries opened at first use, and of
// work done in helper processes (which processes a parent started, and what they map).
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// True when a mapping of process `pid` ("self" for this one) is of a file whose path contains
// `name` (e.g. "/libcrypto.so").
inline bool LibraryMappedIn(const std::string& pid, const char* name) {
    std::FILE* maps = std::fopen(("/proc/" + pid + "/maps").c_str(), "r");
    if (!maps) return false;
    char line[1024];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, maps)) found = std::strstr(line, name) != nullptr;
    std::fclose(maps);
    return found;
}
inline bool LibraryMapped(const char* name) { return LibraryMappedIn("self", name); }

// The live processes whose parent is `parent` and whose command name is `comm`.
inline std::vector<pid_t> ChildProcesses(pid_t parent, const std::string& comm) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc", ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // Read with plain calls: a process that ends meanwhile fails the read (ESRCH), which a stream
        // would throw for.
        const int fd = ::open((it->path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char buf[1024];
        const ssize_t n = ::read(fd, buf, sizeof buf - 1);
        ::close(fd);
        if (n <= 0) continue;
        const std::string stat(buf, static_cast<std::size_t>(n));
        // pid (comm) state ppid ...: the command name may hold spaces and parentheses.
        const auto from = stat.find('('), to = stat.rfind(')');
        if (from == std::string::npos || to == std::string::npos || to < from) continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(stat.c_str() + to + 1, " %c %ld", &state, &ppid) != 2) continue;
        if (ppid == parent && state != 'Z' && stat.compare(from + 1, to - from - 1, comm) == 0)
            out.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return out;
}

}  // namespace testsupport

// Whether this process has a shared library mapped: the tests of libraries opened at first use.
#pragma once

#include <cstdio>
#include <cstring>

namespace testsupport {

// True when a mapping of this process is of a file whose path contains `name` (e.g. "/libcrypto.so").
inline bool LibraryMapped(const char* name) {
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return false;
    char line[1024];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, maps)) found = std::strstr(line, name) != nullptr;
    std::fclose(maps);
    return found;
}

}  // namespace testsupport

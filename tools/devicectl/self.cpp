// devicectl's own program path, for the processes it starts from itself (device host, black-box peer).
#include <unistd.h>

#include <string>

namespace devicectl {

std::string SelfPath() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string("devicectl");
}

}  // namespace devicectl

// Reading a small text file of /proc whose process may end meanwhile, without exceptions.
#include "platform/core/proc_text.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace wce {

std::string ReadProcText(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) out.clear();  // the process ended while it was read: nothing half read
        break;
    }
    ::close(fd);
    return out;
}

}  // namespace wce

// wpa_supplicant control-socket client: a datagram socket bound to a path of our own and connected to
// the interface's socket.
#include "platform/wifi/wpa_ctrl.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace wce::wifi::wpa {
namespace {

// Exchanges datagrams with one wpa_supplicant interface socket. Open binds a local path, which the
// supplicant needs as the address for its answers, and g_counter keeps those paths distinct within
// the process. Request and ReadEvent both wait through WaitReadable and sort messages by a leading
// '<', one skipping events and the other skipping all else. Close removes the path again, and
// there is no lock, so threads sharing a socket must take turns.
std::atomic<unsigned> g_counter{0};

bool FillAddress(const std::string& path, sockaddr_un* a) {
    std::memset(a, 0, sizeof *a);
    a->sun_family = AF_UNIX;
    // A path that fills sun_path completely is refused too, which keeps a terminating zero after
    // it.
    if (path.size() >= sizeof a->sun_path) return false;
    std::memcpy(a->sun_path, path.data(), path.size());
    return true;
}

// Waits for a datagram; -1 broken, 0 time-out, 1 ready.
int WaitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        int rc = ::poll(&p, 1, timeoutMs);
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) return -1;
        if (rc == 0) return 0;
        // Pending data wins over a simultaneous hang-up, so the last datagram is still read.
        return (p.revents & POLLIN) ? 1 : -1;
    }
}

}  // namespace

CtrlSocket::~CtrlSocket() { Close(); }

bool CtrlSocket::Open(const std::string& dir, const std::string& ifname) {
    Close();
    // A '/' would lead out of the control folder, and Linux interface names have at most 15
    // characters.
    if (ifname.empty() || ifname.find('/') != std::string::npos || ifname.size() > 15) return false;
    sockaddr_un remote;
    if (!FillAddress(dir + "/" + ifname, &remote)) return false;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    local_ = "/tmp/hu_wpa_" + std::to_string(::getpid()) + "_" + std::to_string(g_counter.fetch_add(1));
    sockaddr_un local;
    FillAddress(local_, &local);
    ::unlink(local_.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        ::close(fd);
        ::unlink(local_.c_str());
        local_.clear();
        return false;
    }
    fd_ = fd;
    return true;
}

void CtrlSocket::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // Closing a bound Unix socket leaves its file behind, so it is unlinked separately.
    if (!local_.empty()) ::unlink(local_.c_str());
    local_.clear();
}

bool CtrlSocket::Request(const std::string& command, std::string* reply, int timeoutMs) {
    if (fd_ < 0) return false;
    if (::send(fd_, command.data(), command.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(command.size())) return false;
    char buf[8192];
    for (;;) {
        // The time-out starts anew after each skipped event.
        int w = WaitReadable(fd_, timeoutMs);
        if (w <= 0) return false;
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n < 0) return false;
        // An event of an attached socket ("<N>...") is not the reply.
        if (n > 0 && buf[0] == '<') continue;
        reply->assign(buf, static_cast<std::size_t>(n));
        return true;
    }
}

bool CtrlSocket::ReadEvent(std::string* text, int timeoutMs) {
    if (fd_ < 0) return false;
    char buf[8192];
    for (;;) {
        int w = WaitReadable(fd_, timeoutMs);
        if (w <= 0) return false;
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n < 0) return false;
        if (n > 0 && buf[0] == '<') {
            text->assign(buf, static_cast<std::size_t>(n));
            return true;
        }
    }
}

}  // namespace wce::wifi::wpa

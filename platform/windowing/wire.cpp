// Frame reading and writing on the window server's socket.
#include "platform/windowing/wire.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/core/devroot.h"
#include "platform/core/identity.h"
#include "platform/core/kernel.h"
#include "platform/core/pathmap.h"
#include "platform/core/utf.h"

namespace wce::wm {

// Moves frames over a stream socket: WriteFrame joins header and payload into one buffer for
// WriteBytes, and ReadFrame takes the header first, then as many bytes as it announces. Both names
// embed the device root's key, so programs under one root arrive at the same ones. Nothing here
// locks, so callers must keep two threads from writing to one socket at once.
std::string SocketName() {
    std::string name(1, '\0');
    name += "wce-win-";
    name += wce::DeviceRootKey();
    return name;
}

std::string ScreenShmName() { return "/wce-" + wce::DeviceRootKey() + "-screen"; }

std::u16string ExecutableDevicePath(const std::string& procExeLink) { return wce::ProgramIdentityOf(procExeLink); }

bool WriteBytes(int fd, const void* p, std::size_t n) {
    auto* b = static_cast<const std::uint8_t*>(p);
    while (n) {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE error; otherwise SIGPIPE would by
        // default end the process.
        ssize_t w = ::send(fd, b, n, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        b += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

static bool ReadAll(int fd, void* p, std::size_t n) {
    auto* b = static_cast<std::uint8_t*>(p);
    while (n) {
        ssize_t r = ::recv(fd, b, n, 0);
        if (r < 0 && errno == EINTR) continue;
        // Zero means end of stream, which fails even midway; bytes already taken are not put back.
        if (r <= 0) return false;
        b += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

ssize_t SendWithFd(int fd, const void* p, std::size_t n, int passFd, int flags) {
    alignas(cmsghdr) char ctrl[CMSG_SPACE(sizeof(int))] = {};
    iovec iov{const_cast<void*>(p), n};
    msghdr mh{};
    mh.msg_iov = &iov;
    mh.msg_iovlen = 1;
    mh.msg_control = ctrl;
    mh.msg_controllen = sizeof ctrl;
    cmsghdr* cm = CMSG_FIRSTHDR(&mh);
    cm->cmsg_level = SOL_SOCKET;
    cm->cmsg_type = SCM_RIGHTS;
    cm->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(cm), &passFd, sizeof passFd);
    // May take fewer than n bytes; the descriptor went with the first, so the rest must follow
    // without it.
    return ::sendmsg(fd, &mh, flags);
}

std::vector<bool> HangingUp(const std::vector<int>& fds) {
    std::vector<bool> hung(fds.size(), false);
    std::vector<pollfd> polled;
    polled.reserve(fds.size());
    // With no events requested, poll still reports hang-ups and errors, while waiting data alone
    // does not count.
    for (int fd : fds) polled.push_back({fd, 0, 0});
    if (!polled.empty() && ::poll(polled.data(), polled.size(), 0) > 0)
        for (std::size_t i = 0; i < polled.size(); ++i)
            hung[i] = (polled[i].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    return hung;
}

bool WriteFrame(int fd, std::uint16_t type, std::uint32_t seq, const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> all(sizeof(FrameHeader) + payload.size());
    FrameHeader h{static_cast<std::uint32_t>(payload.size()), type, 0, seq};
    std::memcpy(all.data(), &h, sizeof h);
    if (!payload.empty()) std::memcpy(all.data() + sizeof h, payload.data(), payload.size());
    return WriteBytes(fd, all.data(), all.size());
}

bool ReadFrame(int fd, FrameHeader* h, std::vector<std::uint8_t>* payload) {
    if (!ReadAll(fd, h, sizeof *h)) return false;
    // Checked before the resize, so a bad size cannot force a huge allocation; the payload stays
    // unread, leaving the stream out of step.
    if (h->size > kMaxPayload) return false;
    payload->resize(h->size);
    return h->size == 0 || ReadAll(fd, payload->data(), h->size);
}

}  // namespace wce::wm

// The window server's socket: accepting programs, reading and checking frames, buffered replies,
// and dropping a program whose connection closed or who wrote garbage.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/windowing/server/state.h"

namespace wce::wm::server {

namespace {
volatile sig_atomic_t gStop = 0;
constexpr std::size_t kMaxOut = 256u << 20;  // a program that stops reading is dropped past this
constexpr std::size_t kMaxFds = 4;
}  // namespace

void RequestStop() { gStop = 1; }

std::uint64_t NowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

Server::Server(std::unique_ptr<display::Display> display) : display_(std::move(display)) {}

Server::~Server() {
    for (auto& [id, c] : clients_) {
        for (int fd : c->fds) ::close(fd);
        for (auto& f : c->outFds) ::close(f.second);
        ::close(c->fd);
    }
    for (auto& [h, w] : windows_)
        if (w->surface.pixels) {
            ::munmap(w->surface.pixels, w->surface.bytes);
            ::close(w->surface.fd);
        }
    DropOverlayFrames();
    if (listenFd_ >= 0) ::close(listenFd_);
    if (watchFd_ >= 0) ::close(watchFd_);
    if (screenShm_) {
        ::munmap(screenShm_, display::kScreenPixels * 2);
        ::shm_unlink(screenShmName_.c_str());
    }
}

bool Server::Listen(std::string* error) {
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd_ < 0) {
        *error = std::strerror(errno);
        return false;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string name = SocketName();
    std::memcpy(addr.sun_path, name.data(), name.size());
    socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listenFd_, 64) != 0) {
        *error = errno == EADDRINUSE ? "a window server already runs for this device root" : std::strerror(errno);
        return false;
    }
    if (!OpenScreenShm()) {
        *error = "cannot create the screen's shared memory";
        return false;
    }
    Damage(RECT{0, 0, display::kScreenWidth, display::kScreenHeight});
    Flush();
    return true;
}

bool Server::EndWith(int pid) {
    // A pidfd becomes readable when the process ends, even when it is not our parent.
    long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd < 0) return false;
    watchFd_ = static_cast<int>(fd);
    ::fcntl(watchFd_, F_SETFD, FD_CLOEXEC);
    return true;
}

void Server::Run() {
    while (running_ && !gStop) {
        std::vector<pollfd> fds;
        std::vector<int> ids;
        fds.push_back({listenFd_, POLLIN, 0});
        ids.push_back(0);
        if (watchFd_ >= 0) {
            fds.push_back({watchFd_, POLLIN, 0});
            ids.push_back(-2);
        }
        int inputFd = display_ ? display_->InputFd() : -1;
        if (inputFd >= 0) {
            fds.push_back({inputFd, POLLIN, 0});
            ids.push_back(-1);
        }
        for (auto& [id, c] : clients_) {
            short ev = POLLIN;
            if (c->out.size() > c->outOff) ev |= POLLOUT;
            fds.push_back({c->fd, ev, 0});
            ids.push_back(id);
        }
        int timeout = -1;
        if (cursor_ && cursorFrames_ > 1) timeout = static_cast<int>(cursorFrameMs_ ? cursorFrameMs_ : 50);
        int n = ::poll(fds.data(), fds.size(), timeout);
        if (n < 0 && errno != EINTR) break;
        if (cursor_ && cursorFrames_ > 1) UpdateCursor();
        for (std::size_t i = 0; i < fds.size() && running_; ++i) {
            if (!fds[i].revents) continue;
            if (ids[i] == 0) {
                Accept();
            } else if (ids[i] == -2) {
                std::fprintf(stderr, "winserver: the process it served ended; stopping\n");
                running_ = false;
            } else if (ids[i] == -1) {
                display::InputEvent ev;
                while (display_->PollInput(&ev, 0)) {
                    if (ev.kind == display::InputEvent::Quit) {
                        for (std::uint32_t h : top_) Deliver(h, 0, 0x0010 /*WM_CLOSE*/, 0, 0, 0);
                        running_ = false;
                        break;
                    }
                    static const std::uint32_t kinds[] = {TouchDown, TouchMove, TouchUp, KeyDown, KeyUp};
                    Input(kinds[ev.kind], ev.x, ev.y, ev.key);
                }
            } else {
                auto it = clients_.find(ids[i]);
                if (it == clients_.end()) continue;
                Client& c = *it->second;
                if (fds[i].revents & POLLOUT) FlushClient(c);
                if (!c.dead && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) ReadClient(c);
            }
        }
        // Drop the programs found dead during this round (their windows vanish now).
        std::vector<int> dead;
        for (auto& [id, c] : clients_)
            if (c->dead) dead.push_back(id);
        for (int id : dead) DropClient(id);
        Flush();
    }
    // Send what is still buffered (the Shutdown reply) before closing.
    for (auto& [id, c] : clients_) {
        int flags = ::fcntl(c->fd, F_GETFL);
        ::fcntl(c->fd, F_SETFL, flags & ~O_NONBLOCK);
        FlushClient(*c);
    }
}

void Server::Accept() {
    for (;;) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        auto c = std::make_unique<Client>();
        c->id = nextClient_++;
        c->fd = fd;
        // The peer's process id comes from the kernel, never from what the program says.
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
            ::close(fd);
            continue;
        }
        c->pid = static_cast<std::uint32_t>(cred.pid);
        clients_[c->id] = std::move(c);
    }
}

void Server::ReadClient(Client& c) {
    for (;;) {
        std::uint8_t buf[65536];
        alignas(cmsghdr) char ctrl[CMSG_SPACE(sizeof(int) * 4)];
        iovec iov{buf, sizeof buf};
        msghdr mh{};
        mh.msg_iov = &iov;
        mh.msg_iovlen = 1;
        mh.msg_control = ctrl;
        mh.msg_controllen = sizeof ctrl;
        ssize_t n = ::recvmsg(c.fd, &mh, MSG_CMSG_CLOEXEC);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) c.dead = true;
            break;
        }
        for (cmsghdr* cm = CMSG_FIRSTHDR(&mh); cm; cm = CMSG_NXTHDR(&mh, cm)) {
            if (cm->cmsg_level != SOL_SOCKET || cm->cmsg_type != SCM_RIGHTS) continue;
            std::size_t count = (cm->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(cm) + i * sizeof(int), sizeof fd);
                if (c.fds.size() >= kMaxFds) {
                    ::close(fd);
                    c.dead = true;
                } else {
                    c.fds.push_back(fd);
                }
            }
        }
        if (n == 0) {
            c.dead = true;
            break;
        }
        c.in.insert(c.in.end(), buf, buf + n);
        if (c.dead) break;
    }
    std::size_t off = 0;
    while (!c.dead && c.in.size() - off >= sizeof(FrameHeader)) {
        FrameHeader h;
        std::memcpy(&h, c.in.data() + off, sizeof h);
        if (h.size > kMaxPayload || h.flags != 0 || h.seq == 0) {
            std::fprintf(stderr, "winserver: dropping pid %u: bad frame header\n", c.pid);
            c.dead = true;
            break;
        }
        if (c.in.size() - off - sizeof h < h.size) break;
        HandleFrame(c, h, c.in.data() + off + sizeof h);
        off += sizeof h + h.size;
    }
    c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(off));
}

void Server::HandleFrame(Client& c, const FrameHeader& h, const std::uint8_t* p) {
    Reader r(p, h.size);
    if (!c.hello && h.type != Op::Hello) {
        c.dead = true;
        return;
    }
    if (!Dispatch(c, h.type, h.seq, r)) {
        std::fprintf(stderr, "winserver: dropping pid %u: malformed request %u\n", c.pid, h.type);
        c.dead = true;
    }
}

void Server::Queue(int client, std::uint16_t type, std::uint32_t seq, const Writer& w, int passFd) {
    auto it = clients_.find(client);
    if (it == clients_.end() || it->second->dead) {
        if (passFd >= 0) ::close(passFd);
        return;
    }
    Client& c = *it->second;
    FrameHeader h{static_cast<std::uint32_t>(w.buf.size()), type, 0, seq};
    auto* hb = reinterpret_cast<const std::uint8_t*>(&h);
    if (passFd >= 0) c.outFds.emplace_back(c.out.size(), passFd);
    c.out.insert(c.out.end(), hb, hb + sizeof h);
    c.out.insert(c.out.end(), w.buf.begin(), w.buf.end());
    if (c.out.size() - c.outOff > kMaxOut) {
        std::fprintf(stderr, "winserver: dropping pid %u: it stopped reading\n", c.pid);
        c.dead = true;
        return;
    }
    FlushClient(c);
}

void Server::FlushClient(Client& c) {
    while (c.outOff < c.out.size()) {
        // A descriptor goes with the first byte of its frame; a write never runs past the next one.
        std::size_t end = c.out.size();
        int fd = -1;
        if (!c.outFds.empty()) {
            if (c.outFds.front().first == c.outOff) {
                fd = c.outFds.front().second;
                if (c.outFds.size() > 1) end = c.outFds[1].first;
            } else {
                end = c.outFds.front().first;
            }
        }
        ssize_t n;
        if (fd >= 0) {
            alignas(cmsghdr) char ctrl[CMSG_SPACE(sizeof(int))] = {};
            iovec iov{c.out.data() + c.outOff, end - c.outOff};
            msghdr mh{};
            mh.msg_iov = &iov;
            mh.msg_iovlen = 1;
            mh.msg_control = ctrl;
            mh.msg_controllen = sizeof ctrl;
            cmsghdr* cm = CMSG_FIRSTHDR(&mh);
            cm->cmsg_level = SOL_SOCKET;
            cm->cmsg_type = SCM_RIGHTS;
            cm->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(cm), &fd, sizeof fd);
            n = ::sendmsg(c.fd, &mh, MSG_NOSIGNAL);
        } else {
            n = ::send(c.fd, c.out.data() + c.outOff, end - c.outOff, MSG_NOSIGNAL);
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) c.dead = true;
            break;
        }
        if (fd >= 0 && n > 0) {
            ::close(fd);
            c.outFds.pop_front();
        }
        c.outOff += static_cast<std::size_t>(n);
    }
    if (c.outOff == c.out.size()) {
        c.out.clear();
        c.outOff = 0;
    } else if (c.outOff > (1u << 20)) {
        c.out.erase(c.out.begin(), c.out.begin() + static_cast<std::ptrdiff_t>(c.outOff));
        for (auto& f : c.outFds) f.first -= c.outOff;
        c.outOff = 0;
    }
}

void Server::DropOverlayFrames() {
    compositor_.SetOverlayFrame(display::OverlayFrame{});
    for (Surface& b : overlayBuf_) {
        if (b.pixels) {
            ::munmap(b.pixels, b.bytes);
            ::close(b.fd);
        }
        b = Surface{};
    }
    Damage(overlayDest_);
}

void Server::DropClient(int id) {
    auto it = clients_.find(id);
    if (it == clients_.end()) return;
    std::unique_ptr<Client> c = std::move(it->second);
    clients_.erase(it);
    // Sends waiting on this program fail at once; its own pending sends are forgotten.
    for (auto s = sends_.begin(); s != sends_.end();) {
        if (s->second.receiver == id) {
            Writer w;
            w.U32(0);
            w.I64(0);
            Queue(s->second.sender, Op::Reply, s->second.seq, w);
            s = sends_.erase(s);
        } else if (s->second.sender == id) {
            s = sends_.erase(s);
        } else {
            ++s;
        }
    }
    if (overlayOwner_ == id) {
        DropOverlayFrames();
        overlayOwner_ = 0;
    }
    std::vector<std::uint32_t> mine;
    for (auto& [h, w] : windows_)
        if (w->client == id) mine.push_back(h);
    for (std::uint32_t h : mine)
        if (windows_.count(h)) DestroyTree(h);
    for (int fd : c->fds) ::close(fd);
    for (auto& f : c->outFds) ::close(f.second);
    ::close(c->fd);
}

}  // namespace wce::wm::server

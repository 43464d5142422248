// The window server's socket: accepting programs (with a connection limit, a deadline for their
// first frame, and no spinning when out of descriptors), reading and checking frames, buffered
// output within a budget, and dropping a program whose connection closed, who stopped reading or
// who wrote garbage.
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/kernel.h"
#include "platform/windowing/server/state.h"

namespace wce::wm::server {

namespace {
volatile sig_atomic_t gStop = 0;
constexpr std::size_t kOutBudget = 64u << 20;     // unwritten output of all clients together
constexpr std::size_t kClientOutCap = 32u << 20;  // a program that stops reading is dropped past this
constexpr std::size_t kMaxFds = 4;
// The connection limits of protocol.h: kToolConnections beyond kMaxConnections only for the device's
// own tool and the server's starter, so that `devicectl` gets in whatever programs do.
constexpr std::size_t kMaxClients = kMaxConnections;
constexpr std::size_t kToolReserve = kToolConnections;
constexpr std::uint32_t kMaxClientsPerProcess = kMaxConnectionsPerProcess;
constexpr std::uint32_t kMaxClientsPerProgram = kMaxConnectionsPerProgram;
constexpr int kAcceptsPerRound = 64;  // a flood of connections cannot starve the served clients
constexpr std::uint64_t kHelloDeadlineMs = 3000;  // the first frame must come this soon
constexpr std::uint64_t kFrameDeadlineMs = 10000;  // a frame begun must be complete this soon
constexpr std::size_t kInBudget = 64u << 20;        // half-written frames of all clients together
constexpr std::uint64_t kAcceptRetryMs = 500;     // out of descriptors: try again this late at the latest
constexpr std::size_t kReadPerRound = 256u << 10;  // one busy client cannot starve the others

}  // namespace

void Log(std::uint64_t* lastMs, std::uint32_t* skipped, const char* fmt, ...) {
    std::uint64_t now = NowMs();
    if (*lastMs && now - *lastMs < 250) {
        ++*skipped;
        return;
    }
    *lastMs = now;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    if (*skipped) std::fprintf(stderr, " (%u more like it not shown)", *skipped);
    std::fputc('\n', stderr);
    *skipped = 0;
}

namespace {

// Whether process `pid` runs the devicectl beside this server's executable (same file).
bool IsDeviceTool(int pid) {
    if (pid == ::getpid()) return true;
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    std::string tool(self, static_cast<std::size_t>(n));
    tool = tool.substr(0, tool.rfind('/') + 1) + "devicectl";
    struct stat a {}, b {};
    std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    return ::stat(tool.c_str(), &a) == 0 && ::stat(exe.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
}  // namespace

void RequestStop() { gStop = 1; }

std::uint64_t NowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

Server::Server(std::unique_ptr<display::Display> display) : display_(std::move(display)) {}

Server::~Server() {
    DropOverlayFrames();
    for (auto& [id, c] : clients_) {
        FreeShared(*c);
        for (int fd : c->fds) ::close(fd);
        for (auto& f : c->outFds) ::close(f.second);
        for (auto& [tid, fd] : c->inboxes) ::close(fd);
        ::close(c->fd);
    }
    for (auto& [h, w] : windows_)
        if (w->surface.pixels) {
            ::munmap(w->surface.pixels, w->surface.bytes);
            ::close(w->surface.fd);
        }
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
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
        *error = errno == EADDRINUSE ? "a window server already runs for this device root" : std::strerror(errno);
        return false;
    }
    // The screen exists before the first program connects (a program started beside the server
    // connects as soon as it listens, and may read the screen at once).
    if (!OpenScreenShm()) {
        *error = "cannot create the screen's shared memory";
        return false;
    }
    Damage(RECT{0, 0, display::kScreenWidth, display::kScreenHeight});
    Flush();
    if (::listen(listenFd_, 64) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    // Nothing else tells a server that its device root was removed: it would run on, keeping the
    // screen's shared memory, for a device that is no more.
    root_ = std::make_unique<RootRemoval>();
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

void Server::SetStarter(int pid) {
    starterPid_ = pid;
    starterStart_ = kernel::ProcessStartTime(pid);
}

void Server::Run() {
    while (running_ && !gStop) {
        std::uint64_t now = NowMs();
        if (listenPaused_ && listenRetryMs_ && now >= listenRetryMs_) listenPaused_ = false;
        std::vector<pollfd> fds;
        std::vector<int> ids;
        if (!listenPaused_) {
            fds.push_back({listenFd_, POLLIN, 0});
            ids.push_back(0);
        }
        if (watchFd_ >= 0) {
            fds.push_back({watchFd_, POLLIN, 0});
            ids.push_back(-2);
        }
        if (root_ && root_->Fd() >= 0) {
            fds.push_back({root_->Fd(), POLLIN, 0});
            ids.push_back(-3);
        }
        int inputFd = display_ ? display_->InputFd() : -1;
        if (inputFd >= 0) {
            fds.push_back({inputFd, POLLIN, 0});
            ids.push_back(-1);
        }
        std::uint64_t wakeAt = listenPaused_ && listenRetryMs_ ? listenRetryMs_ : UINT64_MAX;
        for (auto& [id, c] : clients_) {
            short ev = POLLIN;
            if (c->Unsent()) ev |= POLLOUT;
            fds.push_back({c->fd, ev, 0});
            ids.push_back(id);
            if (!c->hello) wakeAt = std::min(wakeAt, c->acceptedMs + kHelloDeadlineMs);
            if (c->partialSinceMs) wakeAt = std::min(wakeAt, c->partialSinceMs + kFrameDeadlineMs);
        }
        int timeout = -1;
        if (cursor_ && cursorFrames_ > 1) timeout = static_cast<int>(cursorFrameMs_ ? cursorFrameMs_ : 50);
        if (wakeAt != UINT64_MAX) {
            int untilWake = static_cast<int>(std::min<std::uint64_t>(wakeAt > now ? wakeAt - now : 0, 60000));
            timeout = timeout < 0 ? untilWake : std::min(timeout, untilWake);
        }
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
            } else if (ids[i] == -3) {
                if (root_->Gone()) {
                    std::fprintf(stderr, "winserver: its device root was removed; stopping\n");
                    running_ = false;
                }
            } else if (ids[i] == -1) {
                display::InputEvent ev;
                while (display_->PollInput(&ev, 0)) {
                    if (ev.kind == display::InputEvent::Quit) {
                        for (std::uint32_t h : top_) Post(h, 0x0010 /*WM_CLOSE*/, 0, 0, nullptr);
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
                if (!c.dead && (fds[i].revents & POLLOUT)) FlushClient(c);
                if (!c.dead && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) ReadClient(c);
            }
        }
        // A connection that said nothing in time goes (idle connections would hold descriptors).
        now = NowMs();
        for (auto& [id, c] : clients_) {
            if (!c->hello && !c->dead && now - c->acceptedMs >= kHelloDeadlineMs) Discard(*c, "no hello in time");
            if (c->partialSinceMs && !c->dead && now - c->partialSinceMs >= kFrameDeadlineMs)
                Discard(*c, "it left a frame half-written");
        }
        EndRound();
        Flush();
    }
    // Send what is still buffered (the Shutdown reply) before closing.
    for (auto& [id, c] : clients_) {
        if (c->dead) continue;
        int flags = ::fcntl(c->fd, F_GETFL);
        ::fcntl(c->fd, F_SETFL, flags & ~O_NONBLOCK);
        FlushClient(*c);
    }
}

void Server::EndRound() {
    // Drop the programs found dead during this round (their windows vanish now), then write what
    // the round queued for the others.
    std::vector<int> dead;
    for (auto& [id, c] : clients_)
        if (c->dead) dead.push_back(id);
    for (int id : dead) DropClient(id);
    // Many windows gone (a program that made thousands ended): the memory of their titles goes back
    // to the system instead of staying with the server.
    if (freedWindows_ >= 1024) {
        ::malloc_trim(0);
        freedWindows_ = 0;
    }
    FlushAll();
}

void Server::Disconnect(int client) {
    auto it = clients_.find(client);
    if (it != clients_.end()) it->second->dead = true;
}

std::uint64_t Server::GroupOf(std::uint32_t pid, const std::u16string& identity) const {
    kernel::ProcessEntry e;
    if (kernel::FindProcess(static_cast<int>(pid), kernel::ProcessStartTime(static_cast<int>(pid)), &e) && e.group)
        return e.group;
    // Not in the device's table (yet): its program is known by its identity.
    return kernel::ProgramKey(identity);
}

bool Server::MayConnect(std::uint32_t pid, std::uint64_t group) {
    static std::uint64_t lastLog = 0;
    static std::uint32_t skipped = 0;
    const char* why = nullptr;
    if (connectionsByPid_[pid] >= kMaxClientsPerProcess) why = "its process has";
    else if (connectionsByGroup_[group] >= kMaxClientsPerProgram) why = "its program has";
    else if (clients_.size() >= kMaxClients + kToolReserve) why = "the server has";
    else if (clients_.size() >= kMaxClients && !IsDeviceTool(static_cast<int>(pid)) &&
             !(starterPid_ > 0 && static_cast<int>(pid) == starterPid_))
        why = "the programs have";
    if (!why) return true;
    Log(&lastLog, &skipped, "winserver: connection of pid %u refused: %s all the connections it may have", pid, why);
    return false;
}

void Server::Accept() {
    static std::uint64_t lastLog = 0;
    static std::uint32_t skipped = 0;
    for (int n = 0; n < kAcceptsPerRound; ++n) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: the listener stays readable, so polling it would spin. Wait
                // until a client goes or a little time has passed.
                Log(&lastLog, &skipped, "winserver: cannot accept (%s); waiting for a descriptor", std::strerror(errno));
                listenPaused_ = true;
                listenRetryMs_ = NowMs() + kAcceptRetryMs;
            }
            return;
        }
        // The peer's process id comes from the kernel, never from what the program says.
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.pid <= 0) {
            ::close(fd);
            continue;
        }
        // Over a limit: closed at once (never left waiting in the queue, which would hold up the
        // device's own tool behind it).
        const std::u16string identity = ExecutableDevicePath("/proc/" + std::to_string(cred.pid) + "/exe");
        if (!MayConnect(static_cast<std::uint32_t>(cred.pid), GroupOf(static_cast<std::uint32_t>(cred.pid), identity))) {
            ::close(fd);
            continue;
        }
        Adopt(fd, static_cast<std::uint32_t>(cred.pid));
    }
}

int Server::Adopt(int fd, std::uint32_t pid) {
    auto c = std::make_unique<Client>();
    c->id = nextClient_++;
    c->fd = fd;
    c->pid = pid;
    c->acceptedMs = NowMs();
    // Who it is, from its executable, recorded now so that its messages name it after it ended.
    std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    c->path = ExecutableDevicePath(exe);
    c->group = GroupOf(pid, c->path);
    ++connectionsByPid_[pid];
    ++connectionsByGroup_[c->group];
    c->system = IsDeviceTool(static_cast<int>(pid));
    c->starter = starterPid_ > 0 && static_cast<int>(pid) == starterPid_ && starterStart_ != 0 &&
                 kernel::ProcessStartTime(starterPid_) == starterStart_;
    int id = c->id;
    clients_[id] = std::move(c);
    return id;
}

void Server::ReadClient(Client& c) {
    std::size_t got = 0;
    while (got < kReadPerRound) {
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
        bool tooManyFds = false;
        for (cmsghdr* cm = CMSG_FIRSTHDR(&mh); cm; cm = CMSG_NXTHDR(&mh, cm)) {
            if (cm->cmsg_level != SOL_SOCKET || cm->cmsg_type != SCM_RIGHTS) continue;
            std::size_t count = (cm->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(cm) + i * sizeof(int), sizeof fd);
                if (c.fds.size() >= kMaxFds) {
                    ::close(fd);
                    tooManyFds = true;
                } else {
                    c.fds.push_back(fd);
                }
            }
        }
        if (tooManyFds) {
            Discard(c, "too many descriptors");
            return;
        }
        if (n == 0) {
            c.dead = true;  // the end of its stream: what came before it is still carried out
            break;
        }
        c.in.insert(c.in.end(), buf, buf + n);
        totalIn_ += static_cast<std::size_t>(n);
        got += static_cast<std::size_t>(n);
        // A short read took what was there: asking again would only say so (the poll of the next
        // round sees anything that came since). Half the reads of a busy poster were those.
        if (static_cast<std::size_t>(n) < sizeof buf) break;
    }
    HandleFrames(c);
}

void Server::Feed(int client, const std::uint8_t* p, std::size_t n) {
    auto it = clients_.find(client);
    if (it == clients_.end() || it->second->discarded) return;
    Client& c = *it->second;
    c.in.insert(c.in.end(), p, p + n);
    totalIn_ += n;
    HandleFrames(c);
}

// Every complete frame is handled, also after the end of the stream, until one is malformed.
void Server::HandleFrames(Client& c) {
    std::size_t off = 0;
    bool bad = false;
    c.handling = true;
    while (!bad && !c.discarded && c.in.size() - off >= sizeof(FrameHeader)) {
        FrameHeader h;
        std::memcpy(&h, c.in.data() + off, sizeof h);
        if (h.size > kMaxRequest || h.flags != 0 || h.seq == 0) {
            std::fprintf(stderr, "winserver: dropping pid %u: bad frame header\n", c.pid);
            bad = true;
            break;
        }
        if (c.in.size() - off - sizeof h < h.size) break;
        bad = !HandleFrame(c, h, c.in.data() + off + sizeof h);
        off += sizeof h + h.size;
    }
    c.handling = false;
    if (bad || c.discarded) {
        if (bad) Discard(c, "malformed request");
        ReleaseInput(c);
        return;
    }
    totalIn_ -= c.in.size();
    c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(off));
    if (c.in.empty() && c.in.capacity() > (256u << 10)) c.in.shrink_to_fit();
    totalIn_ += c.in.size();
    // What is left is the start of a frame: it is timed from its first bytes.
    if (c.in.empty()) c.partialSinceMs = 0;
    else if (!c.partialSinceMs) c.partialSinceMs = NowMs();
    if (totalIn_ > kInBudget) EnforceInBudget();
}

void Server::ReleaseInput(Client& c) {
    totalIn_ -= c.in.size();
    c.in.clear();
    c.in.shrink_to_fit();
    c.partialSinceMs = 0;
}

// Over the budget of half-written frames: the clients holding the most are dropped until it fits.
void Server::EnforceInBudget() {
    while (totalIn_ > kInBudget) {
        Client* worst = nullptr;
        for (auto& [id, c] : clients_)
            if (!c->discarded && (!worst || c->in.size() > worst->in.size())) worst = c.get();
        if (!worst || worst->in.empty()) return;
        Discard(*worst, "over its share of the input budget");
    }
}

bool Server::HandleFrame(Client& c, const FrameHeader& h, const std::uint8_t* p) {
    Reader r(p, h.size);
    if (!c.hello && h.type != Op::Hello) return false;
    if (!Dispatch(c, h.type, h.seq, r)) {
        std::fprintf(stderr, "winserver: dropping pid %u: malformed request %u\n", c.pid, h.type);
        return false;
    }
    return true;
}

void Server::Append(Client& c, std::uint16_t type, std::uint32_t seq, const Writer& w) {
    FrameHeader h{static_cast<std::uint32_t>(w.buf.size()), type, 0, seq};
    auto* hb = reinterpret_cast<const std::uint8_t*>(&h);
    c.out.insert(c.out.end(), hb, hb + sizeof h);
    c.out.insert(c.out.end(), w.buf.begin(), w.buf.end());
    totalOut_ += sizeof h + w.buf.size();
}

void Server::Queue(int client, std::uint16_t type, std::uint32_t seq, const Writer& w, int passFd) {
    auto it = clients_.find(client);
    if (it == clients_.end() || it->second->dead) {
        if (passFd >= 0) ::close(passFd);
        return;
    }
    Client& c = *it->second;
    if (passFd >= 0) c.outFds.emplace_back(c.out.size(), passFd);
    Append(c, type, seq, w);
    if (c.UnsentOtherThanPosts() > kClientOutCap) {
        Discard(c, "it stopped reading");
        return;
    }
    if (totalOut_ > kOutBudget) EnforceBudget();
}

void Server::QueueBlobReply(int client, std::uint32_t seq, const void* blob, std::uint32_t bytes) {
    auto it = clients_.find(client);
    if (it == clients_.end() || it->second->dead) return;
    Client& c = *it->second;
    const FrameHeader h{bytes + 4, Op::Reply, 0, seq};
    const std::size_t at = c.out.size();
    c.out.resize(at + sizeof h + 4 + bytes);
    std::memcpy(c.out.data() + at, &h, sizeof h);
    std::memcpy(c.out.data() + at + sizeof h, &bytes, 4);
    if (bytes) std::memcpy(c.out.data() + at + sizeof h + 4, blob, bytes);
    totalOut_ += sizeof h + 4 + bytes;
    if (c.UnsentOtherThanPosts() > kClientOutCap) {
        Discard(c, "it stopped reading");
        return;
    }
    if (totalOut_ > kOutBudget) EnforceBudget();
}

bool Server::QueuePost(Client& c, std::uint32_t tid, const Writer& w) {
    static std::uint64_t lastLog = 0;
    static std::uint32_t skipped = 0;
    if (c.dead) return false;
    std::uint32_t& queued = c.postsByTid[tid];
    std::size_t bytes = sizeof(FrameHeader) + w.buf.size();
    if (queued >= kPostQuota || totalOut_ + bytes > kOutBudget) {
        Log(&lastLog, &skipped, "winserver: post to pid %u thread %u dropped: %s", c.pid, tid,
            queued >= kPostQuota ? "its queue is full" : "output budget reached");
        if (!queued) c.postsByTid.erase(tid);
        return false;
    }
    Append(c, Op::Deliver, 0, w);
    ++queued;
    c.postBytes += bytes;
    c.outPosts.push_back(PostMark{c.out.size(), tid, static_cast<std::uint32_t>(bytes)});
    return true;
}

// Over the budget: the clients holding more than their share (not counting posts, which have their
// own quota) are dropped, the largest first, until the output fits again.
void Server::EnforceBudget() {
    const std::size_t share = kOutBudget / std::max<std::size_t>(1, clients_.size());
    while (totalOut_ > kOutBudget) {
        Client* worst = nullptr;
        for (auto& [id, c] : clients_)
            if (!c->dead && (!worst || c->UnsentOtherThanPosts() > worst->UnsentOtherThanPosts())) worst = c.get();
        if (!worst || worst->UnsentOtherThanPosts() <= share) return;
        Discard(*worst, "over its share of the output budget");
    }
}

void Server::Discard(Client& c, const char* why) {
    if (!c.dead) std::fprintf(stderr, "winserver: dropping pid %u: %s\n", c.pid, why);
    c.dead = true;
    c.discarded = true;
    if (!c.handling) ReleaseInput(c);  // else once its frames are done with
    totalOut_ -= c.Unsent();
    for (auto& f : c.outFds) ::close(f.second);
    c.outFds.clear();
    c.out.clear();
    c.out.shrink_to_fit();
    c.outOff = 0;
    c.outPosts.clear();
    c.postsByTid.clear();
    c.postBytes = 0;
}

void Server::FlushAll() {
    for (auto& [id, c] : clients_)
        if (!c->dead && c->Unsent()) FlushClient(*c);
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
            n = SendWithFd(c.fd, c.out.data() + c.outOff, end - c.outOff, fd, MSG_NOSIGNAL);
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
        totalOut_ -= static_cast<std::size_t>(n);
    }
    // Posts written in full no longer count against their thread's quota.
    while (!c.outPosts.empty() && c.outPosts.front().end <= c.outOff) {
        const PostMark& m = c.outPosts.front();
        auto t = c.postsByTid.find(m.tid);
        if (t != c.postsByTid.end() && --t->second == 0) c.postsByTid.erase(t);
        c.postBytes -= m.bytes;
        c.outPosts.pop_front();
    }
    if (c.outOff == c.out.size()) {
        c.out.clear();
        c.outOff = 0;
        if (c.out.capacity() > (4u << 20)) c.out.shrink_to_fit();
    } else if (c.outOff > (1u << 20)) {
        c.out.erase(c.out.begin(), c.out.begin() + static_cast<std::ptrdiff_t>(c.outOff));
        for (auto& f : c.outFds) f.first -= c.outOff;
        for (auto& m : c.outPosts) m.end -= c.outOff;
        c.outOff = 0;
    }
}

void Server::DropOverlayFrames() {
    compositor_.SetOverlayFrame(display::OverlayFrame{});
    EndSharedView();
    for (Surface& b : overlayBuf_) {
        if (b.pixels) {
            ::munmap(b.pixels, b.bytes);
            ::close(b.fd);
        }
        b = Surface{};
    }
    Damage(overlayDest_);
}

void Server::KeepInbox(Client& c, std::uint32_t tid, int fd) {
    constexpr std::size_t kMaxInboxes = 1024;
    if (auto old = c.inboxes.find(tid); old != c.inboxes.end()) {
        ::close(old->second);
        c.inboxes.erase(old);
    }
    // A thread that ended closed its inbox's read end: the write end hangs up.
    EraseHungUp(c.inboxes, [](int f) { return f; }, [](int f) { ::close(f); });
    if (c.inboxes.size() >= kMaxInboxes) {
        ::close(fd);  // its sends then go through the server
        return;
    }
    c.inboxes[tid] = fd;
}

void Server::DropClient(int id) {
    auto it = clients_.find(id);
    if (it == clients_.end()) return;
    std::unique_ptr<Client> c = std::move(it->second);
    Discard(*c, "its connection closed");
    clients_.erase(it);
    if (auto n = connectionsByPid_.find(c->pid); n != connectionsByPid_.end() && --n->second == 0) {
        connectionsByPid_.erase(n);
        // Those given its threads' inboxes stop waiting on them.
        Writer ended;
        ended.U32(c->pid);
        for (int other : c->introducedTo)
            if (auto o = clients_.find(other); o != clients_.end() && !o->second->dead) Queue(other, Op::PeerEnded, 0, ended);
    }
    for (auto& [tid, fd] : c->inboxes) ::close(fd);
    c->inboxes.clear();
    for (auto& [other, oc] : clients_) oc->introducedTo.erase(id);
    if (auto n = connectionsByGroup_.find(c->group); n != connectionsByGroup_.end() && --n->second == 0)
        connectionsByGroup_.erase(n);
    listenPaused_ = false;  // a descriptor and a connection are free again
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
    if (overlayOwner_ == id) {  // the plane goes with the program that showed it
        DropOverlayFrames();
        overlayOwner_ = 0;
        compositor_.SetOverlay(false, overlayDest_, 0);
    }
    if (sharedView_.client == id) {  // never while another owns the plane; kept as a copy if it were
        compositor_.SetOverlayFrame(sharedView_.frame);
        EndSharedView();
    }
    FreeShared(*c);
    // Its hot keys go with it, those registered without a window too.
    hotKeys_.erase(std::remove_if(hotKeys_.begin(), hotKeys_.end(), [&](const HotKey& k) { return k.client == id; }),
                   hotKeys_.end());
    std::vector<std::uint32_t> mine;
    for (auto& [h, w] : windows_)
        if (w->client == id) mine.push_back(h);
    for (std::uint32_t h : mine)
        if (windows_.count(h)) DestroyTree(h);
    for (int fd : c->fds) ::close(fd);
    ::close(c->fd);
}

}  // namespace wce::wm::server

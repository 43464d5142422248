// The recorder's side of "MTK1:" and "UBH1:": parses the programs' requests, answers them as the
// recorder does, and logs every frame.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>

#include "platform/core/devroot.h"
#include "platform/devices/blackbox.h"

namespace wce::dev {

// A single poll loop serves both links: bytes received from a client go into its BoxRequestReader,
// Serve takes out items until none is ready, and Handle records each whole request. Listen has to
// succeed before Run or Start, because the loop polls the two sockets it opens. A byte in the wake
// pipe ends the loop. The recorded frames and the bad-frame count are read from other threads
// under mu_, while the client list is local to the loop.
const char* BoxLinkName(BoxLink link) { return link == BoxLink::Mtk ? "MTK1" : "UBH1"; }

std::string BoxSocketName(BoxLink link) {
    // The leading NUL puts the name in Linux's abstract socket namespace, so no file is left
    // behind and the name is free again once the socket closes.
    std::string name(1, '\0');
    name += "wce-box-";
    name += DeviceRootKey();
    name += link == BoxLink::Mtk ? "-mtk1" : "-ubh1";
    return name;
}

// Next, Serve and Handle share this test, so the reader's stage, the status sent and the recorded
// flag agree.
bool BoxRequestReader::UbhAccepts(const BoxHeader& h) {
    return (h.command == kBoxGps && h.length == 128) || (h.command == kBoxClock && h.length == 32) ||
           (h.command == kBoxEventCounts && h.length == 0);
}

void BoxRequestReader::Feed(const std::uint8_t* data, std::size_t size) {
    if (!bad_ && size) in_.insert(in_.end(), data, data + size);
}

// Yields one item per call, so the caller repeats until None. On UBH1, a 140-byte input with
// command 97 and length 128 gives Header (12 bytes taken), then Request (128 bytes), then None.
BoxRequestReader::Item BoxRequestReader::Next() {
    Item item;
    if (bad_) {
        item.kind = Kind::Bad;
        return item;
    }
    if (stage_ == Stage::Whole) {  // a UBH1 request without payload, after its header's answer
        stage_ = Stage::WantHeader;
        item.kind = Kind::Request;
        item.header = header_;
        return item;
    }
    if (stage_ == Stage::WantHeader) {
        if (in_.size() < sizeof(BoxHeader)) return item;
        // The fields are taken in host byte order, which matches the frames on a little-endian
        // host.
        std::memcpy(&header_, in_.data(), sizeof(BoxHeader));
        in_.erase(in_.begin(), in_.begin() + sizeof(BoxHeader));
        item.header = header_;
        // Checked before any payload is awaited, so an oversized length never makes the buffer
        // grow towards it; 4096 passes, 4097 does not. This first Bad item carries the header for
        // the log, later ones a zeroed header.
        if (header_.length > kBoxMaxPayload) {
            bad_ = true;
            in_.clear();
            item.kind = Kind::Bad;
            return item;
        }
        if (link_ == BoxLink::Ubh) {
            // A refused header goes to Whole even when it announces a length: command 97 with
            // length 28 is refused here, and the bytes after it are read as a new header.
            stage_ = UbhAccepts(header_) && header_.length > 0 ? Stage::WantPayload : Stage::Whole;
            item.kind = Kind::Header;
            return item;
        }
        stage_ = Stage::WantPayload;
    }
    // An incomplete payload leaves the stage and header_ in place for the next call. With length
    // 0, as in a ping, the request is complete at once.
    if (in_.size() < header_.length) return item;
    item.kind = Kind::Request;
    item.header = header_;
    item.payload.assign(in_.begin(), in_.begin() + header_.length);
    in_.erase(in_.begin(), in_.begin() + header_.length);
    stage_ = Stage::WantHeader;
    return item;
}

// Each connection has its own reader, so partial frames of two programs never mix. An fd of -1
// means Serve has already closed the link.
struct BoxPeer::Client {
    int fd;
    BoxLink link;
    BoxRequestReader reader;
};

namespace {

// Returns the listening descriptor, or -1 with the reason in *error, which must not be null.
int ListenOn(const std::string& name, std::string* error) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, name.data(), name.size());
    // Abstract names count every byte up to this length, so it covers exactly the name and not the
    // zeroed rest of sun_path.
    socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 4) != 0) {
        *error = errno == EADDRINUSE ? "a black-box peer already serves this device root"
                                     : std::string("bind: ") + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// Repeats because send may take only part of the data. MSG_NOSIGNAL turns a vanished reader into a
// false result instead of a SIGPIPE.
bool SendAll(int fd, const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (n) {
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN) {
            struct pollfd pf = {fd, POLLOUT, 0};
            ::poll(&pf, 1, 100);
            continue;
        }
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Sends header and words as one buffer. Two event counts give {82, 1, 8, motion, impact}, 20
// bytes.
bool Reply(int fd, std::uint32_t command, std::uint32_t status, const std::vector<std::uint32_t>& words = {}) {
    std::vector<std::uint32_t> frame = {command, status, static_cast<std::uint32_t>(words.size() * 4)};
    frame.insert(frame.end(), words.begin(), words.end());
    return SendAll(fd, frame.data(), frame.size() * 4);
}

// Text of a NUL-padded payload, for the log.
std::string Text(const std::vector<std::uint8_t>& p) {
    std::string s;
    for (std::uint8_t c : p) {
        if (c == 0) break;
        // Control and non-ASCII bytes become '?', so a line break in a payload cannot split the
        // log line.
        s += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return s;
}

std::string Hex(const std::vector<std::uint8_t>& p) {
    std::string s;
    char b[4];
    for (std::uint8_t c : p) {
        std::snprintf(b, sizeof b, "%02x", c);
        s += b;
    }
    return s;
}

}  // namespace

BoxPeer::BoxPeer(BoxPeerOptions options) : options_(std::move(options)) {
    // The write end is non-blocking so that Stop cannot hang on a full pipe.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    if (!options_.logPath.empty())
        logFd_ = ::open(options_.logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

BoxPeer::~BoxPeer() {
    // The thread must have ended before the descriptors it polls are closed.
    Stop();
    if (thread_.joinable()) thread_.join();
    for (int fd : listen_)
        if (fd >= 0) ::close(fd);
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
    if (logFd_ >= 0) ::close(logFd_);
}

bool BoxPeer::Listen(std::string* error) {
    listen_[0] = ListenOn(BoxSocketName(BoxLink::Mtk), error);
    if (listen_[0] < 0) return false;
    listen_[1] = ListenOn(BoxSocketName(BoxLink::Ubh), error);
    // Both links or neither: the first socket is closed again so that its name is released.
    if (listen_[1] < 0) {
        ::close(listen_[0]);
        listen_[0] = -1;
        return false;
    }
    return true;
}

void BoxPeer::Start() { thread_ = std::thread([this] { Run(); }); }

void BoxPeer::Stop() {
    char b = 1;
    // Nothing reads the byte back, so a Stop made before Run still ends it at its first poll.
    if (wake_[1] >= 0) [[maybe_unused]] auto r = ::write(wake_[1], &b, 1);
}

std::vector<BoxFrame> BoxPeer::Frames() const {
    std::lock_guard<std::mutex> g(mu_);
    return frames_;
}

int BoxPeer::BadFrames() const {
    std::lock_guard<std::mutex> g(mu_);
    return bad_;
}

void BoxPeer::Log(const std::string& line) {
    if (logFd_ < 0) return;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    localtime_r(&ts.tv_sec, &tm);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03ld ", tm.tm_hour, tm.tm_min, tm.tm_sec, ts.tv_nsec / 1000000);
    std::string all = stamp + line + "\n";
    [[maybe_unused]] auto r = ::write(logFd_, all.data(), all.size());
}

void BoxPeer::Run() {
    std::list<Client> clients;
    for (;;) {
        // Rebuilt every round: entry 0 is the wake pipe, 1 and 2 the listening sockets, and
        // clients follow from 3 in list order.
        std::vector<struct pollfd> fds = {{wake_[0], POLLIN, 0}, {listen_[0], POLLIN, 0}, {listen_[1], POLLIN, 0}};
        for (auto& c : clients) fds.push_back({c.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[1 + i].revents & POLLIN)) continue;
            int fd = ::accept4(listen_[i], nullptr, nullptr, SOCK_CLOEXEC);
            BoxLink link = i == 0 ? BoxLink::Mtk : BoxLink::Ubh;
            if (fd >= 0) clients.push_back(Client{fd, link, BoxRequestReader(link)});
        }
        std::size_t k = 3;
        // k advances even when a client is erased, keeping list and poll entries in step: with
        // clients at 3, 4 and 5, dropping the one at 4 still leaves the last matched with 5.
        for (auto it = clients.begin(); it != clients.end(); ++k) {
            // Clients accepted in this round have no poll entry yet.
            if (k >= fds.size() || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) {
                ++it;
                continue;
            }
            std::uint8_t buf[4096];
            ssize_t n = ::recv(it->fd, buf, sizeof buf, 0);
            if (n > 0) {
                it->reader.Feed(buf, static_cast<std::size_t>(n));
                Serve(*it);
            }
            // Serve may have closed the link itself, hence the fd test before closing.
            if (n <= 0 || it->fd < 0) {
                if (it->fd >= 0) ::close(it->fd);
                it = clients.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : clients)
        if (c.fd >= 0) ::close(c.fd);
}

// Answers and handles every whole request of the client's input.
void BoxPeer::Serve(Client& c) {
    for (;;) {
        BoxRequestReader::Item item = c.reader.Next();
        switch (item.kind) {
            case BoxRequestReader::Kind::None:
                return;
            case BoxRequestReader::Kind::Bad: {
                {
                    std::lock_guard<std::mutex> g(mu_);
                    ++bad_;
                }
                Log(std::string(BoxLinkName(c.link)) + " bad frame: command " + std::to_string(item.header.command) +
                    " announces " + std::to_string(item.header.length) + " bytes; link closed");
                ::close(c.fd);
                c.fd = -1;
                return;
            }
            case BoxRequestReader::Kind::Header: {
                // The recorder program's link: the header is answered at once.
                const BoxHeader& h = item.header;
                bool accepted = BoxRequestReader::UbhAccepts(h);
                // The counts travel with the header's answer, since Handle sends nothing on UBH1.
                if (accepted && h.command == kBoxEventCounts)
                    Reply(c.fd, h.command, 1, {options_.motionEvents, options_.impactEvents});
                else
                    Reply(c.fd, h.command, accepted ? 1 : 0);
                break;
            }
            case BoxRequestReader::Kind::Request:
                Handle(c, item.header, item.payload);
                break;
        }
    }
}

// A whole request: log and record it, then (MTK1) answer it.
void BoxPeer::Handle(Client& c, const BoxHeader& h, const std::vector<std::uint8_t>& payload) {
    BoxFrame f{c.link, h.command, payload, false};
    std::string what;
    if (c.link == BoxLink::Mtk)
        f.accepted = (h.command == kBoxPing && h.length == 0) || (h.command == kBoxClock && h.length == 32) ||
                     (h.command == kBoxGps && h.length == 28);
    else
        f.accepted = BoxRequestReader::UbhAccepts(h);
    if (!f.accepted)
        what = "refused";
    else if (h.command == kBoxPing)
        what = "ping";
    else if (h.command == kBoxClock)
        what = "clock " + Text(f.payload);
    else if (h.command == kBoxEventCounts)
        what = "event counts " + std::to_string(options_.motionEvents) + " " + std::to_string(options_.impactEvents);
    else if (c.link == BoxLink::Ubh)
        what = "gps " + Text(f.payload);
    else
        what = "gps " + Hex(f.payload);
    Log(std::string(BoxLinkName(c.link)) + " " + std::to_string(h.command) + " len " + std::to_string(h.length) + " " +
        what);
    // The frame is stored before the MTK1 reply goes out, so a program holding its answer can rely
    // on Frames() containing the request. Accepted is status 0 on MTK1 but 1 on UBH1.
    bool accepted = f.accepted;
    {
        std::lock_guard<std::mutex> g(mu_);
        frames_.push_back(std::move(f));
    }
    // The launcher's link answers after the whole request (the recorder program's was answered at its
    // header).
    if (c.link == BoxLink::Mtk) Reply(c.fd, h.command, accepted ? 0 : 1);
}

}  // namespace wce::dev

// A content-protocol server on 127.0.0.1 for the jobs' tests: reads each request, answers from a script.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace contenttest {

// Runs a small TCP server on a thread of its own: the constructor listens on a free loopback port,
// and Serve takes one connection at a time, reads the request, records it, asks the script for a
// reply, sends it and closes. The script therefore runs on the server thread, not the test's. The
// two threads share the recorded requests under mu_, and stop_ ends the loop. Header and Compress
// build reply bytes for scripts.
inline std::string Be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
inline std::uint32_t Get32(const std::string& s, std::size_t at) {
    // Goes through unsigned char: where char is signed, a byte 0x80 would widen to 0xFFFFFF80 and
    // spoil the higher bytes in the OR.
    auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}
// The 40-byte reply header: status at 24, length at 32, compressed length at 36.
inline std::string Header(std::uint32_t status, std::uint32_t len, std::uint32_t clen = 0) {
    std::string h;
    for (int i = 0; i < 10; ++i) h += Be32(i == 6 ? status : i == 8 ? len : i == 9 ? clen : 0x0A0B0C0Du);
    return h;
}
inline std::string Compress(const std::string& s) {
    uLongf n = compressBound(s.size());
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(s.data()), s.size());
    out.resize(n);
    return out;
}

struct Request {
    // Same order as the words on the wire, because Serve fills them by position.
    std::uint32_t a = 0, b = 0, job = 0, param = 0, zero = 0;
    std::string body;  // what followed the header (8 bytes for 1030, 4 for 1050)
};

// What to send back: the reply bytes, sent in pieces with a pause before them.
struct Reply {
    std::string bytes;
    int delayMs = 0;
};

class ContentServer {
public:
    using Script = std::function<Reply(const Request&)>;
    explicit ContentServer(Script script) : script_(std::move(script)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The port stays 0, so the system picks a free one; getsockname then reads back which.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started in the body, when the socket listens and the members exist: mu_ and requests_
        // are declared after thread_.
        thread_ = std::thread([this] { Serve(); });
    }
    ~ContentServer() {
        // Flag, join, close, in this order: Serve goes on polling fd_ until it sees the flag,
        // within about 50 ms when idle, later if a connection is being served.
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::uint16_t Port() const { return port_; }
    std::vector<Request> Requests() {
        std::lock_guard<std::mutex> g(mu_);
        return requests_;
    }

private:
    static bool ReadExact(int c, std::string* out, std::size_t n) {
        out->resize(n);
        std::size_t got = 0;
        while (got < n) {
            pollfd p{c, POLLIN, 0};
            // 3000 ms is the limit for each wait, not for the whole read.
            if (::poll(&p, 1, 3000) <= 0) return false;
            ssize_t k = ::recv(c, out->data() + got, n - got, 0);
            if (k <= 0) return false;
            got += static_cast<std::size_t>(k);
        }
        return true;
    }
    void Serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::string head;
            if (ReadExact(c, &head, 20)) {
                Request r{Get32(head, 0), Get32(head, 4), Get32(head, 8), Get32(head, 12), Get32(head, 16), {}};
                std::size_t extra = r.job == 1030 ? 8 : r.job == 1050 ? 4 : 0;
                if (extra == 0 || ReadExact(c, &r.body, extra)) {
                    {
                        // Recorded before the script runs, so a client that holds its reply finds
                        // its request in Requests(). The lock is released first; otherwise a
                        // script calling Requests() would block on mu_.
                        std::lock_guard<std::mutex> g(mu_);
                        requests_.push_back(r);
                    }
                    Reply reply = script_(r);
                    if (reply.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
                    // In pieces, so that the receiver sees more than one chunk of a long body.
                    for (std::size_t at = 0; at < reply.bytes.size(); at += 3000) {
                        std::size_t n = std::min<std::size_t>(3000, reply.bytes.size() - at);
                        // MSG_NOSIGNAL turns a client that has gone away into an error here;
                        // without it SIGPIPE would by default end the test process.
                        if (::send(c, reply.bytes.data() + at, n, MSG_NOSIGNAL) < 0) break;
                    }
                }
            }
            ::shutdown(c, SHUT_WR);
            ::close(c);
        }
    }
    Script script_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mu_;
    std::vector<Request> requests_;
};

}  // namespace contenttest

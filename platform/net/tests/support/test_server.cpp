// The loopback HTTP(S) test server: accept loop, request parsing and canned responses.
#include "platform/net/tests/support/test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace nettest {

namespace {
bool IEq(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
    return true;
}
}  // namespace

std::string HttpRequest::Header(std::string_view name, bool* found) const {
    for (auto& [n, v] : headers)
        if (IEq(n, name)) {
            if (found) *found = true;
            return v;
        }
    if (found) *found = false;
    return {};
}

int HttpRequest::Count(std::string_view name) const {
    int c = 0;
    for (auto& h : headers) c += IEq(h.first, name) ? 1 : 0;
    return c;
}

bool Conn::Send(std::string_view data) {
    while (!data.empty()) {
        int n = ssl_ ? SSL_write(ssl_, data.data(), int(data.size()))
                     : int(::send(fd_, data.data(), data.size(), MSG_NOSIGNAL));
        if (n <= 0) return false;
        data.remove_prefix(std::size_t(n));
    }
    return true;
}

bool Conn::Sleep(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (stop_->load()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

int Conn::ReadSome(char* buf, int n) {
    for (;;) {
        if (stop_->load()) return -1;
        if (!(ssl_ && SSL_pending(ssl_) > 0)) {
            pollfd p{fd_, POLLIN, 0};
            int r = ::poll(&p, 1, 50);
            if (r == 0) continue;
            if (r < 0) return -1;
        }
        return ssl_ ? SSL_read(ssl_, buf, n) : int(::recv(fd_, buf, std::size_t(n), 0));
    }
}

bool Conn::ReadRequest(HttpRequest* out) {
    *out = HttpRequest{};
    std::size_t end;
    char buf[4096];
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
        int n = ReadSome(buf, sizeof buf);
        if (n <= 0) return false;
        pending_.append(buf, std::size_t(n));
    }
    std::string head = pending_.substr(0, end);
    pending_.erase(0, end + 4);
    std::size_t lineEnd = head.find("\r\n");
    std::string first = head.substr(0, lineEnd);
    std::size_t a = first.find(' '), b = first.rfind(' ');
    if (a == std::string::npos || b == a) return false;
    out->method = first.substr(0, a);
    out->target = first.substr(a + 1, b - a - 1);
    out->version = first.substr(b + 1);
    std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        std::size_t e = head.find("\r\n", pos);
        if (e == std::string::npos) e = head.size();
        std::string line = head.substr(pos, e - pos);
        pos = e + 2;
        std::size_t c = line.find(':');
        if (c == std::string::npos) continue;
        std::string value = line.substr(c + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        out->headers.emplace_back(line.substr(0, c), value);
    }
    std::size_t length = std::strtoul(out->Header("Content-Length").c_str(), nullptr, 10);
    while (pending_.size() < length) {
        int n = ReadSome(buf, sizeof buf);
        if (n <= 0) return false;
        pending_.append(buf, std::size_t(n));
    }
    out->body = pending_.substr(0, length);
    pending_.erase(0, length);
    return true;
}

TestServer::TestServer(Handler handler, SSL_CTX* tls) : handler_(std::move(handler)), tls_(tls) {
    // TLS writes to a peer that has gone must fail, not end the test process.
    ::signal(SIGPIPE, SIG_IGN);
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listenFd_, 64);
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

TestServer::~TestServer() {
    stop_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    acceptThread_.join();
    ::close(listenFd_);
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
        workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
}

std::vector<HttpRequest> TestServer::Requests() {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
}

void TestServer::AcceptLoop() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++connections_;
        std::lock_guard<std::mutex> lock(mu_);
        fds_.push_back(fd);
        workers_.emplace_back([this, fd] { Serve(fd); });
    }
}

void TestServer::Serve(int fd) {
    SSL* ssl = nullptr;
    if (tls_) {
        ssl = SSL_new(tls_);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) <= 0) {
            SSL_free(ssl);
            ssl = nullptr;
            Conn dummy(fd, nullptr, &stop_);
            dummy.Close();
        }
    }
    if (!tls_ || ssl) {
        Conn conn(fd, ssl, &stop_);
        HttpRequest req;
        while (!conn.Closed() && conn.ReadRequest(&req)) {
            {
                std::lock_guard<std::mutex> lock(mu_);
                requests_.push_back(req);
            }
            handler_(req, conn);
        }
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
    }
    std::lock_guard<std::mutex> lock(mu_);
    ::shutdown(fd, SHUT_RDWR);
    for (auto& f : fds_)
        if (f == fd) f = -1;
    ::close(fd);
}

std::string Response(int status, std::string_view body, const std::vector<std::string>& extra, bool withLength) {
    std::string r = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
    if (withLength) r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    else r += "Connection: close\r\n";
    for (auto& h : extra) r += h + "\r\n";
    r += "\r\n";
    r += body;
    return r;
}

std::string Pattern(std::size_t n, std::size_t from) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = char('a' + ((from + i) * 7 + (from + i) / 251) % 26);
    return s;
}

bool MakeCertificate(const std::string& dir, const std::string& san, std::string* certPath, std::string* keyPath) {
    *certPath = dir + "/cert.pem";
    *keyPath = dir + "/key.pem";
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=test -addext subjectAltName=" +
                      san + " -keyout '" + *keyPath + "' -out '" + *certPath + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

SSL_CTX* ServerContext(const std::string& certPath, const std::string& keyPath) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) return nullptr;
    if (SSL_CTX_use_certificate_file(ctx, certPath.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, keyPath.c_str(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(ctx);
        return nullptr;
    }
    return ctx;
}

}  // namespace nettest

// A small HTTP(S) server on 127.0.0.1 for the network tests: each request goes to a handler.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace nettest {

struct HttpRequest {
    std::string method, target, version;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The first header of that name (case-insensitive), or "" with *found false.
    std::string Header(std::string_view name, bool* found = nullptr) const;
    int Count(std::string_view name) const;
};

class Conn {
public:
    Conn(int fd, SSL* ssl, const std::atomic<bool>* stop) : fd_(fd), ssl_(ssl), stop_(stop) {}
    bool Send(std::string_view data);
    // Sleeps, returning early (false) when the server stops.
    bool Sleep(int ms);
    void Close() { closed_ = true; }
    bool Closed() const { return closed_; }
    // Reads one request head and body; false at the end of the connection.
    bool ReadRequest(HttpRequest* out);

private:
    int ReadSome(char* buf, int n);
    int fd_;
    SSL* ssl_;
    const std::atomic<bool>* stop_;
    bool closed_ = false;
    std::string pending_;
};

using Handler = std::function<void(const HttpRequest&, Conn&)>;

class TestServer {
public:
    // Listens on 127.0.0.1 at a free port; tls (owned by the caller) makes it an HTTPS server.
    explicit TestServer(Handler handler, SSL_CTX* tls = nullptr);
    ~TestServer();
    int Port() const { return port_; }
    std::vector<HttpRequest> Requests();
    int Connections() const { return connections_.load(); }

private:
    void AcceptLoop();
    void Serve(int fd);
    Handler handler_;
    SSL_CTX* tls_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread acceptThread_;
    std::mutex mu_;
    std::vector<std::thread> workers_;
    std::vector<int> fds_;
    std::vector<HttpRequest> requests_;
};

// A whole response: status line, Content-Length (unless withLength is false, then the connection
// closes after the body), the extra header lines and the body.
std::string Response(int status, std::string_view body, const std::vector<std::string>& extra = {},
                     bool withLength = true);
// A body of n bytes whose content depends on the offset.
std::string Pattern(std::size_t n, std::size_t from = 0);

// A self-signed certificate and key made with the openssl command in dir. san like
// "IP:127.0.0.1" or "DNS:other.test". Returns false when openssl failed.
bool MakeCertificate(const std::string& dir, const std::string& san, std::string* certPath, std::string* keyPath);
SSL_CTX* ServerContext(const std::string& certPath, const std::string& keyPath);

}  // namespace nettest

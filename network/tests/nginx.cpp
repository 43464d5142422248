// An nginx serving a folder on 127.0.0.1 for the network daemons' tests.
#include "network/tests/nginx.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

// Runs a private nginx for the lifetime of an Nginx object. The constructor makes a temporary
// folder, writes a configuration with a free port into it, spawns the server and waits until the
// port accepts connections. The destructor stops the process and deletes the folder. pid_ stays or
// returns to -1 when the server does not come up, and Running() depends on that.
extern char** environ;

namespace nettest {

namespace {
constexpr const char* kNginx = "/usr/sbin/nginx";

int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // sin_port is left 0, which makes the kernel choose a free port at bind; getsockname then
    // reads it back.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A connection to the port succeeds only once something listens there, so this doubles as the
// readiness test.
bool Accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}
}  // namespace

bool Nginx::Installed() { return ::access(kNginx, X_OK) == 0; }

Nginx::Nginx(const std::string& docroot) {
    if (!Installed()) return;
    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char tmpl[] = "/tmp/hu_nginx_XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    dir_ = tmpl;
    ::mkdir((dir_ + "/logs").c_str(), 0700);
    port_ = FreePort();
    std::ofstream conf(dir_ + "/nginx.conf");
    // Without a daemon or master process, the spawned pid is the server itself, which the later
    // kill and waitpid rely on. The temporary paths lie under dir_, so they vanish with it.
    conf << "daemon off;\nmaster_process off;\npid " << dir_ << "/nginx.pid;\nerror_log " << dir_
         << "/logs/error.log;\nevents { worker_connections 64; }\nhttp {\n"
         << "  access_log off;\n  client_body_temp_path " << dir_ << "/body;\n  proxy_temp_path " << dir_
         << "/proxy;\n  fastcgi_temp_path " << dir_ << "/fcgi;\n  uwsgi_temp_path " << dir_
         << "/uwsgi;\n  scgi_temp_path " << dir_ << "/scgi;\n"
         << "  default_type application/octet-stream;\n"
         << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << docroot << ";\n"
         << "    location /redirect/ { rewrite ^/redirect/(.*)$ /$1 redirect; }\n"
         << "    location /chunked/ { alias " << docroot << "/; gzip on; gzip_min_length 1; gzip_types *; "
         << "chunked_transfer_encoding on; }\n"
         << "    location = /reply { return 200 \"line one\\nline two\\n\"; }\n"
         << "  }\n}\n";
    // Flushes the text to disk before nginx reads it.
    conf.close();
    std::string confPath = dir_ + "/nginx.conf";
    std::string prefix = dir_ + "/";
    const char* argv[] = {kNginx, "-p", prefix.c_str(), "-c", confPath.c_str(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, kNginx, nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return;
    pid_ = pid;
    // Up to 6000 pauses of 10 ms, about 60 seconds, but the loop ends at the first accepted
    // connection.
    for (int i = 0; i < 6000 && !Accepts(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Tells a ready server from a timeout. The child is reaped here, and -1 keeps the destructor
    // from signalling its old pid.
    if (!Accepts(port_)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

Nginx::~Nginx() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
}

std::string Nginx::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace nettest

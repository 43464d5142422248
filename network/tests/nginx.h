// An nginx serving a folder on 127.0.0.1 for the network daemons' tests.
#pragma once

#include <string>

namespace nettest {

class Nginx {
public:
    // Serves docroot at a free port of 127.0.0.1: static files with ranges, "/redirect/<name>"
    // answering 302 to "/<name>", "/chunked/<name>" with a chunked body, "/reply" answering any
    // method with a fixed text. Skips nothing itself: check Running().
    explicit Nginx(const std::string& docroot);
    ~Nginx();
    bool Running() const { return pid_ > 0; }
    int Port() const { return port_; }
    std::string Url(const std::string& path) const;
    static bool Installed();

private:
    std::string dir_;
    int pid_ = -1;
    int port_ = 0;
};

}  // namespace nettest

// winserver: the window server of one device root (started by `devicectl boot` or by tests).
// Usage: winserver [--display headless|sdl]
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/windowing/server/state.h"

int main(int argc, char** argv) {
    std::string displayName = "headless";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--display") == 0 && i + 1 < argc) {
            displayName = argv[++i];
        } else {
            std::fprintf(stderr, "usage: winserver [--display headless|sdl]\n");
            return 2;
        }
    }
    ::signal(SIGPIPE, SIG_IGN);
    // SIGTERM and SIGINT end the server cleanly (its shared memory is removed).
    struct sigaction sa {};
    sa.sa_handler = [](int) { wce::wm::server::RequestStop(); };
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    std::string error;
    auto display = wce::display::CreateDisplay(displayName, &error);
    if (!display) {
        std::fprintf(stderr, "winserver: display '%s' unavailable: %s\n", displayName.c_str(), error.c_str());
        return 1;
    }
    wce::wm::server::Server server(std::move(display));
    if (!server.Listen(&error)) {
        std::fprintf(stderr, "winserver: %s\n", error.c_str());
        return 3;
    }
    server.Run();
    return 0;
}

// winserver: the window server of one device root (started by `devicectl boot` or by tests).
// Usage: winserver [--display headless|sdl] [--end-with PID]
// With --end-with the server ends when that process ends, however it ends (tests start their
// server so, so that a crashed test leaves no server behind).
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/windowing/server/state.h"

int main(int argc, char** argv) {
    std::string displayName = "headless";
    int endWith = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--display") == 0 && i + 1 < argc) {
            displayName = argv[++i];
        } else if (std::strcmp(argv[i], "--end-with") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long v = std::strtol(argv[++i], &end, 10);
            if (!end || *end || v <= 0 || v > 0x3FFFFFFF) {
                std::fprintf(stderr, "winserver: bad process id for --end-with\n");
                return 2;
            }
            endWith = static_cast<int>(v);
        } else {
            std::fprintf(stderr, "usage: winserver [--display headless|sdl] [--end-with PID]\n");
            return 2;
        }
    }
    ::signal(SIGPIPE, SIG_IGN);
    // Room for every connection the server takes (it refuses more) and the surfaces they hand it.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max < (1u << 16) ? files.rlim_max : (1u << 16);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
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
    server.SetStarter(static_cast<int>(::getppid()));
    if (endWith && !server.EndWith(endWith)) {
        std::fprintf(stderr, "winserver: process %d is not running\n", endWith);
        return 1;
    }
    if (!server.Listen(&error)) {
        std::fprintf(stderr, "winserver: %s\n", error.c_str());
        return 3;
    }
    server.Run();
    return 0;
}

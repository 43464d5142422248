// devicectl wait TITLE [--timeout S]: waits until a top-level window with that title exists (exit 1
// when it does not come within the time, 10 seconds unless said).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/core/utf.h"
#include "platform/windowing/control.h"
#include "platform/windowing/winuser.h"
#include "tools/devicectl/command.h"

DEVICECTL_COMMAND(wait, "wait", "wait TITLE [--timeout S]  wait until a window with that title exists") {
    double seconds = 10;
    std::string title;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--timeout" && i + 1 < args.size()) {
            char* end = nullptr;
            seconds = std::strtod(args[++i].c_str(), &end);
            if (!end || *end || !(seconds >= 0) || seconds > 86400) {
                std::fprintf(stderr, "devicectl: --timeout wants seconds (0 to 86400)\n");
                return 2;
            }
        } else if (title.empty()) {
            title = args[i];
        } else {
            title.clear();
            break;
        }
    }
    if (title.empty()) {
        std::fprintf(stderr, "usage: devicectl wait TITLE [--timeout S]\n");
        return 2;
    }
    std::u16string t = wce::FromUtf8(title);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    for (;;) {
        // The server may not be up yet (a boot or a restart in progress): keep looking.
        if (wce::wm::ServerRunning() && FindWindowW(nullptr, t.c_str())) {
            std::printf("wait: \"%s\" is there\n", title.c_str());
            return 0;
        }
        if (std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::fprintf(stderr, "devicectl: no window \"%s\" within %g s\n", title.c_str(), seconds);
    return 1;
}

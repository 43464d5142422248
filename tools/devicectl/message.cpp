// devicectl post | send TITLE MSG WPARAM LPARAM: a message to the top-level window with that title
// (case-insensitive); send prints the result.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/utf.h"
#include "platform/windowing/control.h"
#include "platform/windowing/winuser.h"
#include "tools/devicectl/command.h"

namespace {

bool ParseNum(const std::string& s, long long* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 0);
    if (*end) return false;
    *out = v;
    return true;
}

int Run(const devicectl::Args& args, bool send) {
    long long msg, wp, lp;
    if (args.size() != 4 || !ParseNum(args[1], &msg) || msg < 0 || msg > 0xFFFF || !ParseNum(args[2], &wp) ||
        !ParseNum(args[3], &lp)) {
        std::fprintf(stderr, "usage: devicectl %s TITLE MSG WPARAM LPARAM\n", send ? "send" : "post");
        return 2;
    }
    if (!wce::wm::ServerRunning()) {
        std::fprintf(stderr, "devicectl: no window server runs for this device root (devicectl boot)\n");
        return 1;
    }
    std::u16string title = wce::FromUtf8(args[0]);
    HWND h = FindWindowW(nullptr, title.c_str());
    if (!h) {
        std::fprintf(stderr, "devicectl: no window titled \"%s\"\n", args[0].c_str());
        return 1;
    }
    if (send) {
        DWORD_PTR result = 0;
        if (!SendMessageTimeout(h, static_cast<UINT>(msg), static_cast<WPARAM>(wp), static_cast<LPARAM>(lp), SMTO_NORMAL,
                                10000, &result)) {
            std::fprintf(stderr, "devicectl: the send failed (error %u)\n", GetLastError());
            return 1;
        }
        std::printf("%lld\n", static_cast<long long>(static_cast<LRESULT>(result)));
        return 0;
    }
    if (!PostMessageW(h, static_cast<UINT>(msg), static_cast<WPARAM>(wp), static_cast<LPARAM>(lp))) {
        std::fprintf(stderr, "devicectl: the post failed (error %u)\n", GetLastError());
        return 1;
    }
    return 0;
}

}  // namespace

DEVICECTL_COMMAND(post, "post", "post TITLE MSG WPARAM LPARAM") { return Run(args, false); }
DEVICECTL_COMMAND(send, "send", "send TITLE MSG WPARAM LPARAM") { return Run(args, true); }

// devicectl post | send TITLE MSG WPARAM LPARAM: a message to the top-level window with that title
// (case-insensitive), as an ordinary program; send prints the result. devicectl notice TITLE|*
// MSG WPARAM LPARAM posts it as the system (sender id 0; * is every top-level window).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/utf.h"
#include "platform/windowing/control.h"
#include "platform/windowing/marshal.h"
#include "platform/windowing/system.h"
#include "platform/windowing/winuser.h"
#include "tools/devicectl/command.h"

namespace {

// Turns three verbs into one run: check the numbers, refuse messages that would carry an address,
// find the window by its title, then deliver. Send waits for the window's answer and prints it;
// post and notice only queue the message. The checks come first, so that a refused command has
// sent nothing.
enum class Kind { Post, Send, Notice };

// Base 0 lets the prefix choose: "0x10" is 16, "010" is 8 and "10" is 10. Negative numbers pass;
// text left after the number fails.
bool ParseNum(const std::string& s, long long* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 0);
    if (*end) return false;
    *out = v;
    return true;
}

int Run(const devicectl::Args& args, Kind kind) {
    // Indexed by Kind, so the order must match the enum's.
    static const char* const names[] = {"post", "send", "notice"};
    const char* name = names[static_cast<int>(kind)];
    long long msg, wp, lp;
    // The count is tested first, which keeps the args[1] to args[3] reads in range. Only MSG has
    // limits; WPARAM and LPARAM may be negative.
    if (args.size() != 4 || !ParseNum(args[1], &msg) || msg < 0 || msg > 0xFFFF || !ParseNum(args[2], &wp) ||
        !ParseNum(args[3], &lp)) {
        std::fprintf(stderr, "usage: devicectl %s TITLE%s MSG WPARAM LPARAM\n", name, kind == Kind::Notice ? "|*" : "");
        return 2;
    }
    // Numbers typed here are no addresses of this tool: such messages cannot be made from a shell.
    if (wce::wm::CrossCarry(static_cast<std::uint32_t>(msg), static_cast<std::uint64_t>(wp), static_cast<std::int64_t>(lp)) !=
        wce::wm::Carry::Value) {
        std::fprintf(stderr, "devicectl: message 0x%llx with these parameters carries an address; refused\n", msg);
        return 1;
    }
    if (!wce::wm::ServerRunning()) {
        std::fprintf(stderr, "devicectl: no window server runs for this device root (devicectl boot)\n");
        return 1;
    }
    // The broadcast handle survives only for notice with "*". For post and send, "*" is looked up
    // as a title like any other.
    HWND h = HWND_BROADCAST;
    if (kind != Kind::Notice || args[0] != "*") {
        std::u16string title = wce::FromUtf8(args[0]);
        h = FindWindowW(nullptr, title.c_str());
        if (!h) {
            std::fprintf(stderr, "devicectl: no window titled \"%s\"\n", args[0].c_str());
            return 1;
        }
    }
    if (kind == Kind::Send) {
        DWORD_PTR result = 0;
        // A window that does not answer within 10 seconds makes this fail instead of hanging the
        // shell.
        if (!SendMessageTimeout(h, static_cast<UINT>(msg), static_cast<WPARAM>(wp), static_cast<LPARAM>(lp), SMTO_NORMAL,
                                10000, &result)) {
            std::fprintf(stderr, "devicectl: the send failed (error %u)\n", GetLastError());
            return 1;
        }
        // Made signed before printing, so an answer of -1 shows as -1 and not as a huge number.
        std::printf("%lld\n", static_cast<long long>(static_cast<LRESULT>(result)));
        return 0;
    }
    // Success here means that the message was queued, not that the window has handled it.
    BOOL ok = kind == Kind::Notice
                  ? wce::wm::PostSystemNotice(h, static_cast<UINT>(msg), static_cast<WPARAM>(wp), static_cast<LPARAM>(lp))
                  : PostMessageW(h, static_cast<UINT>(msg), static_cast<WPARAM>(wp), static_cast<LPARAM>(lp));
    if (!ok) {
        std::fprintf(stderr, "devicectl: the %s failed (error %u)\n", name, GetLastError());
        return 1;
    }
    return 0;
}

}  // namespace

DEVICECTL_COMMAND(post, "post", "post TITLE MSG WPARAM LPARAM") { return Run(args, Kind::Post); }
DEVICECTL_COMMAND(send, "send", "send TITLE MSG WPARAM LPARAM") { return Run(args, Kind::Send); }
DEVICECTL_COMMAND(notice, "notice", "notice TITLE|* MSG WPARAM LPARAM (posted as the system)") {
    return Run(args, Kind::Notice);
}

// devicectl windows: every window of every program, top-level windows top first.
#include <cstdio>
#include <string>

#include "platform/core/utf.h"
#include "platform/windowing/control.h"
#include "platform/windowing/winuser.h"
#include "tools/devicectl/command.h"

namespace {
// A title on one line: line ends, tabs and other control characters written as escapes.
std::string OneLine(const std::u16string& title) {
    std::string out;
    // This walks UTF-8 bytes. The bytes of a multi-byte character are all 0x80 or above, so they
    // are copied unchanged; without the cast to unsigned char they could be negative and pass the
    // test for control characters.
    for (char c : wce::ToUtf8(title)) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (static_cast<unsigned char>(c) < 0x20) {
            char hex[8];
            // Byte 0x1b becomes the four characters \x1b, which fit with their end zero.
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += hex;
        } else out += c;
    }
    return out;
}
}  // namespace

DEVICECTL_COMMAND(windows, "windows", "windows") {
    if (!args.empty()) {
        std::fprintf(stderr, "usage: devicectl windows\n");
        return 2;
    }
    std::vector<wce::wm::WindowRecord> list;
    // False is taken as no running server and gives exit 1; an empty list still prints the heading
    // and exits 0.
    if (!wce::wm::ListWindows(&list)) {
        std::fprintf(stderr, "devicectl: no window server runs for this device root (devicectl boot)\n");
        return 1;
    }
    std::printf("%-10s %-7s %-7s %-3s %-24s %-24s %-22s %s\n", "HWND", "PID", "TID", "Z", "CLASS", "TITLE", "RECT",
                "STATE");
    for (auto& w : list) {
        // Two spaces for each level of depth: a window at depth 2 starts four columns in.
        std::string indent(static_cast<std::size_t>(w.depth) * 2, ' ');
        char rect[64];
        std::snprintf(rect, sizeof rect, "%d,%d,%d,%d", w.rect.left, w.rect.top, w.rect.right, w.rect.bottom);
        // This is the window's own style bit, so a child can read "visible" while its parent is
        // hidden. Further flags are appended, as in "visible,topmost".
        std::string state = (w.style & WS_VISIBLE) ? "visible" : "hidden";
        if (w.style & WS_DISABLED) state += ",disabled";
        if (w.exStyle & WS_EX_TOPMOST) state += ",topmost";
        if (w.exStyle & WS_EX_NOACTIVATE) state += ",noactivate";
        std::printf("%s0x%08x %-7u %-7u %-3u %-24s \"%s\" %-22s %s\n", indent.c_str(), w.hwnd, w.pid, w.tid, w.z,
                    wce::ToUtf8(w.cls).c_str(), OneLine(w.title).c_str(), rect, state.c_str());
    }
    return 0;
}

// devicectl tap | press | release | drag | key: touch and key input through the window server, as
// the unit's touch panel and keys give it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/windowing/control.h"
#include "tools/devicectl/command.h"

namespace {

using wce::wm::InjectKind;

bool ParseInt(const std::string& s, long min, long max, long* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 0);
    if (*end || v < min || v > max) return false;
    *out = v;
    return true;
}

// A point on the 800 x 480 touch screen; one off the screen is refused.
bool Point(const devicectl::Args& a, std::size_t i, int* x, int* y) {
    long lx, ly;
    if (i + 1 >= a.size()) return false;
    if (!ParseInt(a[i], 0, 799, &lx) || !ParseInt(a[i + 1], 0, 479, &ly)) return false;
    *x = static_cast<int>(lx);
    *y = static_cast<int>(ly);
    return true;
}

int Send(InjectKind k, int x, int y, std::uint32_t vk = 0) {
    if (!wce::wm::InjectInput(k, x, y, vk)) {
        std::fprintf(stderr, "devicectl: no window server runs for this device root (devicectl boot)\n");
        return 1;
    }
    return 0;
}

struct KeyName {
    const char* name;
    std::uint32_t code;
};
// The unit's keys by name (codes as the programs read them).
const KeyName kKeys[] = {
    {"enter", 0x0D}, {"return", 0x0D}, {"esc", 0x1B}, {"escape", 0x1B}, {"back", 0x08},  {"left", 0x25},
    {"up", 0x26},    {"right", 0x27},  {"down", 0x28}, {"voldown", 0xAE}, {"volup", 0xAF}, {"navi", 0xC0},
    {"mute", 0xC1},  {"power", 0xC2},  {"dmb", 0xC3}, {"audio", 0xC4},   {"menu", 0xC5},  {"video", 0x83},
    {"bluetooth", 0x84}, {"lcd", 0xCD}, {"gamepack", 0xF3}, {"home", 209}, {"close", 209},
    {"settings", 214}, {"screen", 0xD9}, {"prev", 200}, {"play", 201}, {"next", 203}, {"stop", 204},
    // The remote control's four function keys (acted on while the remote control type is 0; F2
    // captures the screen by default).
    {"rf1", 0x9A}, {"rf2", 0x9B}, {"rf3", 0x9C}, {"rf4", 0x9D},
};

std::string KeyNames() {
    std::string names;
    for (auto& k : kKeys) names += std::string(names.empty() ? "" : ", ") + k.name;
    return names;
}

int PointUsage(const char* usage) {
    std::fprintf(stderr, "usage: devicectl %s   (X 0-799, Y 0-479: the touch screen)\n", usage);
    return 2;
}

}  // namespace

DEVICECTL_COMMAND(tap, "tap", "tap X Y") {
    int x, y;
    if (args.size() != 2 || !Point(args, 0, &x, &y)) {
        return PointUsage("tap X Y");
    }
    if (int rc = Send(InjectKind::TouchDown, x, y)) return rc;
    // The server has routed the down when it answers; a down it routes more than the double-click
    // time later is a tap of its own. Returning no sooner keeps the next tap one, wherever it lands
    // and however long the server then takes.
    const auto apart = std::chrono::steady_clock::now() + std::chrono::milliseconds(wce::wm::kDoubleClickMs + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int rc = Send(InjectKind::TouchUp, x, y);
    std::this_thread::sleep_until(apart);
    return rc;
}

DEVICECTL_COMMAND(press, "press", "press X Y") {
    int x, y;
    if (args.size() != 2 || !Point(args, 0, &x, &y)) {
        return PointUsage("press X Y");
    }
    return Send(InjectKind::TouchDown, x, y);
}

DEVICECTL_COMMAND(release, "release", "release X Y") {
    int x, y;
    if (args.size() != 2 || !Point(args, 0, &x, &y)) {
        return PointUsage("release X Y");
    }
    return Send(InjectKind::TouchUp, x, y);
}

DEVICECTL_COMMAND(drag, "drag", "drag X1 Y1 X2 Y2 [--ms N]") {
    int x1, y1, x2, y2;
    long ms = 300;
    bool ok = args.size() >= 4 && Point(args, 0, &x1, &y1) && Point(args, 2, &x2, &y2);
    if (ok && args.size() == 6) ok = args[4] == "--ms" && ParseInt(args[5], 0, 60000, &ms);
    else if (ok && args.size() != 4) ok = false;
    if (!ok) {
        return PointUsage("drag X1 Y1 X2 Y2 [--ms N]");
    }
    if (int rc = Send(InjectKind::TouchDown, x1, y1)) return rc;
    const int steps = std::max(1L, ms / 16);
    for (int i = 1; i <= steps; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms / steps));
        Send(InjectKind::TouchMove, x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
    }
    return Send(InjectKind::TouchUp, x2, y2);
}

DEVICECTL_COMMAND(key, "key", "key NAME|CODE [--up|--down]") {
    if (args.empty() || args.size() > 2) {
        std::fprintf(stderr, "usage: devicectl key NAME|CODE [--up|--down]\n");
        return 2;
    }
    long code = 0;
    for (auto& k : kKeys)
        if (args[0] == k.name) code = k.code;
    if (!code && !ParseInt(args[0], 1, 255, &code)) {
        std::fprintf(stderr, "devicectl: unknown key '%s': a code 1-255 or a name: %s\n", args[0].c_str(),
                     KeyNames().c_str());
        return 2;
    }
    bool down = true, up = true;
    if (args.size() == 2) {
        if (args[1] == "--up") down = false;
        else if (args[1] == "--down") up = false;
        else {
            std::fprintf(stderr, "usage: devicectl key NAME|CODE [--up|--down]\n");
            return 2;
        }
    }
    if (down)
        if (int rc = Send(InjectKind::KeyDown, 0, 0, static_cast<std::uint32_t>(code))) return rc;
    if (down && up) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return up ? Send(InjectKind::KeyUp, 0, 0, static_cast<std::uint32_t>(code)) : 0;
}

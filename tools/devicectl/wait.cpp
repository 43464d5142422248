// devicectl wait TITLE [--timeout S] [--exists]: waits until a top-level window with that title
// takes input: it is shown, its program holds the foreground (keys go there) and the program's
// thread answers a message (it runs its message loop). --exists waits only for the window to
// exist. Exit 1 when that does not come within the time: --timeout, else HU_DEVICECTL_WAIT_S (seconds,
// for scripts run on slow or loaded machines), else 10 seconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/core/utf.h"
#include "platform/windowing/control.h"
#include "platform/windowing/winuser.h"
#include "tools/devicectl/command.h"

namespace {

// What of the window is there so far; the first missing step names what the wait waited for.
enum class Stage { None, Exists, Shown, InFront, Answers };

// The top-level window with that title, a shown one first (several may carry one title, as the
// launcher's pop-ups do).
HWND Find(const std::u16string& title) {
    struct Search {
        const std::u16string* title;
        HWND any = nullptr, shown = nullptr;
    } s{&title};
    EnumWindows(
        [](HWND h, LPARAM lp) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lp);
            WCHAR text[256] = {};
            GetWindowTextW(h, text, 256);
            if (*s->title != text) return TRUE;
            if (!s->any) s->any = h;
            if (IsWindowVisible(h)) {
                s->shown = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s.shown ? s.shown : s.any;
}

// answerMs: how long the window's program may take to answer (the rest of the wait: a loaded
// machine may take longer than any fixed share of it).
Stage Look(const std::u16string& title, UINT answerMs) {
    HWND w = Find(title);
    if (!w) return Stage::None;
    if (!IsWindowVisible(w)) return Stage::Exists;
    DWORD pid = 0, frontPid = 0;
    GetWindowThreadProcessId(w, &pid);
    HWND front = GetForegroundWindow();
    if (front) GetWindowThreadProcessId(front, &frontPid);
    if (!front || frontPid != pid) return Stage::Shown;
    DWORD_PTR result = 0;
    if (!SendMessageTimeout(w, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, answerMs, &result)) return Stage::InFront;
    return Stage::Answers;
}

const char* Missing(Stage s) {
    switch (s) {
        case Stage::None: return "no such window";
        case Stage::Exists: return "the window exists but is not shown";
        case Stage::Shown: return "the window is shown but another program is in front";
        case Stage::InFront: return "the window is in front but its program does not answer";
        default: return "";
    }
}

}  // namespace

DEVICECTL_COMMAND(wait, "wait", "wait TITLE [--timeout S] [--exists]  wait until that window takes input (or only exists)") {
    double seconds = 10;
    if (const char* v = std::getenv("HU_DEVICECTL_WAIT_S")) {
        char* end = nullptr;
        const double s = std::strtod(v, &end);
        if (end && end != v && !*end && s > 0 && s <= 86400) seconds = s;
        else std::fprintf(stderr, "devicectl: HU_DEVICECTL_WAIT_S=%s is not seconds (0 to 86400): not used\n", v);
    }
    bool existsOnly = false;
    std::string title;
    bool extra = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--timeout" && i + 1 < args.size()) {
            char* end = nullptr;
            seconds = std::strtod(args[++i].c_str(), &end);
            if (!end || *end || !(seconds >= 0) || seconds > 86400) {
                std::fprintf(stderr, "devicectl: --timeout wants seconds (0 to 86400)\n");
                return 2;
            }
        } else if (args[i] == "--exists") {
            existsOnly = true;
        } else if (title.empty()) {
            title = args[i];
        } else {
            extra = true;
        }
    }
    if (title.empty() || extra) {
        std::fprintf(stderr, "usage: devicectl wait TITLE [--timeout S] [--exists]\n");
        return 2;
    }
    std::u16string t = wce::FromUtf8(title);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    const Stage want = existsOnly ? Stage::Exists : Stage::Answers;
    Stage seen = Stage::None;
    bool everRunning = false;
    for (;;) {
        // The server may not be up yet (a boot or a restart in progress): keep looking.
        if (wce::wm::ServerRunning()) {
            everRunning = true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            seen = Look(t, static_cast<UINT>(std::max<long long>(left.count(), 200)));
            if (seen >= want) {
                std::printf(existsOnly ? "wait: \"%s\" is there\n" : "wait: \"%s\" is shown and takes input\n",
                            title.c_str());
                return 0;
            }
        }
        if (std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!everRunning) {
        std::fprintf(stderr, "devicectl: the device is not booted (no window server for this root; devicectl boot)\n");
        return 1;
    }
    std::fprintf(stderr, "devicectl: \"%s\" not ready within %g s: %s\n", title.c_str(), seconds, Missing(seen));
    return 1;
}

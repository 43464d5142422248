// devicectl tpeg: a stand-in of the outside TPEG decoder. Its window "Trafficor" registers with the
// T-DMB player's hidden window "TDMB_MW" (1975), may ask for a channel scan (1951, answered by
// 1131), query and start reception (1981, 1977) and keep the WM_COPYDATA batches; it prints every
// message it gets as "tpeg: MSG W L".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/windowing/control.h"
#include "platform/windowing/winuser.h"
#include "tools/devicectl/command.h"

namespace {

constexpr UINT kInit = 1975, kUnInit = 1976, kStart = 1977, kStop = 1978, kQuery = 1981, kSearch = 1951;
constexpr UINT kInitOk = 1125, kInitFail = 1134, kScanComplete = 1131;
constexpr UINT_PTR kEndTimer = 1;

struct State {
    bool scan = false, start = false, closed = false, initOk = false, scanDone = false, done = false;
    int tpegCase = 1;
    unsigned seconds = 30;
    std::string save;
    HWND self = nullptr, mw = nullptr;
    unsigned long long bytes = 0;
};
State g;

void Finish() {
    if (g.done) return;
    g.done = true;
    if (!g.closed && g.mw && IsWindow(g.mw)) {
        PostMessageW(g.mw, kStop, 0, 0);
        PostMessageW(g.mw, kUnInit, 0, 0);
    }
    PostQuitMessage(0);
}

void BeginReception() {
    if (g.start) {
        DWORD_PTR r = 0;
        if (!SendMessageTimeout(g.mw, kQuery, static_cast<WPARAM>(g.tpegCase), 0, SMTO_NORMAL, 10000, &r))
            std::printf("tpeg: query %d failed\n", g.tpegCase);
        else
            std::printf("tpeg: query %d -> %lld\n", g.tpegCase, static_cast<long long>(static_cast<LRESULT>(r)));
        PostMessageW(g.mw, kStart, 0, 0);
    }
    if (!g.start && g.scan) {
        Finish();  // a scan alone ends with its completion
        return;
    }
    SetTimer(g.self, kEndTimer, g.seconds * 1000, nullptr);
}

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_COPYDATA) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
        if (!cds) return FALSE;
        std::printf("tpeg: %u %llu %u bytes case %llu\n", m, static_cast<unsigned long long>(w),
                    static_cast<unsigned>(cds->cbData), static_cast<unsigned long long>(cds->dwData));
        g.bytes += cds->cbData;
        if (!g.save.empty() && cds->lpData && cds->cbData) {
            if (FILE* f = std::fopen(g.save.c_str(), "ab")) {
                std::fwrite(cds->lpData, 1, cds->cbData, f);
                std::fclose(f);
            }
        }
        std::fflush(stdout);
        return TRUE;
    }
    if (m >= WM_USER || m == WM_CLOSE) {
        std::printf("tpeg: %u %llu %lld\n", m, static_cast<unsigned long long>(w), static_cast<long long>(l));
        std::fflush(stdout);
    }
    switch (m) {
        case kInitOk:
            g.initOk = true;
            if (g.scan) PostMessageW(g.mw, kSearch, 0, 0);
            else BeginReception();
            return 0;
        case kInitFail:
            Finish();
            return 0;
        case kScanComplete:
            if (g.scan && !g.scanDone) {
                g.scanDone = true;
                BeginReception();
            }
            return 0;
        case WM_TIMER:
            if (w == kEndTimer) {
                KillTimer(h, kEndTimer);
                Finish();
            }
            return 0;
        case WM_CLOSE:
            g.closed = true;
            Finish();
            return 0;
        default:
            return DefWindowProcW(h, m, w, l);
    }
}

int Usage() {
    std::fprintf(stderr, "usage: devicectl tpeg [--case N] [--scan] [--start] [--seconds S] [--save FILE]\n");
    return 2;
}

bool ParseUnsigned(const std::string& s, unsigned max, unsigned* out) {
    if (s.empty() || s.size() > 6) return false;
    unsigned v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > max) return false;
    *out = v;
    return true;
}

}  // namespace

DEVICECTL_COMMAND(tpeg, "tpeg", "tpeg [--case N] [--scan] [--start] [--seconds S] [--save FILE]   the TPEG decoder's stand-in") {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        unsigned v = 0;
        if (a == "--scan") g.scan = true;
        else if (a == "--start") g.start = true;
        else if (a == "--case" && i + 1 < args.size() && ParseUnsigned(args[i + 1], 255, &v)) g.tpegCase = static_cast<int>(v), ++i;
        else if (a == "--seconds" && i + 1 < args.size() && ParseUnsigned(args[i + 1], 86400, &v) && v > 0) g.seconds = v, ++i;
        else if (a == "--save" && i + 1 < args.size()) g.save = args[++i];
        else return Usage();
    }
    if (!wce::wm::ServerRunning()) {
        std::fprintf(stderr, "devicectl: no window server runs for this device root (devicectl boot)\n");
        return 1;
    }
    g.mw = FindWindowW(nullptr, u"TDMB_MW");
    if (!g.mw) {
        std::fprintf(stderr, "devicectl: no window titled \"TDMB_MW\"\n");
        return 1;
    }
    if (!g.save.empty()) {
        FILE* f = std::fopen(g.save.c_str(), "wb");
        if (!f) {
            std::fprintf(stderr, "devicectl: cannot write %s\n", g.save.c_str());
            return 1;
        }
        std::fclose(f);
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"TrafficorStandIn";
    RegisterClassW(&wc);
    g.self = CreateWindowExW(0, u"TrafficorStandIn", u"Trafficor", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!g.self) {
        std::fprintf(stderr, "devicectl: cannot create the window \"Trafficor\"\n");
        return 1;
    }
    // Without an answer to the registration the stand-in gives up after S seconds.
    SetTimer(g.self, kEndTimer, g.seconds * 1000, nullptr);
    PostMessageW(g.mw, kInit, 0, reinterpret_cast<LPARAM>(g.self));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    DestroyWindow(g.self);
    std::printf("tpeg: %llu bytes\n", g.bytes);
    return g.initOk && (!g.scan || g.scanDone) ? 0 : 1;
}

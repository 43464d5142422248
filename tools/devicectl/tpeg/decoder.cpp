// The TPEG decoder's stand-in program, which `devicectl tpeg` puts on the card as
// \SDMMC\VxTP\Trafficor.exe for the T-DMB player to start (the player takes the TPEG data only from
// the decoder it started). Its window "Trafficor" registers with the player's hidden window
// "TDMB_MW" (1975), may ask for a channel scan (1951, answered by 1131), queries and starts
// reception (1981, 1977) and keeps the WM_COPYDATA batches; what it is to do comes from devicectl's
// file, and it writes every message it gets as "tpeg: MSG W L" into devicectl's output file.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/devroot.h"
#include "platform/core/process.h"
#include "platform/windowing/winuser.h"
#include "tools/devicectl/tpeg/standin.h"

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
    std::FILE* out = nullptr;
};
State g;

__attribute__((format(printf, 1, 2))) void Say(const char* fmt, ...) {
    if (!g.out) return;
    va_list args;
    va_start(args, fmt);
    std::vfprintf(g.out, fmt, args);
    va_end(args);
    std::fflush(g.out);
}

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
            Say("tpeg: query %d failed\n", g.tpegCase);
        else
            Say("tpeg: query %d -> %lld\n", g.tpegCase, static_cast<long long>(static_cast<LRESULT>(r)));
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
        Say("tpeg: %u %llu %u bytes case %llu\n", m, static_cast<unsigned long long>(w), static_cast<unsigned>(cds->cbData),
            static_cast<unsigned long long>(cds->dwData));
        g.bytes += cds->cbData;
        if (!g.save.empty() && cds->lpData && cds->cbData) {
            if (std::FILE* f = std::fopen(g.save.c_str(), "ab")) {
                std::fwrite(cds->lpData, 1, cds->cbData, f);
                std::fclose(f);
            }
        }
        return TRUE;
    }
    if (m >= WM_USER || m == WM_CLOSE) Say("tpeg: %u %llu %lld\n", m, static_cast<unsigned long long>(w), static_cast<long long>(l));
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

// What devicectl asked for; without its file: register, then wait 30 s.
void ReadArgs() {
    std::ifstream in(tpegstandin::ArgsFile(wce::SystemDir()));
    std::string key;
    while (in >> key) {
        if (key == "save") {
            std::getline(in >> std::ws, g.save);
            continue;
        }
        long long v = 0;
        if (!(in >> v)) break;
        if (key == "case" && v >= 0 && v <= 255) g.tpegCase = static_cast<int>(v);
        else if (key == "scan") g.scan = v != 0;
        else if (key == "start") g.start = v != 0;
        else if (key == "seconds" && v > 0 && v <= 86400) g.seconds = static_cast<unsigned>(v);
    }
}

}  // namespace

int main() {
    wce::ProcessStartup();
    ReadArgs();
    g.out = std::fopen(tpegstandin::OutFile(wce::SystemDir()).c_str(), "a");
    g.mw = FindWindowW(nullptr, u"TDMB_MW");
    if (!g.mw) {
        Say("tpeg: no window \"TDMB_MW\"\nend 1\n");
        return 1;
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"TrafficorStandIn";
    RegisterClassW(&wc);
    g.self = CreateWindowExW(0, u"TrafficorStandIn", u"Trafficor", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!g.self) {
        Say("tpeg: cannot create the window \"Trafficor\"\nend 1\n");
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
    const int rc = g.initOk && (!g.scan || g.scanDone) ? 0 : 1;
    Say("tpeg: %llu bytes\nend %d\n", g.bytes, rc);
    if (g.out) std::fclose(g.out);
    return rc;
}

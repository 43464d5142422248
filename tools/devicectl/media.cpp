// devicectl media: the device's kit players (one line each), `media inspect PATH` (what a file holds,
// as the video player reads it) and `media play PATH` (plays a file through the kit full screen).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/errtext.h"
#include "platform/core/sync.h"
#include "platform/core/threads.h"
#include "platform/core/utf.h"
#include "platform/gdi/gdi.h"
#include "platform/media/csrmedia.h"
#include "platform/media/player.h"
#include "platform/media/published.h"
#include "platform/windowing/control.h"
#include "platform/windowing/winuser.h"
#include "tools/devicectl/command.h"

namespace {

// Lists, inspects or plays media on the device through the kit, one verb with three routes that
// end in an exit code. Inspect waits for a file to be read, then prints its video fields. Play
// makes a full-screen window, has the kit post its events there, and runs the message loop until
// the media ends, an error comes or a limit is reached. The window must exist before the player
// gets it, and it outlives the player. Code 2 means wrong usage, 1 a failure.
constexpr UINT kEventMsg = WM_APP + 90;

int Usage() {
    std::fprintf(stderr,
                 "usage: devicectl media\n"
                 "       devicectl media inspect DEVICE_PATH\n"
                 "       devicectl media play DEVICE_PATH [--for S] [--seek S] [--frames N]\n");
    return 2;
}

// Accepts both separators, so "\Windows\a.exe" and "/Windows/a.exe" both give "a.exe"; a path
// without one is returned whole.
std::string BaseName(const std::u16string& p) {
    auto slash = p.find_last_of(u"\\/");
    return wce::ToUtf8(slash == std::u16string::npos ? p : p.substr(slash + 1));
}

int List() {
    for (const auto& e : wce::media::ListPublished()) {
        const auto& r = e.report;
        std::printf("pid=%d program=%s state=%u pos_ms=%d dur_ms=%d volume=0x%08X overlay=%d,%d,%d,%d frames=%u path=%s\n",
                    e.pid, BaseName(e.program).c_str(), r.state, r.posMs, r.durMs, r.volume, r.overlay[0], r.overlay[1],
                    r.overlay[2], r.overlay[3], r.frames, wce::ToUtf8(e.path).c_str());
    }
    return 0;
}

// Reads an integer field the way the video player does: its size first, then the first 32-bit word.
long IntField(ICSRCaps* caps, const char16_t* name) {
    DWORD type = 0, size = 0;
    // A missing field, a failed read and one shorter than 4 bytes all give 0, so a printed 0 may
    // also mean that the file does not say.
    if (FAILED(caps->GetField(name, &type, nullptr, &size)) || size < 4) return 0;
    std::string buf(size, '\0');
    if (FAILED(caps->GetField(name, &type, buf.data(), &size))) return 0;
    std::int32_t v;
    // Copied rather than cast, because a char buffer must not be read through an integer pointer.
    std::memcpy(&v, buf.data(), 4);
    return v;
}

std::string StringField(ICSRCaps* caps, const char16_t* name) {
    DWORD type = 0, size = 0;
    // The size is in bytes and the buffer in 16-bit units, hence size / 2 below; under 2 bytes
    // there is not even one unit.
    if (FAILED(caps->GetField(name, &type, nullptr, &size)) || type != CSR_FIELD_STRING || size < 2) return {};
    std::u16string buf(size / 2, u'\0');
    if (FAILED(caps->GetField(name, &type, buf.data(), &size))) return {};
    // Going through c_str() stops at the first NUL, so a terminator counted in the size does not
    // reach the output.
    return wce::ToUtf8(buf.c_str());
}

int Inspect(const std::string& path) {
    ICSRMediaFactory* factory = nullptr;
    HRESULT hr = CSRCreateMedia(&factory);
    if (FAILED(hr)) {
        std::fprintf(stderr, "devicectl: the media kit does not start: %s\n", wce::ToUtf8(wce::ErrorWithText(static_cast<DWORD>(hr))).c_str());
        return 1;
    }
    std::u16string dev = wce::FromUtf8(path);
    ICSRInspector* insp = nullptr;
    ICSRStream* stream = nullptr;
    ICSRCaps* caps = nullptr;
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Each step runs only if the one before succeeded, so hr keeps the first failure and pointers
    // not reached stay null for the cleanup.
    hr = factory->CreateInspector(&insp);
    if (SUCCEEDED(hr)) hr = insp->QueryInterface(IID_ICSRStream, reinterpret_cast<void**>(&stream));
    if (SUCCEEDED(hr)) hr = insp->Open(dev.c_str(), 1);
    // The caps are asked for only after this wait succeeds; Open alone does not lead to them.
    if (SUCCEEDED(hr)) hr = insp->Wait(8000, done);
    if (SUCCEEDED(hr)) hr = stream->GetCaps(CSR_CAPS_VIDEO, &caps);
    if (SUCCEEDED(hr)) {
        std::printf("mimetype=%s mpegversion=%ld width=%ld height=%ld\n", StringField(caps, u"mimetype").c_str(),
                    IntField(caps, u"mpegversion"), IntField(caps, u"width"), IntField(caps, u"height"));
    } else {
        std::fprintf(stderr, "devicectl: cannot inspect %s: %s\n", path.c_str(),
                     wce::ToUtf8(wce::ErrorWithText(static_cast<DWORD>(hr))).c_str());
    }
    // Reached on success and failure alike. The event is closed only after the inspector that was
    // given it has been released, and the factory goes last.
    if (caps) caps->Release();
    if (stream) stream->Release();
    if (insp) insp->Release();
    CloseHandle(done);
    factory->Release();
    return SUCCEEDED(hr) ? 0 : 1;
}

// Fills the client area with the kit's color key and leaves other messages to the default
// procedure. BeginPaint is needed even for a plain fill: it validates the window, and without it
// WM_PAINT would keep coming.
LRESULT CALLBACK KeyWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc;
        GetClientRect(h, &rc);
        HBRUSH key = CreateSolidBrush(CSR_COLORKEY);
        FillRect(dc, &rc, key);
        // The brush is made anew for each paint, so it has to be deleted here or every repaint
        // would leak one.
        DeleteObject(key);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

struct PlayOptions {
    // -1 means not given. Zero is a real value: --seek 0 does seek, and --for 0 stops as soon as
    // playing starts.
    double forS = -1, seekS = -1;
    long frames = -1;
};

bool ParsePlayOptions(const devicectl::Args& args, PlayOptions* o) {
    // Options come in name and value pairs after "play" and the path, hence the start at 2 and the
    // step of 2; a name without a value is refused.
    for (std::size_t i = 2; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return false;
        char* end = nullptr;
        double v = std::strtod(args[i + 1].c_str(), &end);
        // The whole text must be a number: "5s" leaves end at "s" and fails.
        if (!end || *end || v < 0) return false;
        if (args[i] == "--for")
            o->forS = v;
        else if (args[i] == "--seek")
            o->seekS = v;
        else if (args[i] == "--frames" && v >= 1)
            o->frames = static_cast<long>(v);
        else
            return false;
    }
    return true;
}

int Play(const std::string& path, const PlayOptions& opt) {
    // Checked first, since everything after it needs a window.
    if (!wce::wm::ServerRunning()) {
        std::fprintf(stderr, "devicectl: no window server runs for this device root (devicectl boot)\n");
        return 1;
    }
    ICSRMediaFactory* factory = nullptr;
    HRESULT hr = CSRCreateMedia(&factory);
    if (FAILED(hr)) {
        std::fprintf(stderr, "devicectl: the media kit does not start: %s\n", wce::ToUtf8(wce::ErrorWithText(static_cast<DWORD>(hr))).c_str());
        return 1;
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = KeyWindowProc;
    wc.lpszClassName = u"DevicectlMedia";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(WS_EX_TOPMOST, u"DevicectlMedia", u"devicectl media", WS_POPUP | WS_VISIBLE, 0, 0, 800,
                                480, nullptr, nullptr, nullptr, nullptr);
    // Paints now, so the key color is there before the video is attached to the window.
    UpdateWindow(hwnd);
    ICSRPlayer* player = nullptr;
    ICSREvents* events = nullptr;
    ICSRVideo* video = nullptr;
    hr = factory->CreatePlayer(&player);
    if (SUCCEEDED(hr)) hr = player->QueryInterface(IID_ICSREvents, reinterpret_cast<void**>(&events));
    // Set before Open, so that events raised while the file opens are posted too.
    if (SUCCEEDED(hr)) hr = events->SetNotify(hwnd, kEventMsg, 0);
    if (SUCCEEDED(hr)) hr = player->QueryInterface(IID_ICSRVideo, reinterpret_cast<void**>(&video));
    if (SUCCEEDED(hr)) hr = video->SetWindow(hwnd);
    std::u16string dev = wce::FromUtf8(path);
    if (SUCCEEDED(hr)) hr = player->Open(dev.c_str());
    if (SUCCEEDED(hr)) hr = player->Play();
    // Seeks only after Play was accepted. Both arguments come from the same number: --seek 2.5
    // passes 2500 and 2.
    if (SUCCEEDED(hr) && opt.seekS >= 0)
        hr = player->Seek(static_cast<LONG>(opt.seekS * 1000), static_cast<LONG>(opt.seekS));
    bool failed = FAILED(hr);
    if (failed) std::printf("error 0x%08X\n", static_cast<unsigned>(hr));

    using Clock = std::chrono::steady_clock;
    Clock::time_point playingSince{};
    // A failed setup starts with done set: the loop is skipped, but the cleanup below still runs.
    bool playing = false, done = failed;
    // Wakes the loop to check the time (and, finely, the frames shown when asked to stop after some).
    SetTimer(hwnd, 1, opt.frames > 0 ? 5 : 50, nullptr);
    while (!done) {
        MSG msg;
        // Blocks until a message comes, which is why the timer is needed: the limits below are
        // checked once per message.
        if (!GetMessageW(&msg, nullptr, 0, 0)) break;
        {
            if (msg.message == kEventMsg && msg.hwnd == hwnd) {
                // Only records from this process are the kit's; anything else is ignored.
                if (wce::GetMessageSenderProcessId() == GetCurrentProcessId() && msg.wParam) {
                    auto* ev = reinterpret_cast<const CSRMediaEvent*>(msg.wParam);
                    // Copied before the record goes back to the kit, as it must not be read after
                    // FreeEvent.
                    CSRMediaEvent e = *ev;
                    factory->FreeEvent(reinterpret_cast<void*>(msg.wParam));
                    if (e.type == CSR_EVENT_STATE) {
                        std::printf("state %u\n", e.value);
                        // Only the first change to playing starts the clock; a later pause and
                        // resume does not restart it, so --for counts the pause as well.
                        if (e.value == CSR_STATE_PLAYING && !playing) {
                            playing = true;
                            playingSince = Clock::now();
                        }
                    } else if (e.type == CSR_EVENT_DURATION) {
                        std::printf("duration %u\n", e.value);
                    } else if (e.type == CSR_EVENT_END) {
                        std::printf("end\n");
                        done = true;
                    } else if (e.type == CSR_EVENT_ERROR) {
                        std::printf("error 0x%08X\n", e.value);
                        failed = done = true;
                    }
                    std::fflush(stdout);
                }
            } else {
                // Paint and timer messages go this way. The timer has no handler; its use is that
                // it made GetMessageW return.
                DispatchMessageW(&msg);
            }
        }
        if (done) break;
        // Time spent opening the file does not count, because playing is still false then.
        if (playing && opt.forS >= 0 &&
            std::chrono::duration<double>(Clock::now() - playingSince).count() >= opt.forS)
            break;
        wce::media::PlayerStats st;
        if (opt.frames > 0 && wce::media::GetPlayerStats(player, &st) && st.frames >= static_cast<std::uint32_t>(opt.frames))
            break;
    }
    KillTimer(hwnd, 1);
    wce::media::PlayerStats st;
    // Must come before the releases, as the numbers are asked of the live player; it is null when
    // CreatePlayer failed.
    if (player && wce::media::GetPlayerStats(player, &st))
        std::printf("open_ms=%lld first_frame_ms=%lld\n", static_cast<long long>(st.settledMs),
                    static_cast<long long>(st.firstFrameMs));
    if (video) video->Release();
    if (events) events->Release();
    if (player) player->Release();
    factory->Release();
    // Last, because the player was drawing into this window until it was released.
    DestroyWindow(hwnd);
    // The end of the file, --for and --frames all count as success; only a failed setup or an
    // error event gives 1.
    return failed ? 1 : 0;
}

}  // namespace

DEVICECTL_COMMAND(media, "media",
                  "media [inspect DEVICE_PATH | play DEVICE_PATH [--for S] [--seek S] [--frames N]]  the kit's players") {
    if (args.empty()) return List();
    if (args[0] == "inspect" && args.size() == 2) return Inspect(args[1]);
    // The options are parsed before anything starts, so a bad one opens no window.
    if (args[0] == "play" && args.size() >= 2) {
        PlayOptions o;
        if (!ParsePlayOptions(args, &o)) return Usage();
        return Play(args[1], o);
    }
    return Usage();
}

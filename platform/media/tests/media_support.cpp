// Shared pieces of the media kit's tests (see media_support.h).
#include "platform/media/tests/media_support.h"

#include "platform/media/tests/test_files.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "platform/core/devroot.h"
#include "platform/core/pathmap.h"
#include "platform/core/threads.h"
#include "platform/core/utf.h"
#include "platform/media/runtime.h"

namespace fs = std::filesystem;

namespace mediatest {

// Wraps the string in single quotes for the shell. A quote inside closes the quoting, adds an
// escaped quote and opens it again, so it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Captures standard output only; a command that wants its error text too must add 2>&1 itself. The
// code is -1 when the pipe can't be opened or the command did not exit normally, for example when
// a signal ended it.
std::string Shell(const std::string& cmd, int* rc) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        if (rc) *rc = -1;
        return out;
    }
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // Closing waits for the command to exit, so the output is read to its end first.
    int st = pclose(p);
    if (rc) *rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

std::string CardDir() {
    // The static's initialiser makes the folders and mounts the card once per process; later calls
    // just return the path.
    static std::string dir = [] {
        std::string d = wce::SystemDir() + "/cards/sd";
        fs::create_directories(d + "/Video");
        fs::create_directories(d + "/Music");
        wce::MountVolume(u"SDMMC", d);
        return d;
    }();
    return dir;
}

// Builds the name only, without mounting or touching the disk: Video/a.mp4 becomes
// \SDMMC\Video\a.mp4.
std::u16string Dev(const std::string& cardName) {
    std::string p = "\\SDMMC\\" + cardName;
    for (char& c : p) {
        if (c == '/') c = '\\';
    }
    return wce::FromUtf8(p);
}

std::string HostOf(const std::u16string& devicePath) {
    std::string host;
    wce::MapPath(devicePath, wce::PathMust::ParentExist, &host);
    return host;
}

// The arguments go to the shell unquoted, so that it splits them into options; only the output
// path is quoted.
std::u16string Make(const std::string& name, const std::string& args) {
    std::string out = CardDir() + "/" + name;
    if (!fs::exists(out)) {
        fs::create_directories(fs::path(out).parent_path());
        // The temporary name keeps the real extension at its end, because ffmpeg picks the
        // container from it when no -f is given.
        std::string part = out + ".part." + fs::path(out).extension().string();
        int rc = 0;
        Shell("ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " " + Quote(part) + " 2>&1", &rc);
        if (rc != 0 || !fs::exists(part)) {
            ADD_FAILURE() << "ffmpeg could not make " << name;
            return {};
        }
        // The final name appears only once ffmpeg has succeeded, so a half-written file never
        // passes the exists check above.
        fs::rename(part, out);
    }
    return Dev(name);
}

std::u16string MakeTestFile(const TestFile& f) {
    if (f.kind == TestFile::Ffmpeg) return Make(f.name, f.args);
    std::string out = CardDir() + "/" + f.name;
    if (!fs::exists(out)) {
        fs::create_directories(fs::path(out).parent_path());
        // For a truncated file, args names the source on the card. A source in the list below is
        // made first if needed; another one must already be there, or copy_file throws. The copy
        // keeps the first third of the bytes.
        if (f.kind == TestFile::Truncated) {
            std::string whole = HostOf(Dev(f.args));
            for (const TestFile* t : {&kH264_640x360})
                if (std::string(t->name) == f.args) whole = HostOf(MakeTestFile(*t));
            fs::copy_file(whole, out);
            fs::resize_file(out, fs::file_size(out) / 3);
        } else if (f.kind == TestFile::Huge) {
            // Each packet is 4 + 184 = 188 bytes, so the 64 of them put 12032 bytes of real data
            // at the start.
            std::string packets;
            for (int i = 0; i < 64; ++i) {
                packets += std::string("\x47\x1F\xFF\x10", 4);
                packets += std::string(184, '\xFF');
            }
            FILE* fp = std::fopen(out.c_str(), "wb");
            if (fp) {
                std::fwrite(packets.data(), 1, packets.size(), fp);
                std::fclose(fp);
            }
            // Growing the file fills the rest with zeros, up to 64 GiB, without writing them here.
            // The shift is done in uintmax_t because the result does not fit in an int.
            fs::resize_file(out, std::uintmax_t{64} << 30);
        } else {
            // Text files hold args as it stands; the kinds left over become empty files.
            FILE* fp = std::fopen(out.c_str(), "wb");
            if (fp) {
                if (f.kind == TestFile::Text) std::fputs(f.args, fp);
                std::fclose(fp);
            }
        }
    }
    return Dev(f.name);
}

long FfprobeDurationMs(const std::string& host) {
    std::string out = Shell("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 " + Quote(host));
    try {
        // Rounds to the nearest millisecond: 2.0236 s gives 2023.6 + 0.5, cut to 2024. Output that
        // is not a number, or none at all, makes stod throw, which ends as -1.
        return static_cast<long>(std::stod(out) * 1000.0 + 0.5);
    } catch (...) {
        return -1;
    }
}

bool FfprobeVideoSize(const std::string& host, int* w, int* h) {
    std::string out = Shell("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 " + Quote(host));
    // Both numbers must be read. A file without a video stream prints none, so the result is false
    // and w and h are not to be used.
    return std::sscanf(out.c_str(), "%d,%d", w, h) == 2;
}

Kit::Kit() {
    EXPECT_EQ(CSRCreateMedia(&factory), S_OK);
}

Kit::~Kit() {
    if (factory) factory->Release();
}

// ---- EventSink ----

namespace {
// Leads the static window procedure from a window to its sink. The map has no lock, so sinks are
// to be created, pumped and destroyed on one thread.
std::map<HWND, EventSink*>& Sinks() {
    static std::map<HWND, EventSink*> m;
    return m;
}
}  // namespace

LRESULT CALLBACK EventSink::Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // Looked up with find, as tests also create plain windows of this class: they have no sink,
    // must not gain an entry, and still get the key painted below.
    auto it = Sinks().find(h);
    EventSink* s = it == Sinks().end() ? nullptr : it->second;
    // The message carries a raw pointer, which means something only in the process that made it,
    // so messages from other processes are not read as records.
    if (s && m == kEventMsg && w && wce::GetMessageSenderProcessId() == GetCurrentProcessId()) {
        // Copied before FreeEvent, since the pool may reuse the record once it is back.
        s->events.push_back(*reinterpret_cast<const CSRMediaEvent*>(w));
        s->factory_->FreeEvent(reinterpret_cast<void*>(w));
        return 0;
    }
    if (s && m == WM_PLAYER_BADFILE) {
        ++s->badFiles;
        return 0;
    }
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT rc;
        GetClientRect(h, &rc);
        // Fills the client area with the colour key, which is where the overlay tests expect the
        // video to show.
        HBRUSH key = CreateSolidBrush(CSR_COLORKEY);
        FillRect(dc, &rc, key);
        DeleteObject(key);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

EventSink::EventSink(ICSRMediaFactory* factory, RECT rc, bool visible) : factory_(factory) {
    // The class is registered once per process, by the first sink. A test that creates its own
    // MediaTestSink window therefore needs a sink to exist first.
    static bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &EventSink::Proc;
        wc.lpszClassName = u"MediaTestSink";
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    // The rectangle holds edges, not a size: {100, 100, 420, 340} gives a window of 320 by 240.
    hwnd_ = CreateWindowExW(WS_EX_TOPMOST, u"MediaTestSink", u"media test", WS_POPUP | (visible ? WS_VISIBLE : 0),
                            rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, nullptr, nullptr, nullptr, nullptr);
    Sinks()[hwnd_] = this;
    if (visible) UpdateWindow(hwnd_);
}

EventSink::~EventSink() {
    // Events still on their way are handed back before the window goes.
    wmtest::Pump(20);
    // Erased only after the pumping, because Proc frees records only for windows it finds in the
    // map.
    Sinks().erase(hwnd_);
    DestroyWindow(hwnd_);
}

bool EventSink::Until(const std::function<bool()>& pred, int timeoutMs) { return wmtest::PumpUntil(pred, timeoutMs); }

bool EventSink::Has(std::uint32_t type, std::uint32_t value) const {
    for (auto& e : events)
        if (e.type == type && e.value == value) return true;
    return false;
}

bool EventSink::HasType(std::uint32_t type) const { return Count(type) > 0; }

int EventSink::Count(std::uint32_t type) const {
    int n = 0;
    for (auto& e : events)
        if (e.type == type) ++n;
    return n;
}

std::string EventSink::Text() const {
    std::ostringstream o;
    for (auto& e : events) o << e.type << ":" << e.value << " ";
    o << "badfile=" << badFiles;
    return o.str();
}

// ---- TestPlayer ----

TestPlayer::TestPlayer(ICSRMediaFactory* factory, EventSink& sink, HWND videoWindow) {
    EXPECT_EQ(factory->CreatePlayer(&player), S_OK);
    EXPECT_EQ(player->QueryInterface(IID_ICSREvents, reinterpret_cast<void**>(&events)), S_OK);
    EXPECT_EQ(player->QueryInterface(IID_ICSRVideo, reinterpret_cast<void**>(&video)), S_OK);
    EXPECT_EQ(player->QueryInterface(IID_ICSRAudio, reinterpret_cast<void**>(&audio)), S_OK);
    // Set before a test can open a file, so the sink gets events from the start. Declare the sink
    // before the player: the player then goes first, and the sink's destructor can still take its
    // last events.
    EXPECT_EQ(events->SetNotify(sink.hwnd(), EventSink::kEventMsg, 0), S_OK);
    if (videoWindow) {
        EXPECT_EQ(video->SetWindow(videoWindow), S_OK);
    }
}

void TestPlayer::Reset() {
    for (IUnknown* u : {static_cast<IUnknown*>(audio), static_cast<IUnknown*>(video), static_cast<IUnknown*>(events),
                        static_cast<IUnknown*>(player)})
        if (u) u->Release();
    // Cleared so that the destructor, or a second Reset, releases nothing twice.
    audio = nullptr;
    video = nullptr;
    events = nullptr;
    player = nullptr;
}

TestPlayer::~TestPlayer() { Reset(); }

LimitSetting::LimitSetting(const char* value) {
    const char* now = std::getenv("HU_MEDIA_LIMIT_MS");
    had_ = now != nullptr;
    // Copied into a string, because a later setenv or unsetenv may invalidate the pointer from
    // getenv. had_ keeps a variable that was empty apart from one that was not set.
    if (had_) saved_ = now;
    if (value)
        setenv("HU_MEDIA_LIMIT_MS", value, 1);
    else
        unsetenv("HU_MEDIA_LIMIT_MS");
}

LimitSetting::~LimitSetting() {
    if (had_)
        setenv("HU_MEDIA_LIMIT_MS", saved_.c_str(), 1);
    else
        unsetenv("HU_MEDIA_LIMIT_MS");
}

void SeedRegistry() {
#ifdef HU_GST_REGISTRY_SEED
    std::string to = wce::media::RegistryCachePath();
    std::error_code ec;
    // A registry already in place is kept. Errors go to ec and are ignored, so a failed copy does
    // not fail the tests here.
    if (fs::exists(to, ec) || !fs::exists(HU_GST_REGISTRY_SEED, ec)) return;
    fs::create_directories(fs::path(to).parent_path(), ec);
    fs::copy_file(HU_GST_REGISTRY_SEED, to, ec);
#endif
}

void MediaSuite::SetUpTestSuite() {
    SeedRegistry();
    wmtest::ServerSuite::SetUpTestSuite();
    // Mounts the card up front, as Dev and HostOf do not do so themselves.
    CardDir();
}

}  // namespace mediatest

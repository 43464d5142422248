// The T-DMB player on a booted device, as a user and the programs around it drive it: the launcher's
// home icon, the safety warning, the first scan, television on the overlay, a tap that changes the
// screen mode (told to a stand-in navigation window), the rear camera taking the video and giving it
// back, the radio tab, a volume key, and the close key.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ui/RegHelpers.h"
#include "platform/core/devroot.h"
#include "platform/core/utf.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "platform/windowing/winuser.h"
#include "platform/devices/sound/tests/support.h"
#include "players/dmb/tests/dmb_support.h"
#include "tests/support/mapped_library.h"

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// devicectl's output, through a file of its own (programs devicectl starts keep pipes open; stand-in
// windows run on other threads at the same time).
std::string Ctl(const std::string& args, int* rc = nullptr) {
    static std::mutex mu;
    static int n = 0;
    std::string file;
    {
        std::lock_guard lk(mu);
        file = wce::SystemDir() + "/dctl-" + std::to_string(n++) + ".out";
    }
    const std::string cmd = std::string(HU_DEVICECTL) + " " + args + " > " + Quote(file) + " 2>&1 </dev/null";
    const int st = std::system(cmd.c_str());
    if (rc) *rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream in(file);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::error_code ec;
    fs::remove(file, ec);
    return out;
}

// Waits for what the test reads; the limit only ends a wait for what never comes.
bool Until(const std::function<bool()>& pred, int ms = 180000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The player's log as `devicectl log` prints it, read from its file (waits look at it often).
std::string Log() { return wmtest::ProgramLog("Telvisto"); }
bool LogHas(const std::string& text) { return Log().find(text) != std::string::npos; }
std::size_t LogCount(const std::string& text) {
    const std::string log = Log();
    std::size_t n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
    return n;
}

// A top-level or child window by title, with its rectangle and visibility.
bool Window(const std::u16string& title, RECT* rc = nullptr, bool* visible = nullptr) {
    std::vector<wce::wm::WindowRecord> all;
    if (!wce::wm::ListWindows(&all)) return false;
    for (const auto& w : all)
        if (w.title == title) {
            if (rc) *rc = w.rect;
            if (visible) *visible = (w.style & WS_VISIBLE) != 0;
            return true;
        }
    return false;
}
bool Shown(const std::u16string& title) {
    bool v = false;
    return Window(title, nullptr, &v) && v;
}

// A stand-in window of another program ("devicectl window"), its printed messages kept.
class StandIn {
public:
    StandIn(const std::string& title, const std::string& cls) : m_title(title) {
        m_thread = std::thread([this, title, cls] {
            std::string out = Ctl("window " + title + (cls.empty() ? "" : " --class " + cls));
            std::lock_guard lk(m_mu);
            m_out = out;
        });
    }
    ~StandIn() { Close(); }
    void Close() {
        if (!m_thread.joinable()) return;
        Ctl("post " + m_title + " 16 0 0");
        m_thread.join();
    }
    std::string Output() {
        Close();
        std::lock_guard lk(m_mu);
        return m_out;
    }

private:
    std::string m_title;
    std::thread m_thread;
    std::mutex m_mu;
    std::string m_out;
};

// RGB565 pixels of a screenshot: decoded by Python (the PNG library is the layer's, not the test's).
struct Shot {
    int w = 0, h = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB
    std::uint32_t At(int x, int y) const { return rgb[static_cast<std::size_t>(y) * w + x]; }
};
Shot Screenshot(const std::string& name) {
    const std::string png = wce::SystemDir() + "/" + name + ".png", raw = png + ".rgb";
    Ctl("screenshot " + Quote(png));
    if (const char* dir = std::getenv("TELVISTO_SHOTS")) {
        std::error_code ec;
        fs::copy_file(png, std::string(dir) + "/telvisto-" + name + ".png", fs::copy_options::overwrite_existing, ec);
    }
    const std::string py =
        "import sys, zlib, struct\n"
        "d = open(sys.argv[1], 'rb').read()\n"
        "p = 8; w = h = 0; idat = b''; ct = 0\n"
        "while p < len(d):\n"
        "    n = struct.unpack('>I', d[p:p+4])[0]; t = d[p+4:p+8]; c = d[p+8:p+8+n]; p += 12 + n\n"
        "    if t == b'IHDR': w, h, bd, ct = struct.unpack('>IIBB', c[:10])\n"
        "    elif t == b'IDAT': idat += c\n"
        "raw = zlib.decompress(idat); bpp = 4 if ct == 6 else 3; stride = w * bpp\n"
        "out = bytearray(); prev = bytearray(stride); i = 0\n"
        "for y in range(h):\n"
        "    f = raw[i]; line = bytearray(raw[i+1:i+1+stride]); i += 1 + stride\n"
        "    for x in range(stride):\n"
        "        a = line[x-bpp] if x >= bpp else 0; b = prev[x]; c = prev[x-bpp] if x >= bpp else 0\n"
        "        if f == 1: line[x] = (line[x] + a) & 255\n"
        "        elif f == 2: line[x] = (line[x] + b) & 255\n"
        "        elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255\n"
        "        elif f == 4:\n"
        "            pa = abs(b - c); pb = abs(a - c); pc = abs(a + b - 2 * c)\n"
        "            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255\n"
        "    for x in range(w): out += line[x*bpp:x*bpp+3]\n"
        "    prev = line\n"
        "open(sys.argv[2], 'wb').write(struct.pack('<II', w, h) + out)\n";
    const std::string script = wce::SystemDir() + "/png2rgb.py";
    std::ofstream(script) << py;
    std::system(("/usr/bin/python3 " + Quote(script) + " " + Quote(png) + " " + Quote(raw) + " >/dev/null 2>&1").c_str());
    Shot s;
    const auto bytes = dmbtest::ReadBytes(raw);
    if (bytes.size() < 8) return s;
    std::memcpy(&s.w, bytes.data(), 4);
    std::memcpy(&s.h, bytes.data() + 4, 4);
    if (bytes.size() < 8 + static_cast<std::size_t>(s.w) * s.h * 3) return Shot{};
    s.rgb.resize(static_cast<std::size_t>(s.w) * s.h);
    for (std::size_t i = 0; i < s.rgb.size(); ++i)
        s.rgb[i] = bytes[8 + i * 3] << 16 | bytes[8 + i * 3 + 1] << 8 | bytes[8 + i * 3 + 2];
    return s;
}

// The share of a block's energy at `hz` (Goertzel filter over the left channel): 1 for a pure tone
// of that frequency, near 0 for one far from it.
double ToneShare(const soundtest::Heard& h, std::size_t first, std::size_t frames, double hz) {
    const double w = 2 * M_PI * hz / h.rate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0, energy = 0;
    for (std::size_t i = first; i < first + frames; ++i) {
        const double x = h.samples[i * 2];
        const double s0 = x + c * s1 - s2;
        s2 = s1;
        s1 = s0;
        energy += x * x;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return energy > 0 ? 2 * power / (static_cast<double>(frames) * energy) : 0;
}

// The largest capture file with the given ending in a folder (the player's sound, not a short one
// of another program), with its size; empty when none.
std::string CaptureFile(const std::string& dir, const std::string& ending, std::uintmax_t* size = nullptr) {
    std::string best;
    std::uintmax_t bestSize = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string p = e.path().string();
        if (p.size() < ending.size() || p.compare(p.size() - ending.size(), ending.size(), ending) != 0) continue;
        const std::uintmax_t n = fs::file_size(p, ec);
        if (ec || (!best.empty() && n <= bestSize)) continue;
        best = p;
        bestSize = n;
    }
    if (size) *size = bestSize;
    return best;
}

DWORD RegDword(const char16_t* key, const char16_t* name) {
    DWORD v = 0xDEADBEEF;
    ReadRegDWORD(HKEY_LOCAL_MACHINE, key, name, &v, 0xDEADBEEF);
    return v;
}

class TelvistoPlayer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::error_code ec;
        fs::create_directories(wce::SystemDir() + "/gstreamer", ec);
        fs::copy_file(HU_GST_REGISTRY_SEED, wce::SystemDir() + "/gstreamer/registry.bin", ec);
        int rc = -1;
        std::string out = Ctl("init", &rc);
        ASSERT_EQ(rc, 0) << out;
        out = Ctl("boot --display headless", &rc);
        ASSERT_EQ(rc, 0) << out;
    }
    static void TearDownTestSuite() {
        Ctl("stop");
    }
};

TEST_F(TelvistoPlayer, FromTheHomeIconThroughTheCameraToTheCloseKey) {
    // Television on one block, radio on another.
    for (const auto& [khz, file] : {std::pair{175280, "a-simple.eti"}, {178736, "c-tdmb-data.eti"}}) {
        int rc = -1;
        const std::string out = Ctl("dmb feed " + std::to_string(khz) + " " + Quote(dmbtest::DabFile(file)), &rc);
        ASSERT_EQ(rc, 0) << out;
    }

    // Home icon 1 once the launcher takes touches; the warning, confirmed with Enter.
    ASSERT_TRUE(Until([] { return wmtest::ProgramLog("Launcher").find(" TIMER_AUTORUN ") != std::string::npos; }));
    ASSERT_TRUE(Until([] {
        if (Shown(u"TDMB_Warning")) return true;
        Ctl("tap 636 170");
        return Until([] { return Shown(u"TDMB_Warning"); }, 5000);
    })) << Log();
    Ctl("key enter");
    ASSERT_TRUE(Until([] { return Shown(u"Telvisto"); })) << Log();

    // No channel known yet: the scan runs under its notice, which the scan's end closes; the TV list
    // fills and its first channel is the one kept.
    ASSERT_TRUE(Until([] { return LogHas("CTDmbMainFrame::StartChnlScan>"); })) << Log();
    ASSERT_TRUE(Until([] { return LogHas("CTDmbMainFrame::OnWmTDmbChannelScanComplete"); })) << Log();
    ASSERT_TRUE(Until([] { return !Shown(u"TDMB_PopUp"); }));
    ASSERT_TRUE(Until([] { return LogHas("FillChannelList> band 1,"); })) << Log();
    EXPECT_EQ(Log().find("FillChannelList> band 1, 0 channels"), std::string::npos);
    EXPECT_TRUE(Until([] { return RegDword(u"Software\\Vantelric\\Telvisto\\DMBChnlInfo", u"Freq") == 178736u; }));
    ASSERT_TRUE(Until([] { return LogHas("StartAirplayThreadProc] [TDMB Video One"); })) << Log();
    // Moving pictures where the screen window shows them (the overlay plane under its key colour):
    // two screenshots differ inside the picture, and the key colour is not what shows there.
    ASSERT_TRUE(Until([] {
        const Shot a = Screenshot("tv");
        const Shot b = Screenshot("tv-later");
        if (a.w != 800 || b.w != 800 || a.h != 480 || b.h != 480) return false;
        int key = 0, diff = 0, all = 0;
        for (int y = 70; y < 380; y += 2)
            for (int x = 30; x < 445; x += 2) {
                const std::uint32_t p = a.At(x, y);
                key += (p >> 16) >= 0xF0 && ((p >> 8) & 0xFF) < 0x10 && (p & 0xFF) >= 0xF0;
                diff += p != b.At(x, y);
                ++all;
            }
        return key < all / 2 && diff > 0;
    })) << "no moving picture in the screen window";

    // The navigation program comes up over the player; the DMB key brings the player back (the
    // second start forwards to the running copy).
    StandIn tarvo("Tarvo", "WCE_Solution_Tarvo");
    ASSERT_TRUE(Until([] { return Window(u"Tarvo"); }));
    Ctl("key dmb");
    ASSERT_TRUE(Until([] { return LogHas("pMsg->message=1955"); })) << Log();

    // A tap on the picture: with the navigation program there, picture-in-picture (told with 1958
    // code 1 and broadcast with 1434 mode 2).
    RECT frame{};
    ASSERT_TRUE(Until([&] {
        if (Window(u"Telvisto", &frame) && frame.right - frame.left == 320) return true;
        Ctl("tap 238 224");
        return Until([&] { return Window(u"Telvisto", &frame) && frame.right - frame.left == 320; }, 5000);
    })) << Log();
    EXPECT_EQ(frame.bottom - frame.top, 240);

    // The rear camera takes the screen: 3126 returns with the event set and the video hidden; its
    // end (1243 16 2) and the window's close give the screen back.
    {
        StandIn backview("Backview", "");
        ASSERT_TRUE(Until([] { return Window(u"Backview"); }));
        int rc = -1;
        Ctl("send Telvisto 3126 0 0", &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_NE(Ctl("event EVENT_TDMB_MBE_CLOSED").find(": set"), std::string::npos);
        EXPECT_TRUE(LogHas("[TDMB Engine] HideVideo.")) << Log();
        Ctl("post Telvisto 1243 16 2");
        backview.Close();
    }
    ASSERT_TRUE(Until([] { return Window(u"Telvisto") && !Window(u"Backview"); }));

    // Back in front in the normal view; the radio tab plays the first radio service. The DMB key's
    // second start forwards the player's current size (picture-in-picture while the navigation
    // stand-in runs) in a 1955 of its own: the normal view is asked for once that one has come.
    const std::size_t modes = LogCount("pMsg->message=1955,");
    Ctl("key dmb");
    ASSERT_TRUE(Until([&] { return LogCount("pMsg->message=1955,") > modes; })) << Log();
    Ctl("post Telvisto 1955 0 0");
    ASSERT_TRUE(Until([&] { return Window(u"Telvisto", &frame) && frame.right - frame.left == 800; })) << Log();
    ASSERT_TRUE(Until([&] {
        if (RegDword(u"Software\\Vantelric\\Telvisto", u"Mode") == 2) return true;
        // Should the view have left the normal one, it is asked for again before the tap.
        if (!Window(u"Telvisto", &frame) || frame.right - frame.left != 800) {
            Ctl("post Telvisto 1955 0 0");
            return false;
        }
        Ctl("tap 647 80");
        return Until([] { return RegDword(u"Software\\Vantelric\\Telvisto", u"Mode") == 2; }, 5000);
    })) << Log();
    EXPECT_TRUE(Until([] { return RegDword(u"Software\\Vantelric\\Telvisto\\DABChnlInfo", u"Freq") == 175280u; }));

    // Its sound reaches the mixer: once the radio service's sound has started, two seconds of the
    // mixer's capture hold a-simple.json's "440 Hz sine" well above silence.
    ASSERT_TRUE(Until([] {
        const std::string log = Log();
        const std::size_t radio = log.rfind("StartAirplayThreadProc] [Radio Alpha");
        return radio != std::string::npos && log.find("OnWmTDmbAudioStart>", radio) != std::string::npos;
    })) << Log();
    {
        const std::string dir = wce::SystemDir() + "/radio-capture";
        fs::create_directories(dir);
        int rc = -1;
        const std::string out = Ctl("audio capture " + Quote(dir), &rc);
        ASSERT_EQ(rc, 0) << out;
        constexpr std::uintmax_t kTwoSeconds = 44 + 44100u * 4 * 2;
        const bool heard = Until([&] {
            std::uintmax_t size = 0;
            return !CaptureFile(dir, ".part", &size).empty() && size >= kTwoSeconds;
        });
        Ctl("audio capture off");  // ends the file
        ASSERT_TRUE(heard) << Ctl("audio");
        std::string wav;
        ASSERT_TRUE(Until([&] { return !(wav = CaptureFile(dir, ".wav")).empty(); }));
        soundtest::Heard h;
        ASSERT_TRUE(soundtest::ReadCapture(wav, &h));
        ASSERT_GE(h.Frames(), 44100u * 2);
        // The last two seconds in 0.1-s blocks (440 Hz lies on a block's bin): the median share.
        std::vector<double> at440, at400;
        for (std::size_t first = h.Frames() - 44100 * 2; first + 4410 <= h.Frames(); first += 4410) {
            at440.push_back(ToneShare(h, first, 4410, 440));
            at400.push_back(ToneShare(h, first, 4410, 400));
        }
        std::sort(at440.begin(), at440.end());
        std::sort(at400.begin(), at400.end());
        EXPECT_GT(at440[at440.size() / 2], 0.8);
        EXPECT_LT(at400[at400.size() / 2], 0.1);
        const double rms = h.Rms(0);
        EXPECT_GT(20 * std::log10(rms + 1e-12), -60.0) << rms;  // dBFS
    }

    // Volume up: stored, and the volume pop-up shows.
    Ctl("key volup");
    EXPECT_TRUE(Until([] { return RegDword(u"Software\\Vantelric\\Telvisto", u"Volume") == 17; }));
    // The icon shows for a second only: its showing is read from the log, not caught on screen.
    EXPECT_TRUE(Until([] { return LogHas("VolumeUp> 17, the volume icon shown"); })) << Log();
    EXPECT_TRUE(Window(u"TDMB_VOLUMEICONWND"));
    Screenshot("radio");

    // Key 214 closes the player; the hidden window stays and the tuner is off.
    Ctl("key 214");
    ASSERT_TRUE(Until([] { return !Window(u"Telvisto"); })) << Log();
    EXPECT_TRUE(Window(u"TDMB_MW"));
    EXPECT_TRUE(Until([] { return Ctl("dmb status").rfind("power=off", 0) == 0; })) << Ctl("dmb status");
    const std::string nav = tarvo.Output();
    EXPECT_NE(nav.find("msg 1958 1 0"), std::string::npos) << nav;
    EXPECT_NE(nav.find("msg 2023 0 0"), std::string::npos) << nav;
    EXPECT_NE(nav.find("msg 1434 2 0"), std::string::npos) << nav;
}

// ---- the screens' pixels, with the sample broadcast the build ships ----

// The part of a screenshot at (x, y) w x h.
std::vector<std::uint32_t> Crop(const Shot& s, int x, int y, int w, int h) {
    std::vector<std::uint32_t> v;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) v.push_back(s.At(i, j));
    return v;
}
int Count(const Shot& s, RECT r, const std::function<bool(std::uint32_t)>& pred) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += pred(s.At(x, y));
    return n;
}
bool Bright(std::uint32_t p) { return (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) > 200 && (p & 0xFF) > 200; }
bool Black(std::uint32_t p) { return (p >> 16 & 0xFF) < 16 && (p >> 8 & 0xFF) < 16 && (p & 0xFF) < 16; }
bool Orange(std::uint32_t p) { return (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) > 60 && (p >> 8 & 0xFF) < 170 && (p & 0xFF) < 90; }

// Waits until the player's frame has the size `width` (a screen mode's frame) after posting 1955.
// The view is asked for at least once: several views share the frame's width.
void ScreenMode(int mode, int width) {
    RECT frame{};
    Ctl("post Telvisto 1955 " + std::to_string(mode) + " 0");
    ASSERT_TRUE(Until([&] {
        if (Window(u"Telvisto", &frame) && frame.right - frame.left == width) return true;
        Ctl("post Telvisto 1955 " + std::to_string(mode) + " 0");
        return Until([&] { return Window(u"Telvisto", &frame) && frame.right - frame.left == width; }, 5000);
    })) << Log();
}

// Opens the player from the home screen's second start (the warning confirmed with Enter).
void OpenPlayer() {
    Ctl("run '\\ResidentFlash\\Telvisto\\Telvisto.exe' DMB_RUNNING");
    ASSERT_TRUE(Until([] { return Shown(u"TDMB_Warning"); })) << Log();
    Ctl("key enter");
    ASSERT_TRUE(Until([] { return Shown(u"Telvisto") && !Window(u"TDMB_Warning"); })) << Log();
}
// The player starts on the television band at its first channel (as a fresh device does).
void TelevisionFirst() {
    Ctl("reg set 'HKLM\\Software\\Vantelric\\Telvisto' Mode dword 1");
    Ctl("reg set 'HKLM\\Software\\Vantelric\\Telvisto\\DMBChnlInfo' Freq dword 0");
}
void ClosePlayer() {
    Ctl("key 214");
    ASSERT_TRUE(Until([] { return !Window(u"Telvisto"); })) << Log();
}
int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(TelvistoPlayer, TheSampleBroadcastInEveryViewIsDrawnWhereItBelongs) {
    if (Window(u"Telvisto")) ClosePlayer();
    // The sample the build ships, alone on the band; a fresh scan finds it.
    Ctl("dmb clear");
    int rc = -1;
    std::string out = Ctl("dmb feed sample", &rc);
    ASSERT_EQ(rc, 0) << out;
    std::error_code ec;
    fs::remove(wce::DeviceRoot() + "/ResidentFlash/Telvisto/FicData.dat", ec);
    TelevisionFirst();
    const int videoStarts = Occurrences(Log(), "OnWmTDmbVideoStart>");

    // The warning: the focus on "확인" (its orange frame), the plates' rounded corners not black.
    Ctl("run '\\ResidentFlash\\Telvisto\\Telvisto.exe' DMB_RUNNING");
    ASSERT_TRUE(Until([] { return Shown(u"TDMB_Warning"); })) << Log();
    ASSERT_TRUE(Until([] {
        const Shot w = Screenshot("warning");
        return w.w == 800 && Count(w, RECT{400, 389, 742, 393}, Orange) > 100;
    })) << "no focus frame on the confirm button";
    {
        const Shot w = Screenshot("warning");
        EXPECT_FALSE(Black(w.At(58, 389)));
        EXPECT_FALSE(Black(w.At(741, 451)));
        EXPECT_EQ(Count(w, RECT{58, 389, 62, 393}, Black), 0);
    }
    Ctl("key enter");
    ASSERT_TRUE(Until([] { return Shown(u"Telvisto") && !Window(u"TDMB_Warning"); })) << Log();
    // The scan finds "Sample TV" and "Sample Radio"; television plays.
    ASSERT_TRUE(Until([&] { return Occurrences(Log(), "OnWmTDmbVideoStart>") > videoStarts; })) << Log();
    EXPECT_TRUE(LogHas("StartAirplayThreadProc] [Sample TV"));
    ScreenMode(0, 800);

    // The normal view. Its bottom bar's icons are whole (their lower halves drawn), and its top bar
    // holds the antenna (the strip kept for the other views' checks).
    Shot normal;
    ASSERT_TRUE(Until([&] { return (normal = Screenshot("sample-normal")).w == 800; }));
    for (RECT icon : {RECT{18, 448, 57, 467}, RECT{367, 448, 406, 467}, RECT{518, 448, 557, 467}, RECT{743, 448, 782, 467}})
        EXPECT_GT(Count(normal, icon, Bright), 10) << icon.left;
    const auto antenna = Crop(normal, 104, 2, 44, 28);
    // A focused band tab shows its label on its focus frame, not a black box. The right key moves
    // the focus from the picture to the TV tab, then to the radio tab; once the idle time hid the
    // focus, a key only shows it again. The keys of one step go in one burst (the idle time cannot
    // fall between them on a slow machine), and the next step is chosen from what the frame logged.
    const std::string rightKey = "message=256, pMsg->wParam=39,";
    const auto keysDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    for (;;) {
        const std::string log = Log();
        const std::size_t at = log.rfind("MoveFocus> ");
        const int focus = at == std::string::npos ? -1 : std::atoi(log.c_str() + at + 11);
        const std::size_t ended = log.rfind("EndTimer> Hide Focus"), begun = log.rfind("BeginTimer> Hide Focus");
        const bool hidden = at == std::string::npos || (ended != std::string::npos && (begun == std::string::npos || ended > begun));
        if (focus == 109 && !hidden) break;
        ASSERT_LT(std::chrono::steady_clock::now(), keysDeadline) << log;
        const int keys = Occurrences(log, rightKey), burst = hidden ? 2 : 1;
        Ctl(burst == 2 ? std::string("key right >/dev/null 2>&1 </dev/null; ") + HU_DEVICECTL + " key right" : std::string("key right"));
        ASSERT_TRUE(Until([&] { return Occurrences(Log(), rightKey) >= keys + burst; })) << Log();
    }
    // The shot that shows the focus is the one checked (a later one may come after the idle time).
    Shot tab;
    ASSERT_TRUE(Until([&] {
        tab = Screenshot("sample-radio-tab-focused");
        return tab.w == 800 && Count(tab, RECT{589, 62, 705, 97}, Orange) > 40;
    })) << Log();
    {
        const Shot& f = tab;
        EXPECT_LT(Count(f, RECT{589, 62, 705, 97}, Black), 116 * 35 / 4);
        EXPECT_GT(Count(f, RECT{600, 68, 694, 92}, Bright), 20);  // the label "라디오"
    }

    // Full 4:3: the side bar is drawn (its white left edge, its panels), no frame's button or
    // list shows through it, and the frame's antenna is not over the picture.
    ScreenMode(3, 800);
    Shot side;
    ASSERT_TRUE(Until([&] {
        side = Screenshot("sample-43");
        return side.w == 800 && Bright(side.At(640, 240));
    })) << "the 4:3 view's side bar is not drawn";
    EXPECT_NE(Crop(side, 641, 100, 159, 320), Crop(normal, 641, 100, 159, 320));
    EXPECT_NE(Crop(side, 641, 418, 83, 60), Crop(normal, 641, 418, 83, 60));  // the hidden volume button
    EXPECT_NE(Crop(side, 104, 2, 44, 28), antenna);
    // Full screen and picture-in-picture: the picture covers the frame's top bar.
    ScreenMode(4, 800);
    ASSERT_TRUE(Until([&] { return Screenshot("sample-full").w == 800; }));
    EXPECT_NE(Crop(Screenshot("sample-full"), 104, 2, 44, 28), antenna);
    // The compact view: its own top bar (the frame's normal-view pixels are not what shows there).
    ScreenMode(1, 480);
    RECT frame{};
    ASSERT_TRUE(Window(u"Telvisto", &frame));
    Shot compact;
    ASSERT_TRUE(Until([&] { return (compact = Screenshot("sample-compact")).w == 800; }));
    EXPECT_NE(Crop(compact, frame.left + 104, 2, 44, 28), antenna);
    EXPECT_NE(Crop(compact, frame.left + 160, 2, 300, 60), Crop(normal, 160, 2, 300, 60));
    ScreenMode(0, 800);
}

// The player opened and closed, and its channel changed, again and again: the process keeps its
// descriptors (each graph, stream, thread and window gives back what it took).
TEST_F(TelvistoPlayer, OpeningClosingAndChangingChannelsKeepsTheDescriptorsFlat) {
    if (Window(u"Telvisto")) ClosePlayer();
    Ctl("dmb clear");
    int rc = -1;
    std::string out = Ctl("dmb feed sample", &rc);
    ASSERT_EQ(rc, 0) << out;
    out = Ctl("dmb feed 175280 " + Quote(dmbtest::DabFile("a-simple.eti")), &rc);
    ASSERT_EQ(rc, 0) << out;
    std::error_code ec;
    fs::remove(wce::DeviceRoot() + "/ResidentFlash/Telvisto/FicData.dat", ec);
    TelevisionFirst();
    std::smatch m;
    const std::string ps = Ctl("ps");
    ASSERT_TRUE(std::regex_search(ps, m, std::regex(R"((\d+)\s+\d+\s+\\ResidentFlash\\Telvisto\\Telvisto\.exe)"))) << ps;
    const std::string fdDir = "/proc/" + m[1].str() + "/fd";
    // Descriptors on the registry's store are not counted: the store's library opens them as the
    // whole device's writes make it (a connection of its own to copy the log once the log has grown
    // long, a descriptor of a closed connection kept while another connection of the process holds
    // a lock), not as these cycles do. Every other descriptor must come back.
    auto onStore = [](const fs::path& fd) {
        std::error_code e;
        const std::string target = fs::read_symlink(fd, e).string();
        return !e && target.size() >= 12 && target.compare(target.size() - 12, 12, "/registry.db") == 0;
    };
    auto descriptors = [&] {
        int n = 0;
        std::error_code e;
        for (auto it = fs::directory_iterator(fdDir, e); !e && it != fs::directory_iterator(); it.increment(e))
            if (!onStore(it->path())) ++n;
        return n;
    };
    // One cycle: open (television plays), the radio tab, the next radio channel, the TV tab, close.
    auto cycle = [&] {
        const int before = Occurrences(Log(), "StartAirplayThreadProc] [");
        OpenPlayer();
        ASSERT_TRUE(Until([&] { return Occurrences(Log(), "StartAirplayThreadProc] [") > before; })) << Log();
        int n = Occurrences(Log(), "StartAirplayThreadProc] [");
        for (const char* step : {"tap 647 80", "key 199", "tap 530 80"}) {
            Ctl(step);
            ASSERT_TRUE(Until([&] { return Occurrences(Log(), "StartAirplayThreadProc] [") > n; })) << step << Log();
            n = Occurrences(Log(), "StartAirplayThreadProc] [");
        }
        ClosePlayer();
        ASSERT_TRUE(Until([] { return Ctl("dmb status").rfind("power=off", 0) == 0; })) << Ctl("dmb status");
    };
    // What each descriptor is open on, for a failure to name what stayed.
    auto targets = [&] {
        std::multiset<std::string> out;
        std::error_code e;
        for (auto it = fs::directory_iterator(fdDir, e); !e && it != fs::directory_iterator(); it.increment(e))
            out.insert(fs::read_symlink(it->path(), e).string());
        return out;
    };
    cycle();  // the first open makes what stays: fonts, pictures, the scan's results
    cycle();
    const int before = descriptors();
    const auto openBefore = targets();
    for (int i = 0; i < 4; ++i) cycle();
    // What a thread or graph gives back it gives back as it leaves, a moment after the close.
    if (!Until([&] { return descriptors() <= before; })) {
        std::string more;
        const auto openAfter = targets();
        std::multiset<std::string> added;
        std::set_difference(openAfter.begin(), openAfter.end(), openBefore.begin(), openBefore.end(),
                            std::inserter(added, added.end()));
        for (const auto& t : added) more += "\n  " + t;
        ADD_FAILURE() << descriptors() << " descriptors against " << before << "; open now and not before:" << more;
    }
    // Each graph played in a process of its own, which ended with it: the resident player keeps no
    // graph process and maps none of GStreamer's plugins.
    const pid_t player = static_cast<pid_t>(std::stol(m[1].str()));
    EXPECT_TRUE(Until([&] { return testsupport::ChildProcesses(player, "broadcast-host").empty(); }));
    EXPECT_FALSE(testsupport::LibraryMappedIn(m[1].str(), "/gstreamer-1.0/"));
}

}  // namespace

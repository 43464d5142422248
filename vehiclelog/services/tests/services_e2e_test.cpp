// The vehicle-log services on a booted device, end to end through devicectl: the reminder the
// launcher asks for at start opens the vehicle log; the hidden daemon and its second copy; a toll
// from the navigation stand-in; a replayed drive that ends at a station stop, the refuelling
// question and its OK, and the distance stored on close; four reminders asked for by hand.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/ipc/gps_record.h"
#include "platform/core/devroot.h"
#include "platform/windowing/control.h"
#include "platform/windowing/tests/support.h"
#include "platform/windowing/winuser.h"
#include "tests/support/device_programs.h"
#include "vehiclelog/data/records.h"
#include "vehiclelog/services/spareinfo.h"
#include "vehiclelog/services/station.h"

namespace fs = std::filesystem;

namespace {

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// devicectl's standard output, through a file of its own (programs it starts keep a pipe open,
// and a send runs beside the taps that answer it).
std::string Ctl(const std::string& args, int* rc = nullptr) {
    static std::atomic<int> serial{0};
    const std::string file = wce::SystemDir() + "/devicectl." + std::to_string(serial++) + ".out";
    const std::string cmd = std::string(HU_DEVICECTL) + " " + args + " > " + Quote(file) + " 2>&1 </dev/null";
    const int st = std::system(cmd.c_str());
    if (rc) *rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream in(file);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::error_code ec;
    fs::remove(file, ec);
    return out;
}

// Waits until pred() holds; the limit (a minute unless a test says otherwise) is a hang guard only.
bool Until(const std::function<bool()>& pred, int timeoutMs = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pred();
}

std::vector<wce::wm::WindowRecord> Windows() {
    std::vector<wce::wm::WindowRecord> all;
    wce::wm::ListWindows(&all);
    return all;
}

// The visible top-level window of that class (and title, when given).
bool Shown(const char16_t* cls, const char16_t* title = nullptr, wce::wm::WindowRecord* found = nullptr) {
    for (const auto& w : Windows())
        if (w.depth == 0 && w.cls == cls && (!title || w.title == title) && (w.style & WS_VISIBLE)) {
            if (found) *found = w;
            return true;
        }
    return false;
}

// The reminder dialog: the system's dialog class, 576 x 352 in the middle of the screen.
bool ReminderShown() {
    for (const auto& w : Windows())
        if (w.depth == 0 && w.cls == u"#32770" && (w.style & WS_VISIBLE) && w.rect.left == 112 && w.rect.top == 64 &&
            w.rect.right == 688 && w.rect.bottom == 416)
            return true;
    return false;
}

std::u16string ChildText(std::uint32_t id) {
    for (const auto& w : Windows())
        if (w.depth > 0 && w.id == id && (w.style & WS_VISIBLE)) return w.title;
    return u"?";
}

// The composed screen as 0xRRGGBB pixels.
std::vector<unsigned> Screen() {
    std::vector<std::uint16_t> px;
    std::vector<unsigned> out;
    if (!wce::wm::ReadScreen(false, &px) || px.size() < 800u * 480u) return out;
    out.reserve(px.size());
    for (std::uint16_t p : px) {
        const unsigned r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
        out.push_back(((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2));
    }
    return out;
}

bool Near(unsigned a, unsigned b, int t = 24) {
    for (int s : {16, 8, 0})
        if (std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)) > t) return false;
    return true;
}

// Pixels of the screen rectangle near the colour.
int CountNear(const std::vector<unsigned>& px, const RECT& rc, unsigned colour) {
    if (px.size() < 800u * 480u) return -1;
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
            if (Near(px[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)], colour)) ++n;
    return n;
}

constexpr unsigned kWhite = 0xFFFFFF;
constexpr unsigned kBorder = 0xFF4100;   // the pop-ups' frame (0x41FF as BGR)
constexpr unsigned kOverrun = 0xFF4E00;  // overrun texts (0x4EFF as BGR)
constexpr unsigned kPanel = 0x293039;    // the pop-ups' panel (0x393029 as BGR)

void Shot(const std::string& name) {
    const std::string path = wce::DeviceRoot() + "/" + name + ".png";
    Ctl("screenshot " + Quote(path));
    if (const char* dir = std::getenv("VLOG_SHOTS")) {
        std::error_code ec;
        fs::copy_file(path, std::string(dir) + "/vlogsvc-e2e-" + name + ".png", fs::copy_options::overwrite_existing,
                      ec);
    }
}

void Tap(int x, int y) { Ctl("tap " + std::to_string(x) + " " + std::to_string(y)); }

// A program's log as `devicectl log` prints it, read from its file (a wait looks at it often).
std::string Log(const char* program) { return wmtest::ProgramLog(program); }
bool LogHas(const char* program, const std::string& text, int timeoutMs = 30000) {
    return Until([&] { return Log(program).find(text) != std::string::npos; }, timeoutMs);
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

void WriteBytes(const std::string& host, const void* data, std::size_t n) {
    fs::create_directories(fs::path(host).parent_path());
    std::ofstream f(host, std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}

std::string ReadText(const std::string& host) {
    std::ifstream f(host, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

template <typename T>
std::vector<T> Records(const std::string& file) {
    const std::string bytes = ReadText(file);
    std::vector<T> out(bytes.size() / sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}

std::string DataDir() { return wce::DeviceRoot() + "/ResidentFlash/VxRestore/OdolinePlusData"; }

std::uint32_t Mileage() {
    auto m = Records<std::uint32_t>(DataDir() + "/MILE.DAT");
    return m.empty() ? 0xFFFFFFFFu : m[0];
}
void SetMileage(std::uint32_t km) { WriteBytes(DataDir() + "/MILE.DAT", &km, sizeof km); }

SpareInfoRecord Item(std::int32_t code, std::int32_t interval, std::int32_t base, std::uint32_t mileage) {
    SpareInfoRecord r{};
    r.Build(code, std::abs(base - static_cast<std::int32_t>(mileage)), interval, base);
    r.base2 = base;
    return r;
}
void SeedReminders(const std::vector<SpareInfoRecord>& items) {
    WriteBytes(DataDir() + "/SpareInfo.dat", items.data(), items.size() * sizeof(SpareInfoRecord));
}

void Setting(const char* name, int value) {
    int rc = -1;
    const std::string out =
        Ctl(std::string("reg set 'HKLM\\Software\\Vantelric\\OdolinePlus' ") + name + " dword " + std::to_string(value),
            &rc);
    ASSERT_EQ(rc, 0) << out;
}

// The GPS receiver: a pseudo-terminal whose other end is the device's GPS port from power-on (the
// launcher opens the port at start-up). The test plays sentences into it, one receiver second per
// GGA sentence, `rate` seconds of the log per second.
class Receiver {
public:
    bool Open() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 || !::ptsname(m_master)) return false;
        m_name = ::ptsname(m_master);
        // Our own hold on the port's end, raw, so the launcher's opening and closing never hangs it up.
        m_slave = ::open(m_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t{};
        if (m_slave < 0 || ::tcgetattr(m_slave, &t) != 0) return false;
        ::cfmakeraw(&t);
        ::tcsetattr(m_slave, TCSANOW, &t);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        return true;
    }
    ~Receiver() {
        if (m_slave >= 0) ::close(m_slave);
        if (m_master >= 0) ::close(m_master);
    }
    const std::string& Name() const { return m_name; }

    void Play(const std::vector<std::string>& lines, double rate) {
        bool first = true;
        for (const auto& l : lines) {
            if (l.size() > 6 && l.compare(3, 3, "GGA") == 0) {
                if (!first) std::this_thread::sleep_for(std::chrono::duration<double>(1.0 / rate));
                first = false;
            }
            Write(l + "\r\n");
        }
    }

private:
    void Write(const std::string& s) {
        char junk[256];
        while (::read(m_master, junk, sizeof junk) > 0) {
        }
        for (std::size_t done = 0; done < s.size();) {
            const ssize_t w = ::write(m_master, s.data() + done, s.size() - done);
            if (w > 0) {
                done += static_cast<std::size_t>(w);
            } else {
                pollfd p{m_master, POLLOUT, 0};
                ::poll(&p, 1, 100);
                while (::read(m_master, junk, sizeof junk) > 0) {
                }
            }
        }
    }
    int m_master = -1;
    int m_slave = -1;
    std::string m_name;
};

// ---- a synthetic drive in NMEA ----
std::string Sentence(const std::string& body) {
    unsigned sum = 0;
    for (unsigned char c : body) sum ^= c;
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum & 0xFF);
    return "$" + body + tail;
}

std::string Coord(double deg, bool latitude) {
    const char hemi = latitude ? 'N' : 'E';
    const int whole = static_cast<int>(deg);
    char buf[32];
    std::snprintf(buf, sizeof buf, latitude ? "%02d%07.4f,%c" : "%03d%07.4f,%c", whole, (deg - whole) * 60.0, hemi);
    return buf;
}

// One second of a receiver with a 3D fix at (lat, lon), moving north at `kmh`.
void Second(std::vector<std::string>* out, std::time_t t, double lat, double lon, double kmh) {
    std::tm u{};
    gmtime_r(&t, &u);
    char hms[32], dmy[32], rest[64];
    std::snprintf(hms, sizeof hms, "%02d%02d%02d.00", u.tm_hour, u.tm_min, u.tm_sec);
    std::snprintf(dmy, sizeof dmy, "%02d%02d%02d", u.tm_mday, u.tm_mon + 1, u.tm_year % 100);
    std::snprintf(rest, sizeof rest, ",%.2f,0.0,", kmh / 1.852);
    const std::string pos = Coord(lat, true) + "," + Coord(lon, false);
    out->push_back(Sentence(std::string("GPGGA,") + hms + "," + pos + ",1,08,0.9,38.0,M,18.5,M,,"));
    out->push_back(Sentence("GPGSA,A,3,01,03,07,08,11,14,17,22,,,,,1.6,0.9,1.3"));
    out->push_back(Sentence(std::string("GPRMC,") + hms + ",A," + pos + rest + dmy + ",,,A"));
}

// The geodesic on the WGS-84 ellipsoid between two positions, in metres (GeographicLib).
double Geodesic(double lat1, double lon1, double lat2, double lon2) {
    char cmd[256];
    std::snprintf(cmd, sizeof cmd,
                  "/usr/bin/python3 -c 'from geographiclib.geodesic import Geodesic; "
                  "print(Geodesic.WGS84.Inverse(%.7f, %.7f, %.7f, %.7f)[\"s12\"])'",
                  lat1, lon1, lat2, lon2);
    FILE* p = ::popen(cmd, "r");
    if (!p) return -1;
    char buf[64] = {};
    const bool got = std::fgets(buf, sizeof buf, p) != nullptr;
    ::pclose(p);
    return got ? std::atof(buf) : -1;
}

// The distance a sentence's receiver moved over the log's fixes, step by step, leaving out steps of
// 100 m or more (GeographicLib's geodesic over the GGA positions with a fix).
double GeodesicPath(const std::string& nmeaFile) {
    const std::string script =
        "import sys\n"
        "from geographiclib.geodesic import Geodesic\n"
        "pts = []\n"
        "for l in open(sys.argv[1], errors='ignore'):\n"
        "    f = l.strip().split(',')\n"
        "    if len(f) > 6 and f[0].endswith('GGA') and f[2] and f[4] and f[6] not in ('', '0'):\n"
        "        lat = int(f[2][:2]) + float(f[2][2:]) / 60\n"
        "        lon = int(f[4][:3]) + float(f[4][3:]) / 60\n"
        "        pts.append((-lat if f[3] == 'S' else lat, -lon if f[5] == 'W' else lon))\n"
        "s = 0.0\n"
        "for a, b in zip(pts, pts[1:]):\n"
        "    d = Geodesic.WGS84.Inverse(a[0], a[1], b[0], b[1])['s12']\n"
        "    s += d if d < 100 else 0\n"
        "print(s)\n";
    const std::string file = wce::DeviceRoot() + "/path.py";
    {
        std::ofstream f(file);
        f << script;
    }
    FILE* p = ::popen(("/usr/bin/python3 " + Quote(file) + " " + Quote(nmeaFile)).c_str(), "r");
    if (!p) return -1;
    char buf[64] = {};
    const bool got = std::fgets(buf, sizeof buf, p) != nullptr;
    ::pclose(p);
    return got ? std::atof(buf) : -1;
}

// A sentence with its time field (hhmmss) moved back by `seconds` and its checksum made anew.
std::string Earlier(const std::string& line, int seconds) {
    const std::size_t star = line.rfind('*');
    std::string body = line.substr(1, star == std::string::npos ? std::string::npos : star - 1);
    std::vector<std::string> f;
    std::size_t from = 0;
    for (std::size_t at; (at = body.find(',', from)) != std::string::npos; from = at + 1) f.push_back(body.substr(from, at - from));
    f.push_back(body.substr(from));
    const std::string type = f[0].size() >= 5 ? f[0].substr(f[0].size() - 3) : "";
    const std::size_t field = type == "GLL" ? 5 : 1;
    if ((type == "GGA" || type == "RMC" || type == "GLL") && f.size() > field && f[field].size() >= 6) {
        int t = std::stoi(f[field].substr(0, 2)) * 3600 + std::stoi(f[field].substr(2, 2)) * 60 +
                std::stoi(f[field].substr(4, 2)) - seconds;
        t = (t + 86400) % 86400;
        char hms[16];
        std::snprintf(hms, sizeof hms, "%02d%02d%02d", t / 3600, t / 60 % 60, t % 60);
        f[field] = hms + f[field].substr(6);
    }
    body.clear();
    for (std::size_t i = 0; i < f.size(); ++i) body += (i ? "," : "") + f[i];
    return Sentence(body);
}

const char* const kDeamonExe = "'\\ResidentFlash\\OdolinePlus\\OdolinePlus_Deamon.exe'";
const std::u16string kQuestionTitle = u"OdolinePlus_Deamon_GasPopup";

class Services : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        int rc = -1;
        std::string out = Ctl("init", &rc);
        ASSERT_EQ(rc, 0) << out;
        card = wce::SystemDir() + "/cards/vlogsvc";
        fs::remove_all(card);
        fs::create_directories(card + "/OdolinePlusData");
        // The gas-station service on the card, signed, with its answer: a station 30 away that sells
        // diesel at 1500 and gasoline at 1800.
        const std::string locator = card + "/TARVO/RES/FuelLocator.exe";
        fs::create_directories(fs::path(locator).parent_path());
        fs::copy_file(HU_FUELLOCATOR_STANDIN, locator, fs::copy_options::overwrite_existing);
        GasStationInfo s{};
        s.distance = 30;
        const char16_t name[] = u"한빛주유소";
        std::memcpy(s.name, name, sizeof name);
        s.count = 2;
        s.fuel[0] = FuelEntry{FUEL_DIESEL, {0, 0}, 1500};
        s.fuel[1] = FuelEntry{FUEL_GASOLINE, {0, 0}, 1800};
        std::vector<unsigned char> answer(4 + sizeof s);
        const std::uint32_t tag = 149102;
        std::memcpy(answer.data(), &tag, 4);
        std::memcpy(answer.data() + 4, &s, sizeof s);
        WriteBytes(card + "/TARVO/RES/FuelLocator.answer", answer.data(), answer.size());
        // The navigation program's stand-in.
        const std::string navi = wce::DeviceRoot() + "/ResidentFlash/Test/Navigation.exe";
        fs::create_directories(fs::path(navi).parent_path());
        fs::copy_file(HU_NAVI_STANDIN, navi, fs::copy_options::overwrite_existing);

        Ctl("card out");
        out = Ctl("card in " + Quote(card), &rc);
        ASSERT_EQ(rc, 0) << out;
        out = Ctl("sign '\\SDMMC\\TARVO\\RES\\FuelLocator.exe'", &rc);
        ASSERT_EQ(rc, 0) << out;

        // Timing belt, every 10000 km, never replaced: due at 10200 km.
        SeedItems({{3, 10000}});
        SetMileage(10200);
        SeedReminders({Item(3, 10000, 10000, 10200)});
        Setting("SHOW_ALARM", 1);
        Setting("AUTO_INPUT", 1);
        Setting("DETECT_STATION", 0);
        // The receiver is on the GPS port from power-on.
        gps = new Receiver;
        ASSERT_TRUE(gps->Open());
        out = Ctl("gps port " + Quote(gps->Name()), &rc);
        ASSERT_EQ(rc, 0) << out;
        out = Ctl("boot --display headless", &rc);
        ASSERT_EQ(rc, 0) << out;
    }
    static void TearDownTestSuite() {
        Ctl("stop");
        delete gps;
        gps = nullptr;
    }

    static std::string CardFile(const char* name) { return card + "/" + name; }
    // The maintenance items of C.DAT on the card (the daemon reads as many reminders as there are).
    static void SeedItems(const std::vector<CDataItem>& items) {
        WriteBytes(CardFile("OdolinePlusData/C.DAT"), items.data(), items.size() * sizeof(CDataItem));
    }
    static std::string card;
    static Receiver* gps;
};
std::string Services::card;
Receiver* Services::gps = nullptr;

TEST_F(Services, ReminderAtStartOpensTheVehicleLog) {
    // The launcher's start-up step asks the daemon; its reminder comes up over the home screen.
    ASSERT_TRUE(Until(ReminderShown, 90000)) << Log("OdolinePlus_Deamon");
    ASSERT_TRUE(Until([] { return Count(Log("OdolinePlus_Deamon"), "reminder 0: code 3 distance 0 kind 1") == 1; }));
    Until([] { return CountNear(Screen(), RECT{211, 176, 399, 198}, kWhite) > 20; }, 10000);
    const auto px = Screen();
    Shot("reminder-one");
    EXPECT_TRUE(Near(px[65 * 800 + 113], kBorder));
    EXPECT_TRUE(Near(px[(64 + 180) * 800 + 112 + 300], kPanel));
    // One row: the item in white, its state in white, no count line.
    EXPECT_GT(CountNear(px, RECT{211, 176, 399, 198}, kWhite), 20) << "타이밍벨트";
    EXPECT_GT(CountNear(px, RECT{409, 176, 597, 198}, kWhite), 20) << "정비 주기 도래";
    EXPECT_EQ(CountNear(px, RECT{120, 176, 680, 240}, kOverrun), 0);
    EXPECT_EQ(CountNear(px, RECT{211, 218, 597, 240}, kWhite), 0) << "no second row";
    // Left: "스마트 차계부 실행" opens the vehicle log.
    Tap(112 + 157, 64 + 297);
    EXPECT_TRUE(LogHas("Launcher", "bCarRun( 1)"));
    ASSERT_TRUE(Until([] { return hu::test::RunningCopies(u"OdolinePlus.exe") == 1; })) << Ctl("ps");
    // No card information yet (no I.DAT): its first start puts the information pop-up over its
    // window, a moment after the window itself shows.
    ASSERT_TRUE(Until([] { return Shown(u"INFOPOPUP"); })) << Ctl("windows");
    EXPECT_FALSE(ReminderShown());
    Shot("vehicle-log-from-reminder");
    // The window reported stays silent, and the reminder file keeps that.
    auto rec = Records<SpareInfoRecord>(DataDir() + "/SpareInfo.dat");
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0].armed[2], 0);
    EXPECT_EQ(rec[0].armed[3], 1);
    // Done with the vehicle log.
    Tap(400, 410);  // OK
    ASSERT_TRUE(Until([] { return !Shown(u"INFOPOPUP") && Shown(u"ODOLINEPLUS"); })) << Ctl("windows");
    Ctl("key 209");
    EXPECT_TRUE(Until([] { return hu::test::RunningCopies(u"OdolinePlus.exe") == 0; })) << Ctl("ps");
}

TEST_F(Services, HiddenDaemonAndItsSecondCopy) {
    wce::wm::WindowRecord w;
    bool found = false;
    for (const auto& x : Windows())
        if (x.depth == 0 && x.title == u"OdolinePlus_Deamon") {
            w = x;
            found = true;
        }
    ASSERT_TRUE(found) << Ctl("windows");
    EXPECT_EQ(w.cls, u"OdolinePlus_Deamon");
    EXPECT_EQ(w.style & WS_VISIBLE, 0u);
    EXPECT_EQ(w.rect.left, -1);
    EXPECT_EQ(w.rect.top, -1);
    EXPECT_EQ(w.rect.right - w.rect.left, 1);
    EXPECT_EQ(w.rect.bottom - w.rect.top, 1);
    EXPECT_NE(w.exStyle & 0x80u, 0u) << "tool window";
    EXPECT_EQ(w.exStyle & 0x40000u, 0u);
    // The program listing shows the hidden window too.
    EXPECT_NE(Ctl("windows").find("OdolinePlus_Deamon"), std::string::npos);

    // A second copy ends at once and brings nothing up.
    const int shown = [] {
        int n = 0;
        for (const auto& x : Windows()) n += x.depth == 0 && (x.style & WS_VISIBLE) ? 1 : 0;
        return n;
    }();
    int rc = -1;
    Ctl(std::string("run ") + kDeamonExe, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(LogHas("OdolinePlus_Deamon", "already running"));
    EXPECT_TRUE(Until([] { return hu::test::RunningCopies(u"OdolinePlus_Deamon.exe") == 1; }));
    int titled = 0, visible = 0;
    for (const auto& x : Windows()) {
        titled += x.title == u"OdolinePlus_Deamon" ? 1 : 0;
        visible += x.depth == 0 && (x.style & WS_VISIBLE) ? 1 : 0;
    }
    EXPECT_EQ(titled, 1);
    EXPECT_EQ(visible, shown);
}

TEST_F(Services, TollFromTheNavigationProgram) {
    const std::string mdat = CardFile("OdolinePlusData/M.DAT");
    const std::size_t before = Records<MDataItem>(mdat).size();
    int rc = -1;
    Ctl("run '\\ResidentFlash\\Test\\Navigation.exe' 2500", &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(Until([&] { return Records<MDataItem>(mdat).size() == before + 1; })) << Log("OdolinePlus_Deamon");
    const MDataItem toll = Records<MDataItem>(mdat).back();
    EXPECT_EQ(toll.amount, 2500);
    EXPECT_EQ(std::u16string(toll.category), u"통행료");
    EXPECT_TRUE(Until([] { return hu::test::RunningCopies(u"OdolinePlus.exe") == 0; }));

    // Out of range, or from a process that is not the navigation program's: nothing starts.
    Ctl("run '\\ResidentFlash\\Test\\Navigation.exe' -5");
    EXPECT_TRUE(LogHas("OdolinePlus_Deamon", "toll -5 out of range"));
    Ctl("run '\\ResidentFlash\\Test\\Navigation.exe' 3000 44 --no-window");
    EXPECT_TRUE(LogHas("OdolinePlus_Deamon", "ignored (navigation program 0)"));
    EXPECT_EQ(Records<MDataItem>(mdat).size(), before + 1);
    EXPECT_EQ(Count(Log("OdolinePlus_Deamon"), "toll entry -M:"), 1);
}

TEST_F(Services, DriveToAStationStopAndRefuel) {
    // 37.49 N to 37.5 N along 127 E at 36 km/h: a few standing seconds, the drive, the stop. Played
    // at twice its pace, one daemon second sees about 20 m (a late tick up to 100 m still counts).
    constexpr double kLat0 = 37.49, kLat1 = 37.5, kLon = 127.0;
    constexpr double kMetresPerDegLat = 111195.0;
    std::vector<std::string> nmea;
    std::time_t t = std::time(nullptr);
    for (int i = 0; i < 20; ++i) Second(&nmea, t++, kLat0, kLon, 0);
    for (double lat = kLat0; lat < kLat1;) {
        lat = std::min(kLat1, lat + 10.0 / kMetresPerDegLat);
        Second(&nmea, t++, lat, kLon, lat < kLat1 ? 36.0 : 0.0);
    }
    for (int i = 0; i < 6; ++i) Second(&nmea, t++, kLat1, kLon, 0);
    // A daemon started now: nothing counted yet, its ten-minute store far off.
    int rc = -1;
    Ctl("post OdolinePlus_Deamon 16 0 0", &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(Until([] { return hu::test::RunningCopies(u"OdolinePlus_Deamon.exe") == 0; }));
    Ctl(std::string("run ") + kDeamonExe, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(Until([] { return FindWindowW(nullptr, u"OdolinePlus_Deamon") != nullptr; }));
    const int closings = Count(Log("OdolinePlus_Deamon"), "closing: mileage");
    const std::uint32_t before = Mileage();
    fs::remove(CardFile("TARVO/RES/FuelLocator.cmdline"));
    gps->Play(nmea, 2.0);
    // Detection on once the shared record holds the stop (a loaded launcher may read the port late).
    ASSERT_TRUE(Until([] {
        COdolinePlus_DeamonGPS reader;
        GpsDataToMem r{};
        return reader.ReadGpsData(&r) && r.valid == 1 && r.latitude == static_cast<float>(37.5) && r.speed == 0.0f;
    }, 120000));
    Setting("DETECT_STATION", 1);

    // The record stays at the stop: the daemon asks the service on its 71st standing second, with the
    // stop's position, longitude first.
    ASSERT_TRUE(Until([&] { return fs::exists(CardFile("TARVO/RES/FuelLocator.cmdline")); }, 150000))
        << Log("OdolinePlus_Deamon");
    // The stand-in writes its command line after creating the file: read once written.
    EXPECT_TRUE(Until([&] {
        return ReadText(CardFile("TARVO/RES/FuelLocator.cmdline")).find("45720000 13500000") != std::string::npos;
    }, 120000)) << ReadText(CardFile("TARVO/RES/FuelLocator.cmdline"));
    wce::wm::WindowRecord q;
    ASSERT_TRUE(Until([&] {
        for (const auto& w : Windows())
            if (w.depth == 0 && w.title == kQuestionTitle && (w.style & WS_VISIBLE)) {
                q = w;
                return true;
            }
        return false;
    })) << Log("OdolinePlus_Deamon");
    EXPECT_EQ(q.rect.left, 112);
    EXPECT_EQ(q.rect.top, 64);
    EXPECT_EQ(q.rect.right, 688);
    EXPECT_EQ(q.rect.bottom, 416);
    Until([] { return CountNear(Screen(), RECT{132, 127, 668, 160}, kWhite) > 50; }, 10000);
    const auto px = Screen();
    Shot("question");
    EXPECT_TRUE(Near(px[65 * 800 + 113], kBorder));
    EXPECT_GT(CountNear(px, RECT{132, 127, 668, 160}, kWhite), 50) << "the question";
    EXPECT_TRUE(LogHas("OdolinePlus_Deamon", "station <한빛주유소> at 30"));
    Setting("DETECT_STATION", 0);

    // OK: the vehicle log's refuelling entry with the gasoline price.
    Tap(112 + 288 + 131, 64 + 264 + 31);
    ASSERT_TRUE(Until([] { return Shown(u"INPUTFDATAPOPUP"); })) << Log("OdolinePlus_Deamon");
    EXPECT_TRUE(Until([] { return ChildText(1905) == u"1800"; })) << "the unit price";
    EXPECT_TRUE(LogHas("OdolinePlus_Deamon", "refuelling entry <-F:1800>"));
    Shot("refuelling-entry");
    if (HWND form = FindWindowW(u"INPUTFDATAPOPUP", nullptr)) PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Until([] { return hu::test::RunningCopies(u"OdolinePlus.exe") == 0; })) << Ctl("ps") << Ctl("windows") << Log("OdolinePlus");

    // The close stores what was driven: 1.11 km is one more kilometre.
    Ctl("post OdolinePlus_Deamon 16 0 0", &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(Until([] { return hu::test::RunningCopies(u"OdolinePlus_Deamon.exe") == 0; }));
    EXPECT_EQ(Mileage(), before + 1);
    ASSERT_TRUE(Until([&] { return Count(Log("OdolinePlus_Deamon"), "closing: mileage") == closings + 1; }));
    const std::string daemonLog = Log("OdolinePlus_Deamon");
    std::vector<double> stored;
    const std::regex closing(R"(closing: mileage stored \((\d+) m counted\))");
    for (std::sregex_iterator i(daemonLog.begin(), daemonLog.end(), closing), e; i != e; ++i)
        stored.push_back(std::stod((*i)[1].str()));
    ASSERT_FALSE(stored.empty()) << daemonLog;
    const double counted = stored.back();
    const double geodesic = Geodesic(kLat0, kLon, kLat1, kLon);
    ASSERT_GT(geodesic, 1000.0) << "python3-geographiclib";
    EXPECT_NEAR(counted, geodesic, geodesic * 0.01);

    // Back for the rest.
    Ctl(std::string("run ") + kDeamonExe, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(Until([] { return FindWindowW(nullptr, u"OdolinePlus_Deamon") != nullptr; }));
}

TEST_F(Services, RecordedTrackCounted) {
    // A receiver's own log (GP talker): the boat's first fix held for ten seconds before it, so that
    // the daemon's first sample is that fix (the jump from the last stop is not counted).
    const std::string source = std::string(VLOG_NMEA_DIR) + "/bundg_zeus_9.log";
    std::vector<std::string> lines;
    {
        std::ifstream in(source);
        for (std::string l; std::getline(in, l);) {
            while (!l.empty() && (l.back() == '\r' || l.back() == '\n')) l.pop_back();
            if (!l.empty() && l[0] == '$') lines.push_back(l);
        }
    }
    std::size_t first = lines.size();
    for (std::size_t i = 0; i < lines.size() && first == lines.size(); ++i)
        if (lines[i].rfind("$GPGGA,", 0) == 0 && lines[i].find(",1,") != std::string::npos) first = i;
    ASSERT_LT(first, lines.size());
    std::vector<std::string> group;
    for (std::size_t i = first; i < lines.size() && (i == first || lines[i].rfind("$GPGGA,", 0) != 0); ++i)
        group.push_back(lines[i]);
    std::vector<std::string> track;
    for (int k = 10; k >= 1; --k)
        for (const auto& l : group) track.push_back(Earlier(l, k));
    track.insert(track.end(), lines.begin(), lines.end());
    // And its last fix held for five seconds after it, so that the daemon's last sample is that fix.
    std::size_t last = lines.size();
    for (std::size_t i = lines.size(); i-- > 0 && last == lines.size();)
        if (lines[i].rfind("$GPGGA,", 0) == 0 && lines[i].find(",1,") != std::string::npos) last = i;
    std::vector<std::string> tail;
    for (std::size_t i = last; i < lines.size() && (i == last || lines[i].rfind("$GPGGA,", 0) != 0); ++i)
        tail.push_back(lines[i]);
    for (int k = 1; k <= 5; ++k)
        for (const auto& l : tail) track.push_back(Earlier(l, -k));
    int rc = -1;
    Ctl("post OdolinePlus_Deamon 16 0 0", &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(Until([] { return hu::test::RunningCopies(u"OdolinePlus_Deamon.exe") == 0; }));
    Ctl(std::string("run ") + kDeamonExe, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(Until([] { return FindWindowW(nullptr, u"OdolinePlus_Deamon") != nullptr; }));
    const int closings = Count(Log("OdolinePlus_Deamon"), "closing: mileage");
    const std::uint32_t before = Mileage();
    gps->Play(track, 3.0);
    // The close counts nothing after the last fix.
    Ctl("post OdolinePlus_Deamon 16 0 0", &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(Until([&] { return Count(Log("OdolinePlus_Deamon"), "closing: mileage") == closings + 1; }));
    ASSERT_TRUE(Until([] { return hu::test::RunningCopies(u"OdolinePlus_Deamon.exe") == 0; }));
    const std::string daemonLog = Log("OdolinePlus_Deamon");
    std::vector<double> counted;
    const std::regex closing(R"(closing: mileage \w+ \((\d+) m counted\))");
    for (std::sregex_iterator i(daemonLog.begin(), daemonLog.end(), closing), e; i != e; ++i)
        counted.push_back(std::stod((*i)[1].str()));
    ASSERT_FALSE(counted.empty()) << daemonLog;
    const double path = GeodesicPath(source);
    ASSERT_GT(path, 300.0) << "python3-geographiclib";
    EXPECT_NEAR(counted.back(), path, path * 0.01);
    // 0.4 km rounds to nothing: the total stays, the metres would wait for the next store.
    EXPECT_EQ(Mileage(), before);

    Ctl(std::string("run ") + kDeamonExe, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(Until([] { return FindWindowW(nullptr, u"OdolinePlus_Deamon") != nullptr; }));
}

TEST_F(Services, FourRemindersAskedByHand) {
    // Overrun, due, before due and overrun again: two rows in the overrun colour, "외 2건".
    SetMileage(20000);
    SeedItems({{0, 10000}, {1, 20000}, {2, 21000}, {99, 15000}});
    SeedReminders({Item(0, 10000, 10000, 20000), Item(1, 20000, 20000, 20000), Item(2, 21000, 21000, 20000),
                   Item(18, 15000, 15000, 20000)});
    // Sent as the launcher sends it, waiting as long as the driver takes to answer.
    LRESULT answer = -1;
    std::thread send([&] { answer = SendMessageW(FindWindowW(nullptr, u"OdolinePlus_Deamon"), 2509, 0, 0); });
    const bool shown = Until(ReminderShown);
    if (shown) Until([] { return CountNear(Screen(), RECT{116, 263, 684, 287}, kOverrun) > 20; }, 10000);
    const auto px = Screen();
    Shot("reminder-four");
    if (shown) Tap(112 + 157, 64 + 297);
    send.join();
    ASSERT_TRUE(shown) << Log("OdolinePlus_Deamon");
    EXPECT_EQ(answer, 1);
    // The first state is an overrun: from there on (its item name drawn after it) the colour stays.
    EXPECT_GT(CountNear(px, RECT{409, 176, 597, 198}, kOverrun), 20) << "약 10000초과";
    EXPECT_GT(CountNear(px, RECT{211, 176, 399, 198}, kOverrun), 20) << "엔진오일관련";
    EXPECT_GT(CountNear(px, RECT{186, 138, 614, 160}, kWhite), 20) << "the headers in white";
    EXPECT_GT(CountNear(px, RECT{211, 218, 399, 240}, kOverrun), 20) << "the second row stays in that colour";
    EXPECT_EQ(CountNear(px, RECT{211, 218, 597, 240}, kWhite), 0);
    EXPECT_GT(CountNear(px, RECT{116, 263, 684, 287}, kOverrun), 20) << "외 2건";
    EXPECT_FALSE(Until(ReminderShown, 500));

    // SHOW_ALARM off: 0, and the file is not touched.
    SeedReminders({Item(3, 10000, 10000, 20000)});
    const std::string bytes = ReadText(DataDir() + "/SpareInfo.dat");
    Setting("SHOW_ALARM", 0);
    EXPECT_EQ(SendMessageW(FindWindowW(nullptr, u"OdolinePlus_Deamon"), 2509, 0, 0), 0);
    EXPECT_EQ(ReadText(DataDir() + "/SpareInfo.dat"), bytes);
    EXPECT_FALSE(ReminderShown());
}

}  // namespace

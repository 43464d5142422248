// devicectl gps port|replay|parse: names the GPS port's host device, writes an NMEA log into the
// port, or reads a log through the launcher's parser and prints its fixes.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/comm.h"
#include "tools/devicectl/command.h"

namespace devicectl {
std::vector<std::string> SampleDrive(std::time_t start);
int GpsParse(const Args& args);  // gps_parse.cpp
}

namespace {

constexpr int kGpsPort = 7;
constexpr double kMaxGapSeconds = 5.0;  // a longer pause in a log (or a bogus time) is cut to this
// A port that takes nothing for this long has no reader: the replay gives up what is left.
constexpr auto kNoReader = std::chrono::seconds(60);

int Usage() {
    std::fprintf(stderr,
                 "usage: devicectl gps port [PATH | --clear] | gps replay FILE|--sample [--rate N] | gps parse FILE|-\n");
    return 2;
}

bool IsCharDevice(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Seconds of the day in a sentence that carries a UTC time (GGA, RMC, ZDA, GNS, GBS, GST, GLL); -1
// when it has none.
double SentenceTime(const std::string& line) {
    if (line.size() < 7 || line[0] != '$') return -1;
    std::string type = line.substr(3, 3);
    int field = 1;
    if (type == "GLL")
        field = 5;
    else if (type != "GGA" && type != "RMC" && type != "ZDA" && type != "GNS" && type != "GBS" && type != "GST")
        return -1;
    std::size_t pos = 0;
    for (int i = 0; i < field; ++i) {
        pos = line.find(',', pos);
        if (pos == std::string::npos) return -1;
        ++pos;
    }
    if (pos + 6 > line.size()) return -1;
    for (int i = 0; i < 6; ++i)
        if (line[pos + i] < '0' || line[pos + i] > '9') return -1;
    int h = std::atoi(line.substr(pos, 2).c_str()), m = std::atoi(line.substr(pos + 2, 2).c_str()),
        s = std::atoi(line.substr(pos + 4, 2).c_str());
    if (h > 23 || m > 59 || s > 60) return -1;
    double frac = 0;
    if (pos + 6 < line.size() && line[pos + 6] == '.') {
        std::string digits = "0";
        digits += line.substr(pos + 6, 4);
        frac = std::atof(digits.c_str());
    }
    return h * 3600 + m * 60 + s + frac;
}

// Writes the whole text; a port that is full waits for its reader, but not longer than kNoReader
// without taking a byte (*stalled is then set and false returned).
bool WriteAll(int fd, const std::string& s, bool* stalled) {
    std::size_t done = 0;
    auto lastTaken = std::chrono::steady_clock::now();
    while (done < s.size()) {
        ssize_t w = ::write(fd, s.data() + done, s.size() - done);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
            lastTaken = std::chrono::steady_clock::now();
        } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (std::chrono::steady_clock::now() - lastTaken >= kNoReader) {
                *stalled = true;
                return false;
            }
            struct pollfd p = {fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

// Reads and discards what the port's user wrote to the receiver (set-up sentences).
void DrainInput(int fd) {
    char buf[256];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
}

int Port(const devicectl::Args& args) {
    if (args.size() == 1) {
        std::string host = wce::ComHostDevice(kGpsPort);
        std::printf("COM%d: %s\n", kGpsPort, host.empty() ? "(not configured)" : host.c_str());
        return 0;
    }
    if (args.size() != 2) return Usage();
    if (args[1] == "--clear") return wce::SetComHostDevice(kGpsPort, "") == 0 ? 0 : 1;
    const std::string& path = args[1];
    if (path.empty() || path[0] != '/') {
        std::fprintf(stderr, "devicectl: the port's host device must be an absolute path\n");
        return 1;
    }
    if (!IsCharDevice(path)) {
        std::fprintf(stderr, "devicectl: %s is not a serial (character) device\n", path.c_str());
        return 1;
    }
    DWORD err = wce::SetComHostDevice(kGpsPort, path);
    if (err) {
        std::fprintf(stderr, "devicectl: cannot store the port (error %u)\n", err);
        return 1;
    }
    std::printf("COM%d: %s\n", kGpsPort, path.c_str());
    return 0;
}

int Replay(const devicectl::Args& args) {
    std::string file;
    bool sample = false;
    double rate = 1.0;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--sample" && file.empty() && !sample) {
            sample = true;
        } else if (args[i] == "--rate") {
            if (++i >= args.size()) return Usage();
            char* end = nullptr;
            rate = std::strtod(args[i].c_str(), &end);
            if (!end || *end || !std::isfinite(rate) || rate <= 0 || rate > 1e6) {
                std::fprintf(stderr, "devicectl: --rate wants a number above 0\n");
                return 2;
            }
        } else if (file.empty() && !sample) {
            file = args[i];
        } else {
            return Usage();
        }
    }
    if (file.empty() && !sample) return Usage();
    std::vector<std::string> lines;
    std::ifstream in;
    if (sample) {
        // The built-in drive, dated now: the clock the launcher sets from it stays the host's.
        lines = devicectl::SampleDrive(std::time(nullptr));
        file = "the sample drive";
    } else {
        in.open(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "devicectl: cannot read %s\n", file.c_str());
            return 1;
        }
    }
    for (std::string line; in.is_open() && std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;  // log headers and blank lines
        lines.push_back(line);
    }

    // The configured device, or a new pseudo-terminal published as the port while the replay runs.
    std::string configured = wce::ComHostDevice(kGpsPort);
    int fd = -1, slave = -1;
    std::string published;
    if (!configured.empty() && IsCharDevice(configured)) {
        fd = ::open(configured.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "devicectl: cannot open %s: %s\n", configured.c_str(), std::strerror(errno));
            return 1;
        }
        std::printf("replaying %s into %s\n", file.c_str(), configured.c_str());
    } else {
        fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 || ::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || !::ptsname(fd)) {
            std::fprintf(stderr, "devicectl: cannot create a pseudo-terminal: %s\n", std::strerror(errno));
            return 1;
        }
        published = ::ptsname(fd);
        // Keep the other end open and raw, so that bytes written before the port is opened wait
        // unchanged (no CR translation, no echo) and the port never sees a hang-up mid-replay.
        slave = ::open(published.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        struct termios t;
        if (slave < 0 || tcgetattr(slave, &t) != 0) {
            std::fprintf(stderr, "devicectl: cannot open %s\n", published.c_str());
            return 1;
        }
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        if (DWORD err = wce::SetComHostDevice(kGpsPort, published)) {
            std::fprintf(stderr, "devicectl: cannot publish the port (error %u)\n", err);
            return 1;
        }
        std::printf("replaying %s into %s (COM%d:)\n", file.c_str(), published.c_str(), kGpsPort);
    }
    std::fflush(stdout);

    using clock = std::chrono::steady_clock;
    auto due = clock::now();
    double last = -1;
    int rc = 0;
    bool stalled = false;
    std::size_t written = 0;
    for (const std::string& line : lines) {
        double t = SentenceTime(line);
        if (t >= 0) {
            if (last >= 0 && t != last) {
                double gap = t - last;
                if (gap < -43200) gap += 86400;  // past midnight
                if (gap > 0) due += std::chrono::duration_cast<clock::duration>(
                                 std::chrono::duration<double>(std::min(gap, kMaxGapSeconds) / rate));
            }
            last = t;
        }
        std::this_thread::sleep_until(due);
        if (!WriteAll(fd, line + "\r\n", &stalled)) {
            if (stalled)
                std::fprintf(stderr, "devicectl: nothing read the port for %lld s: the replay ends (%zu of %zu sentences written)\n",
                             static_cast<long long>(kNoReader.count()), written, lines.size());
            else
                std::fprintf(stderr, "devicectl: writing to the port failed: %s\n", std::strerror(errno));
            rc = 1;
            break;
        }
        ++written;
        DrainInput(fd);
    }
    if (!published.empty()) {
        // Let the port's reader take the last bytes before the pseudo-terminal goes away: a program
        // that opens the port late (a unit slow to boot) still reads the whole log. Bytes reach the
        // other end's queue a little after the write, so the queue must stay empty for a while
        // before it counts as read. Unread bytes are given up once the queue has not moved for a
        // minute (nobody reads it).
        int quiet = 0;
        int before = -1;
        auto lastRead = clock::now();
        while (!stalled && quiet < 10 && clock::now() - lastRead < kNoReader) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            int pending = 0;
            if (ioctl(slave, FIONREAD, &pending) != 0) break;
            quiet = pending == 0 ? quiet + 1 : 0;
            if (pending != before) lastRead = clock::now();  // the reader took some (and more came)
            before = pending;
            DrainInput(fd);
        }
        if (wce::ComHostDevice(kGpsPort) == published) wce::SetComHostDevice(kGpsPort, "");
        ::close(slave);
    }
    ::close(fd);
    return rc;
}

}  // namespace

DEVICECTL_COMMAND(gps, "gps", "gps port [PATH | --clear] | gps replay FILE|--sample [--rate N] | gps parse FILE|-") {
    if (args.empty()) return Usage();
    if (args[0] == "parse") return devicectl::GpsParse(args);
    if (args[0] == "port") return Port(args);
    if (args[0] == "replay") return Replay(args);
    return Usage();
}

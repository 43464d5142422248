// Helpers shared by the GPS tests.
#include "launcher/gps/tests/gps_test_util.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/core/files.h"
#include "platform/core/pathmap.h"
#include "platform/devices/comm.h"

namespace gpstest {

// Supports the GPS tests with log reading, checksummed sentences, shell output and a
// pseudo-terminal standing in for a serial port. Log text flows from the directory listing through
// whole-file reading to cleaned lines. The port object owns both terminal ends: a test writes and
// reads the master, while the code under test opens the slave through its COM number. That mapping
// lasts exactly as long as the object.
std::vector<std::string> NmeaLogs() {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::directory_iterator(HU_NMEA_DIR))
        if (e.path().extension() == ".log") out.push_back(e.path().string());
    // Directory iteration has no fixed order, so sorting keeps runs comparable.
    std::sort(out.begin(), out.end());
    return out;
}

// Binary mode keeps the CR bytes. A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> SentenceLines(const std::string& path) {
    std::vector<std::string> out;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (!line.empty() && line[0] != '#') out.push_back(line);
    }
    return out;
}

std::string RunCapture(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

void InstallAt(const std::string& hostFile, const std::u16string& devicePath) {
    // Create each folder of the path on the device, then copy the file into place.
    for (std::size_t i = 1; (i = devicePath.find(u'\\', i)) != std::u16string::npos; ++i)
        CreateDirectoryW(devicePath.substr(0, i).c_str(), nullptr);
    std::string host;
    if (wce::MapPath(devicePath, wce::PathMust::ParentExist, &host) != 0)
        throw std::runtime_error("cannot map device path");
    std::filesystem::copy_file(hostFile, host, std::filesystem::copy_options::overwrite_existing);
}

std::string WithChecksum(const std::string& body) {
    unsigned char c = 0;
    // XOR over the body only, without "$" and "*": body "A" gives 0x41, so the result is "$A*41".
    for (char ch : body) c ^= static_cast<unsigned char>(ch);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", c);
    return "$" + body + tail;
}

PtyPort::PtyPort(int port) : port_(port) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("no pty");
    slavePath_ = ::ptsname(master_);
    // Holding the slave open keeps the master from seeing a hang-up while nobody else has the port
    // open.
    slaveKeep_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios t;
    tcgetattr(slaveKeep_, &t);
    // Raw mode stops echo and line-end translation, so bytes pass unchanged both ways.
    cfmakeraw(&t);
    tcsetattr(slaveKeep_, TCSANOW, &t);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    wce::SetComHostDevice(port_, slavePath_);
}

PtyPort::~PtyPort() {
    wce::SetComHostDevice(port_, "");
    ::close(slaveKeep_);
    ::close(master_);
}

// Returns only once every byte is accepted. The master is non-blocking, so a full buffer leads to
// a wait for room and another try.
void PtyPort::Write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
        } else {
            struct pollfd p = {master_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
    }
}

std::string PtyPort::Read(int timeoutMs) {
    std::string out;
    struct pollfd p = {master_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return out;
    char buf[512];
    for (;;) {
        ssize_t r = ::read(master_, buf, sizeof buf);
        if (r <= 0) {
            struct pollfd q = {master_, POLLIN, 0};
            // Once data has begun, 50 ms of silence ends the read.
            if (::poll(&q, 1, 50) <= 0) break;
            continue;
        }
        out.append(buf, static_cast<std::size_t>(r));
    }
    return out;
}

}  // namespace gpstest

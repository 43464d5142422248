// Helpers shared by the GPS tests: test logs, a pseudo-terminal port, running a host program.
#pragma once

#include <string>
#include <vector>

namespace gpstest {

// The NMEA logs of the shared test data, sorted by name.
std::vector<std::string> NmeaLogs();
std::string ReadFile(const std::string& path);
// Lines of an NMEA log without headers ("#") and line ends.
std::vector<std::string> SentenceLines(const std::string& path);
// Runs a shell command and returns its standard output.
std::string RunCapture(const std::string& command);
// Puts a file (copied) at a device path of the test's root, creating folders.
void InstallAt(const std::string& hostFile, const std::u16string& devicePath);
// "$" + body + "*" + checksum, without line end.
std::string WithChecksum(const std::string& body);

// A pseudo-terminal pair whose slave side is published as COMn:.
class PtyPort {
public:
    explicit PtyPort(int port = 7);
    ~PtyPort();
    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }
    void Write(const std::string& bytes);
    // Reads what the port's user wrote, waiting up to timeoutMs for the first byte.
    std::string Read(int timeoutMs);

private:
    int port_;
    int master_ = -1;
    int slaveKeep_ = -1;
    std::string slavePath_;
};

}  // namespace gpstest

// The GPS chain on a booted device, through devicectl: a receiver streaming 150 fixes from power-on
// fifty times faster than real time (`gps replay --rate 50` started before boot), so that much of
// the drive waits in the port when the launcher opens it; the launcher sets the clock from it and the
// shared record ends at the drive's last fix, on an idle machine and beside stress-ng loading every
// core twice over (the launcher may then take its time over any part of the drive, but none of it is
// lost).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "common/ipc/gps_record.h"
#include "launcher/tests/e2e_support.h"
#include "platform/core/proc_text.h"
#include "platform/core/clock.h"
#include "platform/devices/comm.h"

namespace {

using e2e::Devicectl;

constexpr int kFixes = 150;

std::string WithChecksum(const std::string& body) {
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

// A drive of kFixes fixes a second apart (GGA, GSA with a 3-D fix, RMC), the latitude rising by
// 0.01' each fix from 37°, on 7 August 2015.
std::string WriteDrive() {
    const std::string path = wce::DeviceRoot() + "/drive.nmea";
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < kFixes; ++i) {
        char time[16], lat[16], gga[128], rmc[128];
        std::snprintf(time, sizeof time, "01%02d%02d.00", 2 + i / 60, i % 60);
        std::snprintf(lat, sizeof lat, "%09.4f", 3700.0 + i * 0.01);
        std::snprintf(gga, sizeof gga, "GPGGA,%s,%s,N,12700.0000,E,1,08,1.0,50.0,M,20.0,M,,", time, lat);
        std::snprintf(rmc, sizeof rmc, "GPRMC,%s,A,%s,N,12700.0000,E,10.0,90.0,070815,,", time, lat);
        out << WithChecksum(gga) << "\r\n"
            << WithChecksum("GPGSA,A,3,01,02,03,04,05,06,07,08,,,,,1.5,1.0,1.1") << "\r\n"
            << WithChecksum(rmc) << "\r\n";
    }
    return path;
}

// The process has ended (gone, or a zombie nobody has reaped yet).
bool Ended(int pid) {
    const std::string text = wce::ReadProcText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t paren = text.rfind(')');
    return paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] == 'Z';
}

extern "C" char** environ;

class GpsChain : public ::testing::Test {
protected:
    void TearDown() override {
        if (replayPid_ > 0 && !Ended(replayPid_)) ::kill(replayPid_, SIGTERM);
        e2e::StopDevice();
        if (loadPid_ > 0) {
            ::kill(-loadPid_, SIGTERM);  // stress-ng and its workers
            ::waitpid(loadPid_, nullptr, 0);
        }
    }

    // Loads every core twice over until the test ends (a guard of 600 s should it outlive the test).
    // False when stress-ng is not installed.
    bool StartLoad() {
        const std::string cpus = std::to_string(2 * std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
        const char* argv[] = {"stress-ng", "--cpu", cpus.c_str(), "--timeout", "600", "--quiet", nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        pid_t pid = 0;
        const int rc = ::posix_spawnp(&pid, "stress-ng", &fa, &attr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        if (rc != 0) return false;
        loadPid_ = pid;
        return true;
    }

    void RunDrive();

    int replayPid_ = 0;
    int loadPid_ = 0;
};

TEST_F(GpsChain, TheLastFixOfAFastReceiverReachesTheRecord) { RunDrive(); }

TEST_F(GpsChain, TheLastFixReachesTheRecordOnABusyMachine) {
    if (!StartLoad()) GTEST_SKIP() << "stress-ng is not installed";
    RunDrive();
}

void GpsChain::RunDrive() {
    e2e::Result r = Devicectl({"init"});
    ASSERT_EQ(r.rc, 0) << r.out;
    SYSTEMTIME old{2011, 1, 0, 1, 0, 0, 0, 0};
    ASSERT_TRUE(SetSystemTime(&old));
    const std::string pidFile = wce::SystemDir() + "/replay.pid";
    const std::string replay = "DEVICE_ROOT=" + e2e::Quote(wce::DeviceRoot()) + " " + e2e::Quote(HU_DEVICECTL) +
                               " gps replay " + e2e::Quote(WriteDrive()) + " --rate 50 >" +
                               e2e::Quote(wce::SystemDir() + "/replay.out") + " 2>&1 </dev/null & echo $! >" +
                               e2e::Quote(pidFile);
    ASSERT_EQ(std::system(replay.c_str()), 0);
    std::ifstream(pidFile) >> replayPid_;
    ASSERT_TRUE(e2e::WaitFor([] { return !wce::ComHostDevice(7).empty(); }, 60000)) << "the replay has no port";

    r = Devicectl({"boot"});
    ASSERT_EQ(r.rc, 0) << r.out;

    // The last fix: 37° 1.49' north.
    const float last = static_cast<float>(37.0 + (kFixes - 1) * 0.01 / 60.0);
    COdolinePlus_DeamonGPS reader;
    GpsDataToMem rec{};
    EXPECT_TRUE(e2e::WaitFor(
        [&] { return reader.ReadGpsData(&rec) && rec.latitude > last - 1e-5f && rec.latitude < last + 1e-5f; }, 120000))
        << "record latitude " << rec.latitude << ", last fix " << last << "\n"
        << e2e::LauncherLog();
    EXPECT_EQ(rec.date, 20150807u);
    EXPECT_EQ(rec.valid, 1u);
    EXPECT_NEAR(rec.longitude, 127.0f, 1e-5f);
    EXPECT_TRUE(e2e::WaitLog("clock set from RMC 2015-08-07")) << e2e::LauncherLog();
    // The replay saw everything read and ended.
    EXPECT_TRUE(e2e::WaitFor([&] { return Ended(replayPid_); }, 120000)) << e2e::ReadHost(wce::SystemDir() + "/replay.out");
}

}  // namespace

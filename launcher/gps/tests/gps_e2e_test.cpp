// End to end: `devicectl gps replay` writes a real log into a pseudo-terminal port, the launcher's
// GPS modules read it, set the clock and publish, and the shared record is read back by the reader.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "common/ipc/gps_record.h"
#include "launcher/gps/gps_function.h"
#include "launcher/gps/tests/gps_test_util.h"
#include "platform/core/clock.h"
#include "platform/core/devroot.h"
#include "platform/devices/comm.h"
#include "platform/registry/registry.h"

using namespace std::chrono_literals;

namespace {

struct Host : ILaunGpsHost {
    bool CheckProgStatus(int) override { return false; }
    bool IsTdmbRunning() override { return false; }
    DWORD UseAutoVolume() override { return 0; }
    DWORD ContivoOnOff() override { return 0; }
    DWORD UseAutoScan() override { return 0; }
    void SetFrameTimer(UINT, UINT) override {}
    void KillFrameTimer(UINT) override {}
    void ResumeGpsLogThread() override {}
    void SuspendGpsLogThread() override {}
    void SendGpsToBlackBox(const GpsDataToMem&) override {}
    bool SendClockToBlackBox() override { return true; }
};

// Stands in for the frame: counts the reader thread's notices (the frame's message loop would
// call OnGpsReceived for each).
struct Sink : IGpsReceivedSink {
    std::atomic<int> posts{0};
    void PostGpsReceived() override { ++posts; }
};

}  // namespace

TEST(GpsEndToEnd, ReplayedLogReachesTheSharedRecordAndTheClock) {
    const std::string log = std::string(HU_NMEA_DIR) + "/mt3339.log";
    gpstest::InstallAt(HU_LAUNCHER_STUB, CLaunGpsFunction::kLauncherPath);
    SYSTEMTIME old{2011, 1, 0, 1, 0, 0, 0, 0};
    ASSERT_TRUE(SetSystemTime(&old));

    // The reference decoder's last RMC fix of the log, from our own parser over the same lines.
    CNmeaParser expect;
    for (const std::string& line : gpstest::SentenceLines(log)) {
        std::string b = line + "\r\n";
        expect.ParseBytes(reinterpret_cast<const unsigned char*>(b.data()), b.size());
    }

    std::string cmd = std::string("DEVICE_ROOT='") + wce::DeviceRoot() + "' '" + HU_DEVICECTL + "' gps replay '" + log +
                      "' --rate 20 >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto end = std::chrono::steady_clock::now() + 60s;  // a limit no load reaches
    while (wce::ComHostDevice(7).empty() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    ASSERT_FALSE(wce::ComHostDevice(7).empty()) << "replay did not publish its port";

    Host host;
    Sink sink;
    CLaunGpsFunction fn(&host);
    ASSERT_EQ(fn.ConnectGPSPort(&sink, FALSE, 7, 9600), 1);
    EXPECT_STREQ(fn.ReferenceDate(), "20120807");

    // Drain like the frame does on each notice until the log's last RMC arrived.
    end = std::chrono::steady_clock::now() + 120s;  // a limit no load reaches
    int seen = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (sink.posts.load() != seen) {
            seen = sink.posts.load();
            fn.OnGpsReceived(0, 0);
        }
        if (fn.Parser().m_dwRMCCount >= expect.m_dwRMCCount) break;
        std::this_thread::sleep_for(10ms);
    }
    fn.OnGpsReceived(0, 0);
    ASSERT_EQ(fn.Parser().m_dwRMCCount, expect.m_dwRMCCount);

    COdolinePlus_DeamonGPS reader;
    GpsDataToMem r{};
    ASSERT_TRUE(reader.ReadGpsData(&r));
    EXPECT_EQ(r.present, 1u);
    EXPECT_NEAR(r.latitude, static_cast<float>(expect.m_dGGALatitude), 1e-5f);
    EXPECT_NEAR(r.longitude, static_cast<float>(expect.m_dGGALongitude), 1e-5f);
    EXPECT_EQ(r.west, 1);
    EXPECT_EQ(r.south, 0);
    EXPECT_NEAR(r.speed, static_cast<float>(expect.m_dRMCGroundSpeed * 1.852), 1e-4f);
    EXPECT_NEAR(r.course, static_cast<float>(expect.m_dRMCCourse), 1e-3f);
    EXPECT_EQ(r.date, 20150413u);
    // The clock was set from the log's RMC time (2015 is after the launcher's reference date), so
    // the first 3-D fix agreed with it to the minute and the record is valid.
    EXPECT_TRUE(fn.ClockSet());
    EXPECT_EQ(r.valid, 1u);
    SYSTEMTIME now;
    GetSystemTime(&now);
    EXPECT_EQ(now.wYear, 2015);
    EXPECT_EQ(now.wMonth, 4);
    EXPECT_EQ(now.wDay, 13);
    EXPECT_EQ(wce::reg::GetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"ValidTime", 0), 1u);
    EXPECT_NE(fn.DisconnectGPSPort(TRUE), 0);
}

// Replays a log into the GPS port in the background, as `devicectl gps replay FILE --rate 50 &`.
static void ReplayInBackground(const std::string& log) {
    std::string cmd = std::string("DEVICE_ROOT='") + wce::DeviceRoot() + "' '" + HU_DEVICECTL + "' gps replay '" + log +
                      "' --rate 50 >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
}

// A short log of fixes at one latitude (degrees and minutes, "3730.0000" is 37.5), a second apart.
static std::string WriteLog(const std::string& name, const std::string& latitude) {
    std::string path = wce::DeviceRoot() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    for (int s = 0; s < 10; ++s) {
        char body[96];
        std::snprintf(body, sizeof body, "GPRMC,0102%02d,A,%s,N,12700.0000,E,1.0,2.0,070812,,", s, latitude.c_str());
        out << gpstest::WithChecksum(body) << "\r\n";
    }
    return path;
}

TEST(GpsEndToEnd, AReceiverThatWentAwayIsReadAgainWhenANewOneComes) {
    Host host;
    Sink sink;
    CLaunGpsFunction fn(&host);
    // Drains like the frame on each notice until the parser holds the latitude.
    auto readUntil = [&](double latitude) {
        auto end = std::chrono::steady_clock::now() + 120s;
        int seen = -1;
        while (std::chrono::steady_clock::now() < end && fn.Parser().m_dRMCLatitude != latitude) {
            if (sink.posts.load() != seen) {
                seen = sink.posts.load();
                fn.OnGpsReceived(0, 0);
            }
            std::this_thread::sleep_for(2ms);
        }
        fn.OnGpsReceived(0, 0);
        return fn.Parser().m_dRMCLatitude == latitude;
    };
    // A replay of an earlier test ends first (its port goes when it does).
    auto end = std::chrono::steady_clock::now() + 120s;
    while (!wce::ComHostDevice(7).empty() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    ReplayInBackground(WriteLog("first.nmea", "3730.0000"));
    end = std::chrono::steady_clock::now() + 60s;
    while (wce::ComHostDevice(7).empty() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    ASSERT_FALSE(wce::ComHostDevice(7).empty()) << "replay did not publish its port";
    ASSERT_EQ(fn.ConnectGPSPort(&sink, TRUE, 7, 9600), 1);
    EXPECT_TRUE(readUntil(37.5));
    // The first replay ends: its port goes away under the open handle.
    end = std::chrono::steady_clock::now() + 60s;
    while (!wce::ComHostDevice(7).empty() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(wce::ComHostDevice(7).empty()) << "the first replay did not end";
    // A second receiver: its fixes reach the parser through the port the launcher holds.
    ReplayInBackground(WriteLog("second.nmea", "3615.0000"));
    EXPECT_TRUE(readUntil(36.25)) << "the new replay was not read";
    EXPECT_NE(fn.DisconnectGPSPort(TRUE), 0);
}

TEST(GpsEndToEnd, GarbageNeverStallsTheReader) {
    gpstest::PtyPort pty(7);
    Host host;
    Sink sink;
    CLaunGpsFunction fn(&host);
    ASSERT_EQ(fn.ConnectGPSPort(&sink, TRUE, 7, 9600), 1);
    std::string junk;
    unsigned state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        char c = static_cast<char>(state >> 16);
        junk += (state >> 8) % 7 == 0 ? '$' : (state >> 8) % 11 == 0 ? ',' : (state >> 8) % 13 == 0 ? '\r' : c;
    }
    for (std::size_t at = 0; at < junk.size(); at += 1000) {
        pty.Write(junk.substr(at, 1000));
        std::this_thread::sleep_for(2ms);
        fn.OnGpsReceived(0, 0);
    }
    // A good fix after the garbage still gets through.
    pty.Write("\r\n" + gpstest::WithChecksum("GPRMC,010203,A,3730.0000,N,12700.0000,E,1.0,2.0,070812,,") + "\r\n");
    // (Limits far above what the reader needs: they only end a test that would hang.)
    auto end = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < end && fn.Parser().m_dRMCLatitude != 37.5) {
        std::this_thread::sleep_for(5ms);
        fn.OnGpsReceived(0, 0);
    }
    EXPECT_EQ(fn.Parser().m_dRMCLatitude, 37.5);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_NE(fn.DisconnectGPSPort(TRUE), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 60s);
}

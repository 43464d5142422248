// GPS record publication and clock setting: the record as readers see it, the validity rule, the
// clock tries and the reference date, the navigation path and the port policy.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "common/ipc/gps_record.h"
#include "launcher/gps/gps_function.h"
#include "launcher/gps/tests/gps_test_util.h"
#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/registry/registry.h"

using gpstest::WithChecksum;
using namespace std::chrono_literals;

namespace {

struct FakeHost : ILaunGpsHost {
    bool navRunning = false, gpsRunning = false, tdmbRunning = false;
    DWORD autoVolume = 0, contivo = 0, autoScan = 0;
    int timer16 = 0;  // 1 set, -1 killed
    int logThread = 0;
    int blackBoxRecords = 0, clockSends = 0;
    bool clockSendResult = true;
    bool CheckProgStatus(int entry) override { return entry == 0 ? navRunning : entry == 1 ? gpsRunning : false; }
    bool IsTdmbRunning() override { return tdmbRunning; }
    DWORD UseAutoVolume() override { return autoVolume; }
    DWORD ContivoOnOff() override { return contivo; }
    DWORD UseAutoScan() override { return autoScan; }
    void SetFrameTimer(UINT id, UINT ms) override {
        if (id == TIMER_POLL_LATILONGITUDE && ms == 1000) timer16 = 1;
    }
    void KillFrameTimer(UINT id) override {
        if (id == TIMER_POLL_LATILONGITUDE) timer16 = -1;
    }
    void ResumeGpsLogThread() override { logThread = 1; }
    void SuspendGpsLogThread() override { logThread = -1; }
    void SendGpsToBlackBox(const GpsDataToMem&) override { ++blackBoxRecords; }
    bool SendClockToBlackBox() override {
        ++clockSends;
        return clockSendResult;
    }
};

struct NullSink : IGpsReceivedSink {
    void PostGpsReceived() override {}
};

class GpsFunction : public ::testing::Test {
protected:
    // The tests of this process share one device root: each starts without an installed launcher
    // and with a ValidTime marker that only SetValidTime changes.
    void SetUp() override {
        DeleteFileW(CLaunGpsFunction::kLauncherPath);
        wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"ValidTime", 7);
        wce::reg::SetDword(HKEY_CURRENT_USER, u"Software\\Vantelric", u"ValidTime", 0);
    }
    // Writes sentences into the port and hands them to OnGpsReceived once the reader has them.
    void Deliver(const std::string& text) {
        int before = fn.Port().GetCount();
        pty.Write(text);
        auto end = std::chrono::steady_clock::now() + 5s;
        while (fn.Port().GetCount() < before + static_cast<int>(text.size()) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(2ms);
        fn.OnGpsReceived(0, 0);
    }
    void Connect() { ASSERT_EQ(fn.ConnectGPSPort(&sink, FALSE, 7, 9600), 1); }
    GpsDataToMem ReadShared() {
        GpsDataToMem r{};
        EXPECT_TRUE(reader.ReadGpsData(&r));
        return r;
    }
    static SYSTEMTIME Utc() {
        SYSTEMTIME st;
        GetSystemTime(&st);
        return st;
    }

    gpstest::PtyPort pty{7};
    FakeHost host;
    NullSink sink;
    CLaunGpsFunction fn{&host};
    COdolinePlus_DeamonGPS reader;
};

std::string Rmc(const char* time, char status, const char* date, const char* lat = "3730.0000", const char* lon = "12700.0000") {
    return WithChecksum(std::string("GPRMC,") + time + "," + status + "," + lat + ",N," + lon + ",E,10.0,45.5," + date +
                        ",,") + "\r\n";
}
const std::string kGsa3 = WithChecksum("GPGSA,A,3,01,02,03,04,,,,,,,,,1.0,1.0,1.0") + "\r\n";
const std::string kGsa2 = WithChecksum("GPGSA,A,2,01,02,03,,,,,,,,,,1.0,1.0,1.0") + "\r\n";
std::string Gga(const char* time, const char* lat, const char* lon) {
    return WithChecksum(std::string("GPGGA,") + time + "," + lat + ",N," + lon + ",E,1,08,0.9,50.0,M,,,,") + "\r\n";
}

}  // namespace

TEST(GpsHelpers, ToDegreesAndCompareDateText) {
    EXPECT_FLOAT_EQ(CLaunGpsFunction::ToDegrees(13500000, 2), 37.5f);
    EXPECT_FLOAT_EQ(CLaunGpsFunction::ToDegrees(1350000, 1), 37.5f);
    EXPECT_FLOAT_EQ(CLaunGpsFunction::ToDegrees(135000000, 3), 37.5f);
    EXPECT_FLOAT_EQ(CLaunGpsFunction::ToDegrees(1350000000, 4), 37.5f);
    EXPECT_FLOAT_EQ(CLaunGpsFunction::ToDegrees(-13500000, 2), -37.5f);
    EXPECT_EQ(CLaunGpsFunction::ToDegrees(13500000, 5), 0.0f);
    EXPECT_EQ(CLaunGpsFunction::CompareDateText("20120807", "20120806"), 1);
    EXPECT_EQ(CLaunGpsFunction::CompareDateText("20120807", "20150413"), 2);
    EXPECT_EQ(CLaunGpsFunction::CompareDateText("20120807", "20120807"), 0);
}

TEST(GpsRecordReader, FirstReadCreatesAZeroBlock) {
    COdolinePlus_DeamonGPS reader;
    unsigned char buf[32];
    std::memset(buf, 0xEE, sizeof buf);
    ASSERT_TRUE(reader.ReadGpsData(buf));
    for (unsigned char b : buf) EXPECT_EQ(b, 0);
    HANDLE m = reader.MutexHandle();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(reader.ReadGpsData(buf));
    EXPECT_EQ(reader.MutexHandle(), m);  // the same mutex handle on later reads
    EXPECT_FALSE(reader.ReadGpsData(nullptr));
}

TEST_F(GpsFunction, ReferenceDateFromTheInstalledLauncher) {
    fn.LoadReferenceDate();
    EXPECT_STREQ(fn.ReferenceDate(), "99991231");
    gpstest::InstallAt(HU_LAUNCHER_STUB, CLaunGpsFunction::kLauncherPath);
    EXPECT_EQ(CLaunGpsFunction::GetVersionComments(CLaunGpsFunction::kLauncherPath), u"" HU_LAUNCHER_COMMENTS);
    fn.LoadReferenceDate();
    EXPECT_STREQ(fn.ReferenceDate(), HU_LAUNCHER_COMMENTS);
    EXPECT_STREQ(HU_LAUNCHER_COMMENTS, "20120807");
}

TEST_F(GpsFunction, WithoutRmcEachMessageSpendsOneClockTry) {
    Connect();
    for (int i = 1; i <= 12; ++i) {
        Deliver(kGsa2);
        EXPECT_EQ(fn.ClockTries(), std::min(i, 10));
    }
    EXPECT_FALSE(fn.ClockSet());
    EXPECT_EQ(wce::reg::GetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"ValidTime", 7), 7u);
}

TEST_F(GpsFunction, VoidRmcAfterTheReferenceDateSetsTheClock) {
    gpstest::InstallAt(HU_LAUNCHER_STUB, CLaunGpsFunction::kLauncherPath);
    SYSTEMTIME old{2010, 1, 0, 1, 0, 0, 0, 0};
    ASSERT_TRUE(SetSystemTime(&old));
    Connect();
    Deliver(Rmc("112233", 'V', "130415"));
    SYSTEMTIME now = Utc();
    EXPECT_EQ(now.wYear, 2015);
    EXPECT_EQ(now.wMonth, 4);
    EXPECT_EQ(now.wDay, 13);
    EXPECT_EQ(now.wHour, 11);
    EXPECT_EQ(now.wMinute, 22);
    EXPECT_EQ(fn.ClockTries(), 10);
    EXPECT_FALSE(fn.ClockSet());  // only a valid fix marks the clock as set
    EXPECT_EQ(wce::reg::GetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"ValidTime", 7), 7u);
}

TEST_F(GpsFunction, ValidRmcSetsClockAndValidTimeWhateverTheDate) {
    gpstest::InstallAt(HU_LAUNCHER_STUB, CLaunGpsFunction::kLauncherPath);
    Connect();
    Deliver(Rmc("081500", 'A', "010105"));  // 2005: before the reference date
    EXPECT_EQ(fn.ClockTries(), 1);
    EXPECT_TRUE(fn.ClockSet());
    SYSTEMTIME now = Utc();
    EXPECT_EQ(now.wYear, 2005);
    EXPECT_EQ(now.wHour, 8);
    EXPECT_EQ(now.wMinute, 15);
    EXPECT_EQ(wce::reg::GetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"ValidTime", 0), 1u);
    SYSTEMTIME local;
    GetLocalTime(&local);
    DWORD packed = wce::reg::GetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"GPS_DateTime", 0);
    EXPECT_EQ(packed >> 26, 5u);
    EXPECT_EQ((packed >> 22) & 15, local.wMonth);
    EXPECT_EQ((packed >> 17) & 31, local.wDay);
    EXPECT_EQ((packed >> 12) & 31, local.wHour);
    EXPECT_EQ((packed >> 6) & 63, local.wMinute);
    // Once set, later fixes leave the clock alone.
    SYSTEMTIME other{2020, 6, 0, 6, 6, 6, 6, 0};
    ASSERT_TRUE(SetSystemTime(&other));
    Deliver(Rmc("101010", 'A', "020205"));
    EXPECT_EQ(Utc().wYear, 2020);
}

TEST_F(GpsFunction, RecordAndValidityRule) {
    SYSTEMTIME clock{2019, 3, 0, 28, 12, 34, 10, 0};
    ASSERT_TRUE(SetSystemTime(&clock));
    Connect();
    // 2-D fix in the clock's minute: not valid (the first valid record needs a 3-D fix).
    Deliver(kGsa2 + Gga("123411", "3730.0834", "12700.0000") + Rmc("123411", 'V', "280319", "3730.0834"));
    GpsDataToMem r = ReadShared();
    EXPECT_EQ(r.present, 1u);
    EXPECT_EQ(r.valid, 0u);
    EXPECT_FALSE(fn.FirstValidFixSeen());
    LONG lonSec = 1, latSec = 1;
    EXPECT_FALSE(fn.GetGpsPosition(&lonSec, &latSec));
    EXPECT_EQ(latSec, 0);

    // 3-D fix whose minute agrees with the clock: valid, and every later 3-D fix too.
    ASSERT_TRUE(SetSystemTime(&clock));
    Deliver(kGsa3 + Gga("123412", "3730.0834", "12700.0000") + Rmc("123412", 'V', "280319", "3730.0834"));
    r = ReadShared();
    EXPECT_EQ(r.valid, 1u);
    EXPECT_TRUE(fn.FirstValidFixSeen());
    EXPECT_NEAR(r.latitude, 37.50139f, 1e-5f);
    EXPECT_FLOAT_EQ(r.longitude, 127.0f);
    EXPECT_EQ(r.south, 0);
    EXPECT_EQ(r.west, 0);
    EXPECT_FLOAT_EQ(r.course, 45.5f);
    EXPECT_FLOAT_EQ(r.speed, 18.52f);
    EXPECT_EQ(r.date, 20190328u);
    EXPECT_TRUE(fn.GetGpsPosition(&lonSec, &latSec));
    EXPECT_EQ(latSec, 13500500);
    EXPECT_EQ(lonSec, 45720000);
    EXPECT_EQ(host.clockSends, 1);

    Deliver(Gga("235959", "3730.0000", "12700.0000") + Rmc("235959", 'V', "010120", "3730.0000", "12700.0000"));
    r = ReadShared();
    EXPECT_EQ(r.valid, 1u);  // clock no longer has to agree
    fn.GetGpsPosition(&lonSec, &latSec);
    EXPECT_EQ(latSec, 13500000);
    Deliver(kGsa2);
    EXPECT_EQ(ReadShared().valid, 0u);
    EXPECT_EQ(host.clockSends, 1);  // the black-box clock went out once
    EXPECT_GE(host.blackBoxRecords, 4);
}

TEST_F(GpsFunction, SouthAndWestFollowRmc) {
    Connect();
    Deliver(WithChecksum("GPRMC,010101,A,3330.0000,S,07030.0000,W,0,0,010120,,") + "\r\n" +
            WithChecksum("GPGGA,010101,3330.0000,S,07030.0000,W,1,08,0.9,50.0,M,,,,") + "\r\n");
    GpsDataToMem r = ReadShared();
    EXPECT_EQ(r.south, 1);
    EXPECT_EQ(r.west, 1);
    EXPECT_FLOAT_EQ(r.latitude, -33.5f);
    EXPECT_FLOAT_EQ(r.longitude, -70.5f);
}

TEST_F(GpsFunction, NavigationFixIsRepublished) {
    unsigned char rec[kNaviFixRecordSize] = {};
    auto put = [&](int off, std::int32_t v) { std::memcpy(rec + off, &v, 4); };
    SYSTEMTIME local;
    GetLocalTime(&local);
    put(0, static_cast<std::int32_t>(kNaviFixMagic));
    put(20, 45720000);
    put(24, 13500000);
    put(28, 80);
    put(32, 270);
    put(36, 1);
    put(40, local.wYear * 10000 + local.wMonth * 100 + local.wDay);
    put(44, local.wHour * 3600 + local.wMinute * 60 + local.wSecond);
    ASSERT_TRUE(fn.SetNaviGpsData(rec, sizeof rec));
    GpsDataToMem r = ReadShared();
    EXPECT_FLOAT_EQ(r.latitude, 37.5f);
    EXPECT_FLOAT_EQ(r.longitude, 127.0f);
    EXPECT_FLOAT_EQ(r.speed, 80.0f);
    EXPECT_FLOAT_EQ(r.course, 270.0f);
    // A clock-minute race at the turn of a minute can make the first record invalid; the rule is
    // then checked on the second record.
    EXPECT_EQ(r.valid, fn.FirstValidFixSeen() ? 1u : 0u);
    put(36, 0);
    put(24, -13500000);
    ASSERT_TRUE(fn.SetNaviGpsData(rec, sizeof rec));
    r = ReadShared();
    EXPECT_EQ(r.valid, 0u);
    EXPECT_EQ(r.south, 1);
    EXPECT_FALSE(fn.SetNaviGpsData(rec, 20));
}

TEST_F(GpsFunction, PortPolicy) {
    wce::reg::SetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"ValidTime", 0);
    host.navRunning = true;
    EXPECT_EQ(fn.ConnectGPSPort(&sink, FALSE, 7, 9600), 0);
    EXPECT_FALSE(fn.HoldsGpsPort());
    EXPECT_EQ(fn.ConnectGPSPort(&sink, TRUE, 7, 9600), 1);
    EXPECT_TRUE(fn.HoldsGpsPort());
    EXPECT_EQ(host.timer16, 1);
    EXPECT_EQ(fn.ConnectGPSPort(&sink, TRUE, 7, 9600), 0);  // already held
    // Not forced: kept while the navigation program runs, or while the clock is not valid.
    EXPECT_EQ(fn.DisconnectGPSPort(FALSE), 0);
    EXPECT_TRUE(fn.HoldsGpsPort());
    EXPECT_EQ(host.timer16, -1);
    host.navRunning = false;
    EXPECT_EQ(fn.DisconnectGPSPort(FALSE), 0);
    EXPECT_EQ(wce::reg::GetDword(HKEY_LOCAL_MACHINE, u"Software\\Vantelric", u"ValidTime", 7), 0u);
    wce::reg::SetDword(HKEY_CURRENT_USER, u"Software\\Vantelric", u"ValidTime", 1);
    host.contivo = 1;
    host.timer16 = 1;
    EXPECT_EQ(fn.DisconnectGPSPort(FALSE), 0);
    EXPECT_EQ(host.timer16, 1);  // kept running for Contivo
    host.contivo = 0;
    EXPECT_NE(fn.DisconnectGPSPort(FALSE), 0);
    EXPECT_FALSE(fn.HoldsGpsPort());
    EXPECT_EQ(host.logThread, -1);
    EXPECT_EQ(fn.DisconnectGPSPort(TRUE), 0);  // nothing open
    fn.OnGpsReceived(0, 0);                    // not held: ignored
}

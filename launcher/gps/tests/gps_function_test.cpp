// GPS record publication and clock setting: the record as readers see it, the validity rule, the
// clock tries and the reference date, the navigation path and the port policy.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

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

// Each hemisphere on its own, so that a south flag taken from the longitude (or the other way
// round) shows.
TEST_F(GpsFunction, SouthAndWestFollowRmc) {
    Connect();
    const struct {
        const char *lat, *ns, *lon, *ew;
        int south, west;
        float latitude, longitude;
    } cases[] = {
        {"3330.0000", "S", "07030.0000", "E", 1, 0, -33.5f, 70.5f},
        {"3330.0000", "N", "07030.0000", "W", 0, 1, 33.5f, -70.5f},
        {"3330.0000", "S", "07030.0000", "W", 1, 1, -33.5f, -70.5f},
        {"3330.0000", "N", "07030.0000", "E", 0, 0, 33.5f, 70.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ns) + c.ew);
        std::string where = std::string(c.lat) + "," + c.ns + "," + c.lon + "," + c.ew;
        Deliver(WithChecksum("GPRMC,010101,A," + where + ",0,0,010120,,") + "\r\n" +
                WithChecksum("GPGGA,010101," + where + ",1,08,0.9,50.0,M,,,,") + "\r\n");
        GpsDataToMem r = ReadShared();
        EXPECT_EQ(r.south, c.south);
        EXPECT_EQ(r.west, c.west);
        EXPECT_FLOAT_EQ(r.latitude, c.latitude);
        EXPECT_FLOAT_EQ(r.longitude, c.longitude);
    }
}

// The navigation program's 136-byte fix record: longitude and latitude (hundredths of arc seconds),
// speed, course, fix, local date (yyyymmdd) and local time (seconds of the day).
struct NaviFix {
    std::int32_t longitude = 45720000, latitude = 13500000, speed = 80, course = 270, fix = 1, date = 0, time = 0;
    std::vector<unsigned char> Bytes() const {
        std::vector<unsigned char> rec(kNaviFixRecordSize, 0);
        auto put = [&](int off, std::int32_t v) { std::memcpy(rec.data() + off, &v, 4); };
        put(0, static_cast<std::int32_t>(kNaviFixMagic));
        put(20, longitude);
        put(24, latitude);
        put(28, speed);
        put(32, course);
        put(36, fix);
        put(40, date);
        put(44, time);
        return rec;
    }
};

// A fix record stamped with the local clock's date and minute, the clock set well inside a minute
// so that it cannot turn during the case.
NaviFix NaviFixNow() {
    SYSTEMTIME utc{2019, 3, 0, 15, 3, 20, 5, 0};
    EXPECT_TRUE(SetSystemTime(&utc));
    SYSTEMTIME local;
    GetLocalTime(&local);
    NaviFix f;
    f.date = local.wYear * 10000 + local.wMonth * 100 + local.wDay;
    f.time = local.wHour * 3600 + local.wMinute * 60 + local.wSecond;
    return f;
}

TEST_F(GpsFunction, NavigationFixIsRepublished) {
    NaviFix f = NaviFixNow();
    auto rec = f.Bytes();
    ASSERT_TRUE(fn.SetNaviGpsData(rec.data(), static_cast<DWORD>(rec.size())));
    GpsDataToMem r = ReadShared();
    EXPECT_EQ(r.present, 1u);
    EXPECT_EQ(r.valid, 1u);
    EXPECT_FLOAT_EQ(r.latitude, 37.5f);
    EXPECT_FLOAT_EQ(r.longitude, 127.0f);
    EXPECT_FLOAT_EQ(r.speed, 80.0f);
    EXPECT_FLOAT_EQ(r.course, 270.0f);
    EXPECT_EQ(r.date, static_cast<std::uint32_t>(f.date));
    EXPECT_EQ(host.clockSends, 1);
    EXPECT_FALSE(fn.SetNaviGpsData(rec.data(), 20));
}

// Until a first record is valid, a record is valid only with a fix and the clock's date and
// minute; after one, any record with a fix is.
TEST_F(GpsFunction, NavigationFixValidityRule) {
    const struct {
        const char* what;
        bool afterValid;   // a valid record came first
        int days, minutes; // the record's distance from the clock
        std::int32_t fix;
        std::uint32_t valid;
    } cases[] = {
        {"first: this date and minute", false, 0, 0, 1, 1},
        {"first: another minute", false, 0, 1, 1, 0},
        {"first: the minute before", false, 0, -1, 1, 0},
        {"first: another date", false, 1, 0, 1, 0},
        {"first: no fix", false, 0, 0, 0, 0},
        {"later: another date and minute", true, 1, 7, 1, 1},
        {"later: no fix", true, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CLaunGpsFunction f{&host};
        if (c.afterValid) {
            auto first = NaviFixNow().Bytes();
            ASSERT_TRUE(f.SetNaviGpsData(first.data(), static_cast<DWORD>(first.size())));
            ASSERT_EQ(ReadShared().valid, 1u);
        }
        NaviFix fix = NaviFixNow();
        fix.date += c.days;
        fix.time += c.minutes * 60;
        fix.fix = c.fix;
        auto rec = fix.Bytes();
        ASSERT_TRUE(f.SetNaviGpsData(rec.data(), static_cast<DWORD>(rec.size())));
        EXPECT_EQ(ReadShared().valid, c.valid);
        EXPECT_EQ(f.FirstValidFixSeen(), c.afterValid || c.valid == 1);
    }
}

// Each hemisphere on its own, as for the receiver's sentences.
TEST_F(GpsFunction, NavigationFixSouthAndWest) {
    const struct {
        std::int32_t longitude, latitude;
        int south, west;
    } cases[] = {
        {45720000, -13500000, 1, 0},
        {-45720000, 13500000, 0, 1},
        {-45720000, -13500000, 1, 1},
        {45720000, 13500000, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.longitude) + " " + std::to_string(c.latitude));
        NaviFix f = NaviFixNow();
        f.longitude = c.longitude;
        f.latitude = c.latitude;
        auto rec = f.Bytes();
        ASSERT_TRUE(fn.SetNaviGpsData(rec.data(), static_cast<DWORD>(rec.size())));
        GpsDataToMem r = ReadShared();
        EXPECT_EQ(r.south, c.south);
        EXPECT_EQ(r.west, c.west);
        EXPECT_FLOAT_EQ(r.latitude, c.latitude < 0 ? -37.5f : 37.5f);
        EXPECT_FLOAT_EQ(r.longitude, c.longitude < 0 ? -127.0f : 127.0f);
    }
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

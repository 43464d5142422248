// The GPS diagnostic records: the keep rule (one record a day, the better one kept), the files as
// written, and the GPS log's second by second: the first signal, the time to first fix with its
// frame timer, the signal record after five minutes of 3-D fix, and the thread's end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/GpsDiagRecords.h"
#include "launcher/LaunFunction.h"
#include "launcher/tests/func_fakes.h"
#include "launcher/tests/func_util.h"
#include "platform/afx/afxwin.h"
#include "platform/core/clock.h"
#include "platform/core/sync.h"

namespace {

using functest::FakeFrameSide;
using functest::FakeSystemIo;

// Drives CLaunFunction with a fake system and a fake frame, then reads the record files back from
// disk as raw structs. The day of a record comes from the local clock, so the GpsDiag fixture lets
// tests set the date and puts the clock back afterwards. GpsLog builds on it: tests fill the
// parser's satellite slots and fix mode by hand and pass tick values to GpsLogStep, so minutes of
// logging pass without waiting. The last test alone starts the real logging thread.
SYSTEMTIME Day(int y, int m, int d, int hour = 12) {
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>(m);
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(hour);
    return t;
}

// One pair of values goes through both rules, which point opposite ways: a higher SNR is better, a
// shorter time is better. Stored 40 against a new 30 on one day is therefore Keep for SNR and
// Overwrite for the time. An equal value overwrites in both.
TEST(GpsDiagKeepRule, Table) {
    struct {
        const char* name;
        bool haveLast;
        SYSTEMTIME lastDay;
        int lastValue;
        SYSTEMTIME nextDay;
        int nextValue;
        DiagWrite cn;    // values as average SNR
        DiagWrite ttff;  // values as time to first fix
    } cases[] = {
        {"empty file", false, {}, 0, Day(2013, 8, 7), 30, DiagWrite::Append, DiagWrite::Append},
        {"another day", true, Day(2013, 8, 6, 23), 40, Day(2013, 8, 7, 0), 30, DiagWrite::Append, DiagWrite::Append},
        {"same day, another year", true, Day(2012, 8, 7), 40, Day(2013, 8, 7), 30, DiagWrite::Append, DiagWrite::Append},
        {"same day, stored higher", true, Day(2013, 8, 7, 1), 40, Day(2013, 8, 7, 22), 30, DiagWrite::Keep,
         DiagWrite::Overwrite},
        {"same day, equal", true, Day(2013, 8, 7), 30, Day(2013, 8, 7), 30, DiagWrite::Overwrite, DiagWrite::Overwrite},
        {"same day, stored lower", true, Day(2013, 8, 7), 20, Day(2013, 8, 7), 30, DiagWrite::Overwrite,
         DiagWrite::Keep},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last field is 50 on both sides, so only the day and the average can decide the
        // outcome.
        GpsDiagCnRecord lastCn{c.lastDay, 0, 0, c.lastValue, 50}, nextCn{c.nextDay, 0, 0, c.nextValue, 50};
        GpsDiagTtffRecord lastT{c.lastDay, 0, 0, c.lastValue}, nextT{c.nextDay, 0, 0, c.nextValue};
        EXPECT_EQ(DecideCnWrite(c.haveLast ? &lastCn : nullptr, nextCn), c.cn);
        EXPECT_EQ(DecideTtffWrite(c.haveLast ? &lastT : nullptr, nextT), c.ttff);
    }
}

// A file that cannot be opened and an empty file both give an empty string; use Exists where the
// difference matters.
std::string ReadAll(const std::u16string& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string out(GetFileSize(h, nullptr), '\0');
    DWORD read = 0;
    if (!out.empty()) ReadFile(h, out.data(), static_cast<DWORD>(out.size()), &read, nullptr);
    CloseHandle(h);
    return out;
}

// Counts whole records from the start of the file and drops a remainder: 33 bytes of 28-byte
// records give one. The bytes are copied straight into the structs, so Record must stay trivially
// copyable and match the layout on disk.
template <typename Record>
std::vector<Record> Records(const std::u16string& path) {
    std::string bytes = ReadAll(path);
    std::vector<Record> out(bytes.size() / sizeof(Record));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(Record));
    return out;
}

// The two paths below are built from this one during static initialisation, which runs in order of
// declaration, so it has to stay first.
const std::u16string kFolder = u"\\ResidentFlash\\VxRestore\\DiagnosticData";
const std::u16string kCn = kFolder + u"\\DIAG_GPS_CN.vxr";
const std::u16string kTtff = kFolder + u"\\DIAG_GPS_TTFF.vxr";

class GpsDiag : public ::testing::Test {
protected:
    void SetUp() override {
        GetLocalTime(&saved);
        DeleteFileW(kCn.c_str());
        DeleteFileW(kTtff.c_str());
        DeleteFileW((kFolder + u"\\.keep").c_str());
        // Succeeds only on an empty directory, hence the three deletions before it. A folder left
        // by an earlier test would break the tests that need it absent.
        RemoveDirectoryW(kFolder.c_str());
        fm.SetSystemIo(&io);
        fm.SetFrameSide(&side);
    }
    // Runs after a failed ASSERT in the test body too, so a changed date does not leak into later
    // tests.
    void TearDown() override { SetLocalTime(&saved); }
    static void MakeFolder() { functest::PutFile(kFolder + u"\\.keep"); }
    // A failed ASSERT here leaves only this helper; the calling test is marked failed but runs on.
    static void Today(int y, int m, int d, int hour) {
        SYSTEMTIME t = Day(y, m, d, hour);
        ASSERT_TRUE(SetLocalTime(&t));
    }
    SYSTEMTIME saved{};
    // Both fakes are declared before fm, which is given their addresses: members are destroyed in
    // reverse order, so the fakes outlive it.
    FakeSystemIo io;
    FakeFrameSide side;
    CLaunFunction fm;
};

TEST_F(GpsDiag, NoFolderNoRecord) {
    EXPECT_EQ(fm.WriteGPSLog(30, 40), 0);
    EXPECT_EQ(fm.WriteTTFFTime(42000), 0);
    EXPECT_FALSE(functest::Exists(kFolder));  // the launcher does not make it
}

TEST_F(GpsDiag, OneRecordADayTheBetterKept) {
    MakeFolder();
    Today(2013, 8, 7, 9);
    EXPECT_EQ(fm.WriteGPSLog(30, 41), 1);
    // The result is 1 for a kept record as well as for a written one, so only the file shows which
    // happened.
    EXPECT_EQ(fm.WriteGPSLog(25, 45), 1);  // worse: kept as it was
    auto cn = Records<GpsDiagCnRecord>(kCn);
    ASSERT_EQ(cn.size(), 1u);
    EXPECT_EQ(cn[0].averageSnr, 30);
    // Still 41, not the 45 of the rejected call: a record is kept or replaced whole, and the
    // maximum has no say.
    EXPECT_EQ(cn[0].maximumSnr, 41);
    EXPECT_EQ(cn[0].written.wYear, 2013);
    EXPECT_EQ(cn[0].written.wDay, 7);
    EXPECT_EQ(cn[0].written.wHour, 9);
    EXPECT_EQ(fm.WriteGPSLog(33, 39), 1);  // better: replaces it
    cn = Records<GpsDiagCnRecord>(kCn);
    ASSERT_EQ(cn.size(), 1u);
    EXPECT_EQ(cn[0].averageSnr, 33);
    Today(2013, 8, 8, 0);
    EXPECT_EQ(fm.WriteGPSLog(20, 30), 1);  // a new day: appended
    cn = Records<GpsDiagCnRecord>(kCn);
    ASSERT_EQ(cn.size(), 2u);
    EXPECT_EQ(cn[0].averageSnr, 33);
    EXPECT_EQ(cn[1].averageSnr, 20);
    // Two records of 32 bytes: 16 for the SYSTEMTIME and four fields of 4.
    EXPECT_EQ(ReadAll(kCn).size(), 64u);

    // Going back a day is harmless to this part, since the times have their own file, still absent
    // here.
    Today(2013, 8, 7, 9);
    EXPECT_EQ(fm.WriteTTFFTime(42000), 1);
    EXPECT_EQ(fm.WriteTTFFTime(50000), 1);  // longer: kept
    EXPECT_EQ(Records<GpsDiagTtffRecord>(kTtff)[0].ttffMs, 42000);
    EXPECT_EQ(fm.WriteTTFFTime(42000), 1);  // not longer: replaces it
    EXPECT_EQ(fm.WriteTTFFTime(31000), 1);
    auto t = Records<GpsDiagTtffRecord>(kTtff);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].ttffMs, 31000);
    EXPECT_EQ(ReadAll(kTtff).size(), 28u);
}

TEST_F(GpsDiag, ACutFileIsKeptAndAppendedTo) {
    MakeFolder();
    Today(2013, 8, 7, 9);
    // Five bytes are less than one record, so there is no last record to compare with. The new one
    // goes after them: 5 + 28 = 33. Records would read it out of step, so the raw bytes are
    // checked.
    functest::PutFile(kTtff, std::string(5, 'z'));
    EXPECT_EQ(fm.WriteTTFFTime(1000), 1);
    std::string bytes = ReadAll(kTtff);
    ASSERT_EQ(bytes.size(), 33u);
    EXPECT_EQ(bytes.substr(0, 5), std::string(5, 'z'));
}

TEST_F(GpsDiag, RecordsCarryTheLastPublishedPosition) {
    MakeFolder();
    unsigned char fix[136] = {};
    // Positions go in as 1/360000 of a degree and come out in degrees: 37 * 360000 + 180000 =
    // 13500000, which is 37.5.
    std::int32_t longitude = 127 * 360000, latitude = 37 * 360000 + 180000, one = 1;
    std::memcpy(fix + 20, &longitude, 4);
    std::memcpy(fix + 24, &latitude, 4);
    std::memcpy(fix + 36, &one, 4);
    ASSERT_TRUE(fm.SetNaviGpsData(fix, sizeof fix));
    EXPECT_EQ(fm.WriteTTFFTime(1), 1);
    auto t = Records<GpsDiagTtffRecord>(kTtff);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_FLOAT_EQ(t[0].longitude, 127.0f);
    EXPECT_FLOAT_EQ(t[0].latitude, 37.5f);
}

class GpsLog : public GpsDiag {
protected:
    CNmeaParser& P() { return fm.m_cGps.Parser(); }
    void Satellite(int slot, int snr, bool used) {
        P().m_GSVSatInfo[slot].prn = static_cast<std::uint16_t>(slot + 1);
        P().m_GSVSatInfo[slot].snr = static_cast<std::uint16_t>(snr);
        P().m_GSVSatInfo[slot].used = used ? 1 : 0;
    }
    // Not zero, because a first-signal tick of 0 means that no signal has been seen yet.
    static constexpr DWORD kStart = 1000000;
};

TEST_F(GpsLog, FirstSignalTimeToFirstFixAndTheSignalRecord) {
    MakeFolder();
    P().Reset();
    // Signals at or below the threshold do not start the clock.
    Satellite(0, 25, false);
    EXPECT_TRUE(fm.GpsLogStep(kStart, 25));
    EXPECT_EQ(fm.m_dwFirstSignalTick.load(), 0u);
    // One above the threshold of 25 is enough, even for a satellite not used in the fix.
    Satellite(1, 26, false);
    EXPECT_TRUE(fm.GpsLogStep(kStart + 1000, 25));
    EXPECT_EQ(fm.m_dwFirstSignalTick.load(), kStart + 1000);
    EXPECT_TRUE(fm.GpsLogStep(kStart + 2000, 25));
    EXPECT_EQ(fm.m_dwFirstSignalTick.load(), kStart + 1000);  // the first one stays

    // The 3-D fix: the time from the first signal, handed to the frame's timer 80.
    P().m_btGSAFixMode = 3;
    Satellite(0, 30, true);
    Satellite(1, 40, true);
    Satellite(2, 0, true);     // no SNR: not counted
    Satellite(3, 50, false);   // not in the fix: not counted
    Satellite(32, 60, true);   // past the slots looked at
    EXPECT_TRUE(fm.GpsLogStep(kStart + 43000, 25));
    EXPECT_TRUE(fm.m_bTTFFRecorded.load());
    // 43000 - 1000: counted from the step that saw the first signal, not from the first step.
    EXPECT_EQ(fm.m_dwTTFF.load(), 42000u);
    EXPECT_EQ(side.TimerCount(80), 1);
    EXPECT_EQ(side.timers.back().second, 30000u);
    EXPECT_EQ(fm.m_dwFirstFixTick, kStart + 43000);

    // Five minutes of fix later the signal record is written and the log is done.
    EXPECT_TRUE(fm.GpsLogStep(kStart + 43000 + 299999, 25));
    EXPECT_FALSE(functest::Exists(kCn));
    EXPECT_FALSE(fm.GpsLogStep(kStart + 43000 + 300000, 25));
    EXPECT_TRUE(fm.m_bGPSLogExit.load());
    auto cn = Records<GpsDiagCnRecord>(kCn);
    ASSERT_EQ(cn.size(), 1u);
    // Only slots 0 and 1 count: (30 + 40) / 2 = 35. Counting slot 2 as well would give 23, and
    // slot 3 would raise the maximum to 50.
    EXPECT_EQ(cn[0].averageSnr, 35);
    EXPECT_EQ(cn[0].maximumSnr, 40);
    // The steps after the fix did not set the timer again.
    EXPECT_EQ(side.TimerCount(80), 1);
}

TEST_F(GpsLog, WithoutASignalFirstTheTimeIsZeroAndWithoutTheFolderTheLogGoesOn) {
    P().Reset();
    P().m_btGSAFixMode = 3;
    Satellite(0, 30, true);
    EXPECT_TRUE(fm.GpsLogStep(kStart, 0));
    EXPECT_EQ(fm.m_dwTTFF.load(), 0u);
    // The five minutes are over from the first pass on, but without the folder nothing can be
    // written, so each step asks to go on and a later one tries again.
    for (DWORD t = 300000; t <= 900000; t += 300000) EXPECT_TRUE(fm.GpsLogStep(kStart + t, 0));
    EXPECT_FALSE(fm.m_bSignalLogWritten.load());
    // The fix lost at the five minutes: no record then.
    MakeFolder();
    P().m_btGSAFixMode = 2;
    EXPECT_TRUE(fm.GpsLogStep(kStart + 1000000, 0));
    EXPECT_FALSE(fm.m_bSignalLogWritten.load());
    P().m_btGSAFixMode = 3;
    // Written at once when the fix returns: losing it did not restart the five minutes, which run
    // from the first fix.
    EXPECT_FALSE(fm.GpsLogStep(kStart + 1001000, 0));
}

TEST_F(GpsLog, ThreadEndsOnceBothRecordsAreWritten) {
    io.realSleep = true;
    ASSERT_EQ(fm.StartGPSLog(), 1);
    fm.ResumeGPSLog();
    EXPECT_TRUE(fm.m_bGPSLogRunning.load());
    fm.SuspendGPSLog();
    EXPECT_FALSE(fm.m_bGPSLogRunning.load());
    fm.m_bTTFFRecorded = TRUE;
    fm.m_bSignalLogWritten = TRUE;
    fm.ResumeGPSLog();  // both written: nothing to resume
    EXPECT_FALSE(fm.m_bGPSLogRunning.load());
    // With one record open again ResumeGPSLog takes effect; the flag is set once more only after
    // that, so the thread is running when it finds both done.
    fm.m_bSignalLogWritten = FALSE;
    fm.ResumeGPSLog();
    fm.m_bSignalLogWritten = TRUE;
    // The thread's next second sees both records and ends by itself.
    EXPECT_EQ(WaitForSingleObject(fm.m_pThreadGPSLog->m_hThread, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    fm.EndGPSLog();
    EXPECT_EQ(fm.m_pThreadGPSLog, nullptr);
}

}  // namespace

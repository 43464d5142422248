// The device clock: calendar conversions, local time UTC+9, setting the clock for every process of the
// root (never the host's), ticks and sleeping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/core/clock.h"
#include "platform/core/handles.h"
#include "platform/core/kernel.h"
#include "tests/support/child.h"

namespace {

// Joins the halves as unsigned, so the low half is not sign-extended into the high one. The result
// counts 100 ns units since 1601.
std::int64_t Value(const FILETIME& ft) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}
FILETIME Ft(std::int64_t v) {
    return FILETIME{static_cast<DWORD>(static_cast<std::uint64_t>(v) & 0xFFFFFFFFu),
                    static_cast<DWORD>(static_cast<std::uint64_t>(v) >> 32)};
}
// Does no range check, so the tests can also build impossible dates with it. wDayOfWeek stays 0
// whatever the date, which shows that the conversions do not depend on it.
SYSTEMTIME St(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(s);
    st.wMilliseconds = static_cast<WORD>(ms);
    return st;
}
// Uses EXPECT because the ASSERT macros return without a value and so do not compile in a function
// that returns one.
std::int64_t ToValue(const SYSTEMTIME& st) {
    FILETIME ft;
    EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
    return Value(ft);
}

// Each test starts and ends with the device clock equal to the host clock and the zone at UTC+9.
class Clock : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // The offset and the zone belong to the device root and outlive a test, so a test that sets
    // them would otherwise change the outcome of the next. The zone is given here as minutes east
    // of UTC, the opposite sign of TIME_ZONE_INFORMATION::Bias.
    static void Reset() {
        wce::kernel::SetClockOffset100ns(0);
        wce::kernel::SetTimeZoneBiasMinutes(540);
    }
};

TEST_F(Clock, FileTimeSystemTimeRoundTrips) {
    struct Case {
        SYSTEMTIME st;
        std::int64_t value;
        int dayOfWeek;
    } cases[] = {
        {St(1601, 1, 1), 0, 1},
        {St(1970, 1, 1), 116444736000000000, 4},
        {St(2000, 2, 29, 12, 34, 56, 789), 125963012967890000, 2},  // leap day of a year divisible by 400
        {St(1900, 3, 1), 94405824000000000, 4},                     // 1900 has no Feb 29
        {St(2038, 1, 19, 3, 14, 8), 137919572480000000, 2},         // past the 32-bit time_t limit
        {St(2100, 2, 28, 23, 59, 59, 999), 157520159999990000, 0},
        {St(9999, 12, 31, 23, 59, 59), 2650467743990000000, 5},
    };
    // Goes both ways for each case: fields to value, then value back to fields. The weekday is
    // compared with its own column, since St leaves it 0. The 1970 value is the 11644473600
    // seconds between 1601 and 1970 times 10000000.
    for (const auto& c : cases) {
        EXPECT_EQ(ToValue(c.st), c.value) << c.st.wYear;
        FILETIME ft = Ft(c.value);
        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(back.wYear, c.st.wYear);
        EXPECT_EQ(back.wMonth, c.st.wMonth);
        EXPECT_EQ(back.wDay, c.st.wDay);
        EXPECT_EQ(back.wHour, c.st.wHour);
        EXPECT_EQ(back.wMinute, c.st.wMinute);
        EXPECT_EQ(back.wSecond, c.st.wSecond);
        EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
        EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek) << c.st.wYear;
    }
    // The largest FILETIME converts; the sign bit is refused.
    FILETIME max = Ft(INT64_MAX);
    // The two directions have different limits: this value reads as year 30828, while
    // InvalidDatesAreRefused expects a SYSTEMTIME of that year to be refused.
    SYSTEMTIME st;
    ASSERT_TRUE(FileTimeToSystemTime(&max, &st));
    EXPECT_EQ(st.wYear, 30828);
    FILETIME bad{0, 0x80000000u};
    // Clearing the error first proves that the code checked below comes from this call and is not
    // left over from an earlier one.
    SetLastError(0);
    EXPECT_FALSE(FileTimeToSystemTime(&bad, &st));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Clock, InvalidDatesAreRefused) {
    // Each entry breaks a single rule: a day missing from its month, month 13, day 0, an hour,
    // minute, second or millisecond one past its limit, or a year outside the range.
    SYSTEMTIME bad[] = {St(2023, 2, 29), St(1900, 2, 29), St(2024, 13, 1), St(2024, 4, 31), St(2024, 1, 0),
                        St(2024, 1, 1, 24), St(2024, 1, 1, 0, 60), St(2024, 1, 1, 0, 0, 60),
                        St(2024, 1, 1, 0, 0, 0, 1000), St(1600, 12, 31), St(30828, 1, 1)};
    SYSTEMTIME before;
    GetSystemTime(&before);
    for (const auto& st : bad) {
        FILETIME ft;
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        SetLastError(0);
        EXPECT_FALSE(SetSystemTime(&st));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_FALSE(SetLocalTime(&st));
    }
    EXPECT_FALSE(SetSystemTime(nullptr));
    // The exact comparison works because the fixture set the offset to 0 and each setter call
    // above was refused.
    EXPECT_EQ(wce::kernel::ClockOffset100ns(), 0);  // nothing was stored
    // Feb 29 of a leap year is fine.
    SYSTEMTIME leap = St(2024, 2, 29);
    FILETIME ft;
    EXPECT_TRUE(SystemTimeToFileTime(&leap, &ft));
}

TEST_F(Clock, LocalTimeIsUtcPlusNine) {
    // The late hour makes the zone shift cross midnight: 23:30 on the 7th plus 9 hours is 08:30 on
    // the 8th, so the day is tested along with the hour.
    FILETIME utc = Ft(ToValue(St(2012, 8, 7, 23, 30)));
    FILETIME local;
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    SYSTEMTIME st;
    FileTimeToSystemTime(&local, &st);
    EXPECT_EQ(st.wDay, 8);
    EXPECT_EQ(st.wHour, 8);
    EXPECT_EQ(st.wMinute, 30);
    FILETIME back;
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    // An exact match: the way back must subtract just what the way out added.
    EXPECT_EQ(CompareFileTime(&back, &utc), 0);
    EXPECT_EQ(CompareFileTime(&utc, &local), -1);
    EXPECT_EQ(CompareFileTime(&local, &utc), 1);

    SYSTEMTIME sysNow, localNow;
    GetSystemTime(&sysNow);
    GetLocalTime(&localNow);
    std::int64_t diff = ToValue(localNow) - ToValue(sysNow);
    // The two clocks are read one after the other, so the difference may exceed 9 hours slightly;
    // 2e7 units allow 2 seconds.
    EXPECT_NEAR(static_cast<double>(diff), 9 * 3600 * 1e7, 2e7);

    TIME_ZONE_INFORMATION tzi;
    EXPECT_EQ(GetTimeZoneInformation(&tzi), TIME_ZONE_ID_UNKNOWN);
    // Bias is what must be added to local time to get UTC, so nine hours ahead is -540.
    EXPECT_EQ(tzi.Bias, -540);
    EXPECT_EQ(tzi.DaylightDate.wMonth, 0);
    EXPECT_EQ(std::u16string(tzi.StandardName), u"Korea Standard Time");
}

TEST_F(Clock, TimeZoneCanBeChangedButNotToDaylightRules) {
    TIME_ZONE_INFORMATION tzi{};
    tzi.Bias = -60;  // UTC+1
    ASSERT_TRUE(SetTimeZoneInformation(&tzi));
    FILETIME utc = Ft(ToValue(St(2020, 1, 1, 12))), local;
    FileTimeToLocalFileTime(&utc, &local);
    // One hour in 100 ns units: the new zone applies to conversions at once.
    EXPECT_EQ(Value(local) - Value(utc), 3600LL * 10000000);
    TIME_ZONE_INFORMATION got;
    GetTimeZoneInformation(&got);
    EXPECT_EQ(got.Bias, -60);

    // A nonzero month is what marks a daylight rule as present. Bias still holds the accepted -60,
    // so the refusal can only come from the daylight fields.
    tzi.DaylightDate.wMonth = 3;
    tzi.DaylightBias = -60;
    SetLastError(0);
    EXPECT_FALSE(SetTimeZoneInformation(&tzi));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    TIME_ZONE_INFORMATION far{};
    // -900 minutes would be UTC+15, which is out of range.
    far.Bias = -15 * 60;
    EXPECT_FALSE(SetTimeZoneInformation(&far));
    GetTimeZoneInformation(&got);
    // Still the value of the one accepted call, so neither refused call stored part of its input.
    EXPECT_EQ(got.Bias, -60);
}

// Child: exits 0 when the device clock reads 2030-05-06 07:08 UTC.
HU_CHILD(check_clock) {
    SYSTEMTIME st;
    GetSystemTime(&st);
    // Seconds are left out because the clock keeps running while the child starts. The parent sets
    // 07:08:09, which leaves about 50 seconds before the minute changes.
    return (st.wYear == 2030 && st.wMonth == 5 && st.wDay == 6 && st.wHour == 7 && st.wMinute == 8) ? 0 : 1;
}

TEST_F(Clock, SettingTheClockReachesOtherProcessesButNotTheHost) {
    // Taken from the C library and not from the device clock, so it shows whether the host's own
    // time was moved.
    std::time_t hostBefore = std::time(nullptr);
    SYSTEMTIME target = St(2030, 5, 6, 7, 8, 9);
    ASSERT_TRUE(SetSystemTime(&target));

    SYSTEMTIME now;
    GetSystemTime(&now);
    EXPECT_EQ(now.wYear, 2030);
    EXPECT_EQ(now.wMonth, 5);
    // The target was passed with weekday 0, so the 1 must have been computed from the date.
    EXPECT_EQ(now.wDayOfWeek, 1);  // a Monday, filled in by the getter
    // 1904281689 is 2030-05-06 07:08:09 UTC in seconds since 1970; the tolerance covers the time
    // since the clock was set.
    EXPECT_NEAR(static_cast<double>(wce::DeviceTimeT()), 1904281689.0, 5.0);
    EXPECT_EQ(hu::StartChild("check_clock").Wait(), 0);
    // The device clock jumped to a fixed date; the host may have advanced only by the run time of
    // the test.
    EXPECT_LT(std::abs(std::time(nullptr) - hostBefore), 60);

    // Local time setters take the zone into account.
    SYSTEMTIME local = St(2012, 8, 7, 10, 0, 0);
    ASSERT_TRUE(SetLocalTime(&local));
    GetSystemTime(&now);
    EXPECT_EQ(now.wYear, 2012);
    EXPECT_EQ(now.wDay, 7);
    // 10:00 local minus 9 hours is 01:00 UTC on the same day.
    EXPECT_EQ(now.wHour, 1);
    GetLocalTime(&now);
    EXPECT_EQ(now.wHour, 10);
}

TEST_F(Clock, TicksAndSleep) {
    DWORD t0 = GetTickCount();
    // A zero sleep must return as well; the lower bound below rests on the 30 ms sleep alone.
    Sleep(0);
    Sleep(30);
    DWORD t1 = GetTickCount();
    // One less than the 30 ms asked for, because both readings are cut to whole milliseconds.
    EXPECT_GE(t1 - t0, 29u);  // unsigned difference: correct across the 32-bit wrap
    // Also catches a tick count that runs backwards, since the unsigned difference would then be
    // huge.
    EXPECT_LT(t1 - t0, 60000u);
}

}  // namespace

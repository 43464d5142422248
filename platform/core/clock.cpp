// The device clock over the host clock and the kernel's shared offset, and calendar conversions.
#include "platform/core/clock.h"
#include "platform/core/threads.h"

#include <sched.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <limits>

#include "platform/core/handles.h"
#include "platform/core/kernel.h"

namespace {

constexpr std::int64_t k100nsPerSecond = 10'000'000;
constexpr std::int64_t k100nsPerDay = 86'400 * k100nsPerSecond;
constexpr std::int64_t k100nsPerMinute = 60 * k100nsPerSecond;
// 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochDiff100ns = 116'444'736'000'000'000;

// Days between 1970-01-01 and the civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the very end; January and February
    // belong to the year before.
    y -= m <= 2;
    // Rounds down for negative years too, so yoe stays within 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Months run from March = 0, and (153 * month + 2) / 5 gives the days before each: April is 1,
    // so 155 / 5 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days separate 0000-03-01 from 1970-01-01. For
    // 1970-01-01, era 4 and doe 135080 give 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil, using the same March-based years and 400-year eras.
void CivilFromDays(std::int64_t z, std::int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 gives the year within the
    // era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<std::int64_t>(yoe) + era * 400 + (*m <= 2);
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1..12, as it indexes the table without a check.
unsigned DaysInMonth(unsigned y, unsigned m) {
    static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

bool ValidSystemTime(const SYSTEMTIME& st) {
    // The order matters: the month is checked before DaysInMonth uses it. wDayOfWeek is not
    // examined.
    return st.wYear >= 1601 && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
           st.wDay <= DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 &&
           st.wMilliseconds < 1000;
}

// Values with the top bit set turn negative here, so callers test FileTimeValid first.
std::int64_t ToValue(const FILETIME& ft) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

FILETIME FromValue(std::int64_t v) {
    auto u = static_cast<std::uint64_t>(v);
    return FILETIME{static_cast<DWORD>(u & 0xFFFFFFFFu), static_cast<DWORD>(u >> 32)};
}

bool FileTimeValid(const FILETIME& ft) { return (ft.dwHighDateTime & 0x80000000u) == 0; }

// SYSTEMTIME (already validated) -> 100-ns since 1601.
std::int64_t SystemToValue(const SYSTEMTIME& st) {
    std::int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay);
    std::int64_t secs = ((days * 24 + st.wHour) * 60 + st.wMinute) * 60 + st.wSecond;
    return secs * k100nsPerSecond + st.wMilliseconds * 10'000 + kEpochDiff100ns;
}

// 100-ns since 1601 (0 .. INT64_MAX) -> SYSTEMTIME with the day of the week.
SYSTEMTIME ValueToSystem(std::int64_t v) {
    // v is never negative here, so division and remainder split it cleanly into whole days and
    // time of day.
    std::int64_t days1601 = v / k100nsPerDay;
    std::int64_t rest = v % k100nsPerDay;
    std::int64_t y;
    unsigned m, d;
    CivilFromDays(days1601 + DaysFromCivil(1601, 1, 1), &y, &m, &d);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    st.wDayOfWeek = static_cast<WORD>((days1601 + 1) % 7);  // 1601-01-01 was a Monday
    std::int64_t secs = rest / k100nsPerSecond;
    st.wHour = static_cast<WORD>(secs / 3600);
    st.wMinute = static_cast<WORD>(secs / 60 % 60);
    st.wSecond = static_cast<WORD>(secs % 60);
    // Anything below a millisecond is cut off, so a FILETIME does not always survive a round trip
    // through SYSTEMTIME.
    st.wMilliseconds = static_cast<WORD>(rest % k100nsPerSecond / 10'000);
    return st;
}

std::int64_t HostNow100ns() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * k100nsPerSecond + ts.tv_nsec / 100 + kEpochDiff100ns;
}

// Positive east of UTC, the opposite sign to TIME_ZONE_INFORMATION: 540 minutes is added to UTC to
// get local time.
std::int64_t BiasValue() { return static_cast<std::int64_t>(wce::kernel::TimeZoneBiasMinutes()) * k100nsPerMinute; }

// The setters keep the device clock between 1601 and 30828, so only the lower end needs a guard.
std::int64_t ClampValue(std::int64_t v) { return v < 0 ? 0 : v; }

BOOL Fail(DWORD err) {
    SetLastError(err);
    return FALSE;
}

BOOL SetDeviceNow(std::int64_t utc) {
    // Only the difference from the host clock is stored, so the device clock keeps running with
    // the host and follows any later change to it.
    wce::kernel::SetClockOffset100ns(utc - HostNow100ns());
    return TRUE;
}

// out must hold 32 characters. Zones other than 540 get the same text for both names: 330 gives
// "UTC+05:30" and -210 gives "UTC-03:30".
void ZoneName(LONG biasMinutes, bool daylight, WCHAR* out) {
    char buf[32];
    if (biasMinutes == 540) {
        std::snprintf(buf, sizeof buf, "%s", daylight ? "Korea Daylight Time" : "Korea Standard Time");
    } else {
        LONG a = biasMinutes < 0 ? -biasMinutes : biasMinutes;
        std::snprintf(buf, sizeof buf, "UTC%c%02d:%02d", biasMinutes < 0 ? '-' : '+', static_cast<int>(a / 60),
                      static_cast<int>(a % 60));
    }
    int i = 0;
    // Stops at 31 characters to leave room for the terminating null.
    for (; buf[i] && i < 31; ++i) out[i] = static_cast<WCHAR>(buf[i]);
    out[i] = 0;
}

}  // namespace

namespace wce {

std::int64_t DeviceNow100ns() { return ClampValue(HostNow100ns() + kernel::ClockOffset100ns()); }

std::int64_t DeviceTimeT() {
    std::int64_t v = DeviceNow100ns() - kEpochDiff100ns;
    // Rounds down before 1970 as well: -1 gives second -1, where plain division would give 0.
    return v >= 0 ? v / k100nsPerSecond : -((-v + k100nsPerSecond - 1) / k100nsPerSecond);
}

}  // namespace wce

void GetSystemTime(LPSYSTEMTIME st) {
    if (st) *st = ValueToSystem(wce::DeviceNow100ns());
}

void GetLocalTime(LPSYSTEMTIME st) {
    // Clamped a second time because a zone west of UTC can push a time close to 1601 below zero.
    if (st) *st = ValueToSystem(ClampValue(wce::DeviceNow100ns() + BiasValue()));
}

BOOL SetSystemTime(const SYSTEMTIME* st) {
    if (!st || !ValidSystemTime(*st)) return Fail(ERROR_INVALID_PARAMETER);
    return SetDeviceNow(SystemToValue(*st));
}

BOOL SetLocalTime(const SYSTEMTIME* st) {
    if (!st || !ValidSystemTime(*st)) return Fail(ERROR_INVALID_PARAMETER);
    // The zone in force now is used, so changing the time zone later shifts the local time but not
    // the UTC time set here.
    std::int64_t utc = SystemToValue(*st) - BiasValue();
    if (utc < 0) return Fail(ERROR_INVALID_PARAMETER);  // before 1601 in UTC
    return SetDeviceNow(utc);
}

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION tzi) {
    if (!tzi) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    *tzi = TIME_ZONE_INFORMATION{};
    LONG bias = wce::kernel::TimeZoneBiasMinutes();
    // The kernel value is local minus UTC while Bias is UTC minus local, so 540 becomes -540. The
    // date fields stay zero, meaning no daylight-time changes.
    tzi->Bias = -bias;
    ZoneName(bias, false, tzi->StandardName);
    ZoneName(bias, true, tzi->DaylightName);
    return TIME_ZONE_ID_UNKNOWN;
}

BOOL SetTimeZoneInformation(const TIME_ZONE_INFORMATION* tzi) {
    if (!tzi) return Fail(ERROR_INVALID_PARAMETER);
    if (tzi->DaylightDate.wMonth != 0) return Fail(ERROR_NOT_SUPPORTED);
    // Added in 64 bits, since two extreme LONG values could overflow. DaylightBias plays no part.
    std::int64_t bias = static_cast<std::int64_t>(tzi->Bias) + tzi->StandardBias;
    // -840 is UTC+14 and 720 is UTC-12. The check also makes the narrowing cast below lossless.
    if (bias < -14 * 60 || bias > 12 * 60) return Fail(ERROR_INVALID_PARAMETER);
    wce::kernel::SetTimeZoneBiasMinutes(static_cast<std::int32_t>(-bias));
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
    if (!st || !ft || !ValidSystemTime(*st)) return Fail(ERROR_INVALID_PARAMETER);
    *ft = FromValue(SystemToValue(*st));
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
    if (!ft || !st || !FileTimeValid(*ft)) return Fail(ERROR_INVALID_PARAMETER);
    *st = ValueToSystem(ToValue(*ft));
    return TRUE;
}

// Applies the current zone offset whatever the date of the file time, as there is no daylight time
// or zone history.
BOOL FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local) {
    if (!ft || !local || !FileTimeValid(*ft)) return Fail(ERROR_INVALID_PARAMETER);
    std::int64_t v = ToValue(*ft) + BiasValue();
    if (v < 0) return Fail(ERROR_INVALID_PARAMETER);  // also catches overflow past INT64_MAX
    *local = FromValue(v);
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft) {
    if (!local || !ft || !FileTimeValid(*local)) return Fail(ERROR_INVALID_PARAMETER);
    std::int64_t v = ToValue(*local) - BiasValue();
    // A local time less than the zone offset after 1601 falls before 1601 in UTC and cannot be
    // represented.
    if (v < 0) return Fail(ERROR_INVALID_PARAMETER);
    *ft = FromValue(v);
    return TRUE;
}

// Compares as unsigned, so values with the top bit set, which the conversions refuse, still sort
// as the largest. Both pointers must be valid.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
    std::uint64_t x = (static_cast<std::uint64_t>(a->dwHighDateTime) << 32) | a->dwLowDateTime;
    std::uint64_t y = (static_cast<std::uint64_t>(b->dwHighDateTime) << 32) | b->dwLowDateTime;
    return x < y ? -1 : (x > y ? 1 : 0);
}

DWORD GetTickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The monotonic clock is unaffected by SetSystemTime. The cast below wraps after about 49.7
    // days, so elapsed time should be taken by DWORD subtraction: 0x10 - 0xFFFFFFF0 is still 32
    // ms.
    auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000u;
    return static_cast<DWORD>(ms);
}

void Sleep(DWORD ms) {
    // A sleep is a pause point: a pause or stop asked by another thread takes effect here.
    wce::ThreadSleep(ms);
}

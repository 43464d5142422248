// The device clock: the host clock plus an offset shared by every process of the device root, the
// time zone (Korea, UTC+9, by default), FILETIME/SYSTEMTIME conversions, ticks and sleeping.
#pragma once

#include <cstdint>

#include "platform/core/types.h"

struct TIME_ZONE_INFORMATION {
    LONG Bias;  // minutes: UTC = local + Bias (Korea: -540)
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate;
    LONG StandardBias;
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate;
    LONG DaylightBias;
};
using LPTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION*;
static_assert(sizeof(TIME_ZONE_INFORMATION) == 172);

#define TIME_ZONE_ID_UNKNOWN 0u
#define TIME_ZONE_ID_STANDARD 1u
#define TIME_ZONE_ID_DAYLIGHT 2u
#define TIME_ZONE_ID_INVALID 0xFFFFFFFFu

// The getters fill in the day of the week (0 = Sunday).
void GetSystemTime(LPSYSTEMTIME st);
void GetLocalTime(LPSYSTEMTIME st);
// Sets the device clock for every program of the root (the host's clock is not touched).
// FALSE with ERROR_INVALID_PARAMETER for a NULL pointer or an invalid date or time; wDayOfWeek is ignored.
BOOL SetSystemTime(const SYSTEMTIME* st);
BOOL SetLocalTime(const SYSTEMTIME* st);

// No daylight saving time: returns TIME_ZONE_ID_UNKNOWN with the zone's bias and names.
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION tzi);
// Takes Bias + StandardBias as the zone's offset (within -14 h .. +12 h). Daylight-time rules are not
// supported: a record with a DaylightDate month fails with ERROR_NOT_SUPPORTED.
BOOL SetTimeZoneInformation(const TIME_ZONE_INFORMATION* tzi);

// FILETIME: 100-ns intervals since 1601-01-01 00:00 UTC. Years 1601..30827 are valid; FILETIME values
// above 0x7FFFFFFFFFFFFFFF are refused.
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft);
BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st);
BOOL FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft);
// -1, 0 or 1.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// Milliseconds of the host's monotonic clock (the same for every process), wrapping at 32 bits.
DWORD GetTickCount();
// Sleep(0) gives up the rest of the time slice; INFINITE never returns.
void Sleep(DWORD ms);

namespace wce {

// The device clock as UTC 100-ns intervals since 1601.
std::int64_t DeviceNow100ns();
// time(): seconds since 1970-01-01 UTC of the device clock.
std::int64_t DeviceTimeT();

}  // namespace wce

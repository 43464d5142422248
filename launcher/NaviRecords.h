// The two 136-byte WM_COPYDATA records between the launcher and the navigation program: the
// navigation fix it sends, and the launcher information record the launcher answers with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/types.h"

// wParam of both WM_COPYDATA messages of the link.
inline constexpr WPARAM kNaviCopyDataWParam = 201000;
// dwData and first word of the navigation fix record (kNaviFixMagic in launcher/gps/gps_function.h).
inline constexpr std::uint32_t kNaviFixTag = 201092;
// dwData and first word of the launcher information record.
inline constexpr std::uint32_t kLauncherInfoTag = 201032;
inline constexpr DWORD kNaviRecordSize = 136;

// Navigation program -> launcher. Little-endian.
struct NaviFixRecord {
    std::uint32_t tag;           // 201092
    std::uint8_t unused0[16];
    std::int32_t longitude;      // hundredths of an arc second (1/360000 degree)
    std::int32_t latitude;       // hundredths of an arc second
    std::int32_t speed;          // km/h
    std::int32_t course;         // whole degrees
    std::int32_t fix;            // 1 or more: the position is a fix
    std::int32_t date;           // yyyymmdd
    std::int32_t timeOfDay;      // seconds since midnight
    std::uint8_t unused1[88];
};
static_assert(sizeof(NaviFixRecord) == 136);
static_assert(offsetof(NaviFixRecord, longitude) == 20 && offsetof(NaviFixRecord, latitude) == 24 &&
              offsetof(NaviFixRecord, speed) == 28 && offsetof(NaviFixRecord, course) == 32 &&
              offsetof(NaviFixRecord, fix) == 36 && offsetof(NaviFixRecord, date) == 40 &&
              offsetof(NaviFixRecord, timeOfDay) == 44 && offsetof(NaviFixRecord, unused1) == 48);

// Launcher -> navigation program, the answer to WM_TARVO_QUERY_LAUNCHER. Little-endian.
struct LauncherInfoRecord {
    std::uint32_t tag;           // 201032
    std::uint32_t one0;          // 1
    std::uint32_t one1;          // 1
    std::uint8_t zero[44];
    char className[40];          // the frame's class name, ANSI code page, NUL-terminated, <= 19 chars
    char title[40];              // the frame's title ("Launcher"), same form
};
static_assert(sizeof(LauncherInfoRecord) == 136);
static_assert(offsetof(LauncherInfoRecord, zero) == 12 && offsetof(LauncherInfoRecord, className) == 56 &&
              offsetof(LauncherInfoRecord, title) == 96);

// Checks a WM_COPYDATA payload of the link and copies the fix record out of it: FALSE (out left
// as it was) unless data is non-null and size is at least 136; only the first 136 bytes are used.
BOOL ParseNaviFixRecord(const void* data, DWORD size, NaviFixRecord* out);
// Fills the launcher information record from the frame's class name and title.
void BuildLauncherInfoRecord(const WCHAR* className, const WCHAR* title, LauncherInfoRecord* out);

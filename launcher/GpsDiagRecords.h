// The GPS diagnostic records the launcher keeps in "\ResidentFlash\VxRestore\DiagnosticData":
// the signal record of "DIAG_GPS_CN.vxr" and the time-to-first-fix record of "DIAG_GPS_TTFF.vxr".
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/types.h"

static_assert(sizeof(SYSTEMTIME) == 16);

// "DIAG_GPS_CN.vxr": 32-byte records, little-endian.
struct GpsDiagCnRecord {
    SYSTEMTIME written;       // local time of writing
    float longitude;          // of the last published GPS record
    float latitude;
    std::int32_t averageSnr;  // of the satellites used in the fix
    std::int32_t maximumSnr;
};
static_assert(sizeof(GpsDiagCnRecord) == 32);
static_assert(offsetof(GpsDiagCnRecord, longitude) == 16 && offsetof(GpsDiagCnRecord, latitude) == 20 &&
              offsetof(GpsDiagCnRecord, averageSnr) == 24 && offsetof(GpsDiagCnRecord, maximumSnr) == 28);

// "DIAG_GPS_TTFF.vxr": 28-byte records, little-endian.
struct GpsDiagTtffRecord {
    SYSTEMTIME written;
    float longitude;
    float latitude;
    std::int32_t ttffMs;      // time to first fix
};
static_assert(sizeof(GpsDiagTtffRecord) == 28);
static_assert(offsetof(GpsDiagTtffRecord, longitude) == 16 && offsetof(GpsDiagTtffRecord, latitude) == 20 &&
              offsetof(GpsDiagTtffRecord, ttffMs) == 24);

// The keep rule of both files: at most one record per calendar day at the end of a file.
enum class DiagWrite {
    Append,     // the last record is of another day (or the file is empty): append
    Overwrite,  // the last record is today's and not better: overwrite it
    Keep,       // the last record is today's and better: keep it, write nothing
};
// last: the file's last record, or null when the file is empty. A higher average SNR is better.
DiagWrite DecideCnWrite(const GpsDiagCnRecord* last, const GpsDiagCnRecord& next);
// A shorter time to first fix is better.
DiagWrite DecideTtffWrite(const GpsDiagTtffRecord* last, const GpsDiagTtffRecord& next);

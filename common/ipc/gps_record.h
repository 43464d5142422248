// The shared GPS record every program reads: its 32-byte layout, the names of its shared memory
// and mutex, and the reader class the resident programs use.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/types.h"

#define GPSDATA_SHAREDMEM u"GPSDATA_SHAREDMEM"
#define GPSDATA_SHAREDMEM_MUTEX u"GPSDATA_SHAREDMEM_MUTEX"

// Little-endian, 32 bytes, the same in the shared memory and in the launcher.
struct GpsDataToMem {
    std::uint32_t present;   // always 1 once written
    float latitude;          // degrees, negative south
    std::uint8_t south;      // 1 when the latitude is south
    std::uint8_t west;       // 1 when the longitude is west
    std::uint8_t reserved[2];
    float longitude;         // degrees, negative west
    float course;            // degrees over ground
    float speed;             // km/h
    std::uint32_t date;      // yyyymmdd (UTC)
    std::uint32_t valid;     // 1 when the fix can be trusted
};
static_assert(sizeof(GpsDataToMem) == 32);
static_assert(offsetof(GpsDataToMem, latitude) == 4);
static_assert(offsetof(GpsDataToMem, south) == 8);
static_assert(offsetof(GpsDataToMem, west) == 9);
static_assert(offsetof(GpsDataToMem, longitude) == 12);
static_assert(offsetof(GpsDataToMem, course) == 16);
static_assert(offsetof(GpsDataToMem, speed) == 20);
static_assert(offsetof(GpsDataToMem, date) == 24);
static_assert(offsetof(GpsDataToMem, valid) == 28);
static_assert(sizeof(float) == 4);

inline constexpr DWORD kGpsDataToMemSize = sizeof(GpsDataToMem);

// Takes a copy of the shared record. The block is opened (created zero-filled when the launcher
// has not made it yet) and closed on every read; only the mutex handle is kept between reads.
class COdolinePlus_DeamonGPS {
public:
    COdolinePlus_DeamonGPS();
    COdolinePlus_DeamonGPS(const COdolinePlus_DeamonGPS&) = delete;
    COdolinePlus_DeamonGPS& operator=(const COdolinePlus_DeamonGPS&) = delete;

    // Copies the 32 bytes into buffer; FALSE (buffer untouched) when the block cannot be opened or
    // mapped.
    BOOL ReadGpsData(void* buffer);

    HANDLE MutexHandle() const { return m_hMutex; }

private:
    HANDLE m_hMutex;
    HANDLE m_hMapping;
    void* m_pView;
};

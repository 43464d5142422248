// Mileage counting from the shared GPS record: distance per one-second sample, stored every ten minutes.
#pragma once

#include <cstdint>
#include <functional>

#include "common/ipc/gps_record.h"
#include "platform/core/types.h"
#include "vehiclelog/data/datafiles.h"

// Great-circle distance by the spherical law of cosines; unit 'K' km, 'N' nautical miles, else miles.
double GeoDistance(double lat1, double lon1, double lat2, double lon2, char unit);

// Where the mileage is kept. Read tells a missing total (start from 0) from an unreadable one.
class IMileageStore {
public:
    virtual ~IMileageStore() = default;
    virtual vlog::ReadResult Read(std::uint32_t* km) = 0;
    virtual BOOL Write(std::uint32_t km) = 0;
};

// The store through the data library: reads MILE.DAT with the library's own file code, writes it
// with the library's SetMileage.
class LibraryMileageStore : public IMileageStore {
public:
    vlog::ReadResult Read(std::uint32_t* km) override;
    BOOL Write(std::uint32_t km) override;
};

class CMileageCounter {
public:
    static constexpr DWORD kStorePeriodMs = 600000;
    enum class StoreResult { Stored, Skipped, Failed };

    explicit CMileageCounter(IMileageStore& store, std::function<DWORD()> clock = nullptr);

    // The one-second step: adds the distance from the previous valid sample when it is below 100 m.
    void OnGpsSample(const GpsDataToMem& sample);
    // The ten-minute step: adds the rounded kilometres to the stored total. Skipped (accumulator
    // kept) when the stored total exists but cannot be read; Failed (accumulator kept) when the
    // write fails.
    StoreResult StoreMileage();
    // One second of the daemon: the sample step, then the store when ten minutes have passed.
    void Tick(const GpsDataToMem& sample);

    double Accumulator() const { return m_metres; }
    const GpsDataToMem& PreviousValid() const { return m_prev; }

protected:
    double m_metres = 0.0;

private:
    IMileageStore& m_store;
    std::function<DWORD()> m_clock;
    GpsDataToMem m_prev{};
    DWORD m_lastStore = 0;
};

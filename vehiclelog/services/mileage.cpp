// Mileage counting: GeoDistance, the per-sample accumulator and the ten-minute store.
#include "vehiclelog/services/mileage.h"

#include <cmath>

#include "platform/core/clock.h"
#include "platform/core/debug.h"
#include "vehiclelog/services/lib/odolinepluslib.h"

// Turns one-second GPS samples into metres and adds whole kilometres to the stored mileage. Tick
// feeds each sample to OnGpsSample, which sums short steps between valid positions, and calls
// StoreMileage once the period is over. Metres not yet stored live in m_metres alone, so a skipped
// or failed store leaves them for the next try.
double GeoDistance(double lat1, double lon1, double lat2, double lon2, char unit) {
    const double r = 0.017453292519943295;
    double x = std::sin(lat1 * r) * std::sin(lat2 * r) + std::cos(lat1 * r) * std::cos(lat2 * r) * std::cos((lon1 - lon2) * r);
    // Rounding can push x just above 1 for two nearly equal points; acos then gives NaN, which
    // OnGpsSample drops.
    double miles = std::acos(x) * 57.29577951308232 * 69.09;
    if (unit == 'K') return miles * 1.609344;
    if (unit == 'N') return miles * 0.8684;
    return miles;
}

vlog::ReadResult LibraryMileageStore::Read(std::uint32_t* km) { return vlog::ReadMileage(km); }

BOOL LibraryMileageStore::Write(std::uint32_t km) { return SetMileage(km) == 1; }

CMileageCounter::CMileageCounter(IMileageStore& store, std::function<DWORD()> clock)
    : m_store(store), m_clock(clock ? std::move(clock) : std::function<DWORD()>(GetTickCount)) {
    m_lastStore = m_clock();
}

void CMileageCounter::OnGpsSample(const GpsDataToMem& sample) {
    if (sample.valid != 1) return;
    if (m_prev.valid == 1) {
        double d = GeoDistance(sample.latitude, sample.longitude, m_prev.latitude, m_prev.longitude, 'K');
        if (d > 0.0 && d < 0.1) m_metres += d * 1000.0;  // NaN fails both tests
    }
    // The position moves on even when the step was rejected, so a jump of 100 m or more is left
    // out once and counting resumes from the new place.
    m_prev = sample;
}

CMileageCounter::StoreResult CMileageCounter::StoreMileage() {
    // One hold of the data lock across the read, the sum and the write, so no update is lost.
    vlog::DataLock lock;
    if (!lock.locked()) return StoreResult::Skipped;
    std::uint32_t m = 0;
    vlog::ReadResult r = m_store.Read(&m);
    if (r == vlog::ReadResult::Unreadable) {
        RETAILMSG(1, (u"OdolinePlus_Deamon: MILE.DAT unreadable, store skipped\r\n"));
        return StoreResult::Skipped;
    }
    if (r == vlog::ReadResult::Missing) m = 0;
    double rounded = std::floor(m_metres + 500.0);
    // Rounds to the nearest kilometre: 1499 m gives 1999 / 1000 = 1, and 499 m gives 0, in which
    // case the metres are kept below.
    std::uint32_t k = rounded > 0.0 && rounded < 4294967295.0 ? static_cast<std::uint32_t>(rounded) / 1000u : 0u;
    if (!m_store.Write(m + k)) {
        RETAILMSG(1, (u"OdolinePlus_Deamon: mileage store failed\r\n"));
        return StoreResult::Failed;
    }
    if (k != 0) m_metres = 0.0;
    return StoreResult::Stored;
}

void CMileageCounter::Tick(const GpsDataToMem& sample) {
    OnGpsSample(sample);
    DWORD now = m_clock();
    // Unsigned subtraction stays right when the tick count wraps past zero.
    if (now - m_lastStore >= kStorePeriodMs) {
        m_lastStore = now;
        StoreMileage();
    }
}

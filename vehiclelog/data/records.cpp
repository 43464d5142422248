// Empty and new records of the vehicle-log files.
#include "vehiclelog/data/records.h"

#include <cmath>
#include <cstring>

namespace vlog {

// Builds the blank records and judges whether the quantities of a stored record are plausible. A
// blank is zeroed as a whole, which leaves its text fields as empty strings, and some numbers are
// then set to -1. The checks return the name of the first offending field, or null; the efficiency
// check alone also changes its record.
RDataItem EmptyRDataItem() {
    RDataItem r;
    std::memset(&r, 0, sizeof(r));
    r.cost = -1;
    r.code = -1;
    return r;
}

FDataItem EmptyFDataItem() {
    FDataItem f;
    std::memset(&f, 0, sizeof(f));
    return f;
}

MDataItem EmptyMDataItem() {
    MDataItem m;
    std::memset(&m, 0, sizeof(m));
    m.amount = -1;
    return m;
}

namespace {
// An amount of won, or -1: not entered (the empty records' mark).
bool Money(std::int32_t won) { return won >= -1; }
// The reading is unsigned, so a stored -1 arrives as 4294967295 and fails here.
bool Reading(std::uint32_t km) { return km <= kMaxOdometerKm; }
}  // namespace

const char* OutOfRange(const CDataItem& c) { return c.interval < -1 ? "interval" : nullptr; }

const char* OutOfRange(const RDataItem& r) {
    if (!Money(r.cost)) return "cost";
    if (!Reading(r.odometer)) return "odometer";
    return nullptr;
}

const char* OutOfRange(const FDataItem& f) {
    if (!Money(f.amount)) return "amount";
    if (!Money(f.unitPrice)) return "unit price";
    if (!Reading(f.odometer)) return "odometer";
    // NaN compares false against both bounds, so without the isfinite test it would count as in
    // range.
    if (!std::isfinite(f.litres) || f.litres < 0.0f || f.litres > kMaxLitres) return "litres";
    return nullptr;
}

const char* OutOfRange(const MDataItem& m) { return Money(m.amount) ? nullptr : "amount"; }

const char* RepairOutOfRange(IDataItem& i) {
    if (i.efficiency == -1.0f || (std::isfinite(i.efficiency) && i.efficiency >= 0.0f && i.efficiency < kMaxEfficiency))
        return nullptr;
    i.efficiency = -1.0f;
    return "efficiency";
}

IDataItem NewIDataItem() {
    IDataItem i;
    std::memset(&i, 0, sizeof(i));
    i.fuelType = -1;
    i.efficiency = -1.0f;
    return i;
}

}  // namespace vlog

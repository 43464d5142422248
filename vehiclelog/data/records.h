// The vehicle-log record types of C.DAT, R.DAT, F.DAT, M.DAT and I.DAT with their exact byte layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/types.h"

// C.DAT: the replacement interval of one maintenance item.
struct CDataItem {
    std::int32_t code;      // item code 0-12, 14-17 or 99
    std::int32_t interval;  // km; -1 = not set
};
static_assert(sizeof(CDataItem) == 8);

// R.DAT: one replacement of a maintenance item.
struct RDataItem {
    std::uint32_t id;
    std::uint32_t reserved;
    std::uint32_t date;      // yyyymmdd
    std::int32_t cost;       // won; -1 in the empty record
    std::uint32_t odometer;  // km at the replacement
    std::uint32_t nextDue;   // km at which the item is next due
    std::int32_t code;       // item code; -1 in the empty record
    char16_t name[20];
    char16_t memo[100];
};
static_assert(sizeof(RDataItem) == 268);
static_assert(offsetof(RDataItem, date) == 8);
static_assert(offsetof(RDataItem, cost) == 12);
static_assert(offsetof(RDataItem, nextDue) == 20);
static_assert(offsetof(RDataItem, code) == 24);
static_assert(offsetof(RDataItem, name) == 28);
static_assert(offsetof(RDataItem, memo) == 68);

// F.DAT: one refuelling.
struct FDataItem {
    std::uint32_t id;
    std::uint32_t reserved;
    std::uint32_t date;      // yyyymmdd
    std::int32_t amount;     // won
    std::uint32_t odometer;  // km
    std::int32_t unitPrice;  // won per litre
    float litres;
};
static_assert(sizeof(FDataItem) == 28);
static_assert(offsetof(FDataItem, litres) == 24);
static_assert(sizeof(float) == 4);

// M.DAT: one other expense.
struct MDataItem {
    std::uint32_t id;
    std::uint32_t reserved;
    std::uint32_t date;   // yyyymmdd
    std::int32_t amount;  // won; -1 in the empty record
    char16_t category[20];
    char16_t memo[20];
};
static_assert(sizeof(MDataItem) == 96);
static_assert(offsetof(MDataItem, category) == 16);
static_assert(offsetof(MDataItem, memo) == 56);

// I.DAT: the vehicle information.
struct IDataItem {
    std::int32_t yearMonth;  // year * 100 + month; 0 = not set
    std::int32_t fuelType;   // 0, 1, 2; -1 = not set
    float efficiency;        // km per litre; -1.0 = not set
    char16_t name[20];
    char16_t number[20];
};
static_assert(sizeof(IDataItem) == 92);
static_assert(offsetof(IDataItem, name) == 12);
static_assert(offsetof(IDataItem, number) == 52);

namespace vlog {

// "Not found" and new-record values.
RDataItem EmptyRDataItem();
FDataItem EmptyFDataItem();
MDataItem EmptyMDataItem();
IDataItem NewIDataItem();

// Ranges of the physical quantities a stored record may hold. Each is wider than anything the
// program's own entry boxes can produce (amounts of 7 digits, odometer readings of 7, litres of an
// amount over a unit price of at least 1 won), so only a damaged or foreign file falls outside.
inline constexpr std::uint32_t kMaxOdometerKm = 99'999'999;
inline constexpr float kMaxLitres = 10'000'000.0f;
inline constexpr float kMaxEfficiency = 1000.0f;  // km per litre, below

// The first quantity of the record outside its range (a field name for the debug line), or null
// when every quantity is in range: money never negative, odometer readings up to kMaxOdometerKm,
// litres finite from 0 to kMaxLitres, an interval of -1 (not set) or more.
const char* OutOfRange(const CDataItem& c);
const char* OutOfRange(const RDataItem& r);
const char* OutOfRange(const FDataItem& f);
const char* OutOfRange(const MDataItem& m);
// I.DAT holds one record: a rated efficiency out of range (neither -1 nor finite from 0 to below
// kMaxEfficiency) is set back to -1 (not set) and the rest kept. Returns "efficiency" then, else null.
const char* RepairOutOfRange(IDataItem& i);

// Date parts of yyyymmdd.
inline std::uint32_t DateYear(std::uint32_t d) { return d / 10000; }
inline std::uint32_t DateMonth(std::uint32_t d) { return (d % 10000) / 100; }
inline std::uint32_t DateDay(std::uint32_t d) { return d % 100; }

}  // namespace vlog

// The records the daemon takes by WM_COPYDATA (gas-station answers, toll fees), their decoders,
// and the rules of the station step and the hand-offs built on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/ipc/gps_record.h"
#include "platform/core/types.h"

// dwData of the gas-station service's answers (all five alike) and of the navigation program's toll.
inline constexpr ULONG_PTR STATION_INFO_COPY_FIRST = 149100;
inline constexpr ULONG_PTR STATION_INFO_COPY_LAST = 149104;
inline constexpr ULONG_PTR TOLL_FEE_COPY = 1492;

// Fuel kinds of a station's entries.
enum FuelKind : std::int16_t { FUEL_GASOLINE = 1, FUEL_PREMIUM = 2, FUEL_DIESEL = 3, FUEL_LPG = 4 };

inline constexpr int kStationNameChars = 26;
inline constexpr int kStationFuelEntries = 4;
// A station this close (or closer) is offered for refuelling.
inline constexpr std::int32_t kStationNearDistance = 30;
// Ranges the vehicle log accepts on its command line: a toll fee and a unit price.
inline constexpr std::int32_t kMaxTollFee = 999999;
inline constexpr std::int32_t kMaxFuelPrice = 9999999;
// Standing ticks after which the gas-station service is asked (the 71st tick).
inline constexpr int kStopTicksToAsk = 71;

#pragma pack(push, 1)
struct FuelEntry {
    std::int16_t kind;  // FuelKind
    std::uint8_t unused[2];
    std::int32_t price;
};
static_assert(sizeof(FuelEntry) == 8);

// 100 bytes, little-endian: the answer of the gas-station service.
struct GasStationInfo {
    std::uint8_t reserved[8];
    std::int32_t distance;
    char16_t name[kStationNameChars];  // NUL-terminated when shorter
    std::int32_t count;                // entries the sender set (at most 4 are held)
    FuelEntry fuel[kStationFuelEntries];
};
static_assert(sizeof(GasStationInfo) == 100);
static_assert(offsetof(GasStationInfo, distance) == 8);
static_assert(offsetof(GasStationInfo, name) == 12);
static_assert(offsetof(GasStationInfo, count) == 64);
static_assert(offsetof(GasStationInfo, fuel) == 68);

// 44 bytes: the navigation program's toll record; only the fee is read.
struct TollFeeRecord {
    std::int32_t fee;
    std::uint8_t rest[40];
};
static_assert(sizeof(TollFeeRecord) == 44);
#pragma pack(pop)

// The station answer as stored: at most 100 bytes of the data, the rest zero (NULL data counts as
// none).
GasStationInfo DecodeStationInfo(const void* data, DWORD size);
// The toll fee, the record's first 32-bit field; false for a record under 4 bytes.
bool DecodeTollFee(const void* data, DWORD size, std::int32_t* fee);

// The station's name, never read past its 26 characters.
std::u16string StationName(const GasStationInfo& info);
// The entries the sender set, as held: min(count, 4), a negative count as none.
int HeldFuelEntries(const GasStationInfo& info);
// The price of the first gasoline entry among the held ones; 0 when there is none.
std::int32_t GasolinePrice(const GasStationInfo& info);
// The vehicle log's command line for a refuelling at that price: "-F:<price>" for a price of 1 to
// 9,999,999, else empty (the vehicle log starts without argument).
std::u16string RefuelCommandLine(std::int32_t price);
// "-M:<fee>" for a fee of 1 to 999,999, else empty (nothing is started).
std::u16string TollCommandLine(std::int32_t fee);

// One tick of the stop counter: standing (the previous valid sample has a fix and the current
// speed, truncated, is 0 or less) adds one, anything else (a speed that is no finite number
// included) resets it. Returns true when the count reached the ask threshold; the counter is then
// reset, so a vehicle that keeps standing asks again every 71 ticks.
bool StopCounterTick(int* counter, const GpsDataToMem& previousValid, const GpsDataToMem& current);
// The gas-station service's command line for the previous valid sample: "%d %d", longitude then
// latitude, each degrees * 360000 in single precision truncated; false (no start) for a position
// that is no finite number or whose product does not fit 32 bits.
bool FuelLocatorCommandLine(const GpsDataToMem& previousValid, std::u16string* out);

// Whether two device paths name the same file (case, doubled and missing leading separators aside).
bool SameDevicePath(const std::u16string& a, const std::u16string& b);

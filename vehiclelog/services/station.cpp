// Decoders of the station and toll records, and the station step's and hand-offs' rules.
#include "vehiclelog/services/station.h"

#include <cmath>
#include <cstring>

#include "platform/core/pathmap.h"
#include "platform/core/wstr.h"

GasStationInfo DecodeStationInfo(const void* data, DWORD size) {
    GasStationInfo info{};
    if (!data) size = 0;
    // Null data has size 0 by now, so nothing is read and &info only gives memcpy a valid pointer.
    // A 20-byte record fills distance and the first four name characters; count stays 0.
    std::memcpy(&info, data ? data : &info, size < sizeof info ? size : sizeof info);
    return info;
}

bool DecodeTollFee(const void* data, DWORD size, std::int32_t* fee) {
    if (!data || size < sizeof(std::int32_t) || !fee) return false;
    // Copied bytewise because the buffer's alignment is unknown.
    std::memcpy(fee, data, sizeof(std::int32_t));
    return true;
}

std::u16string StationName(const GasStationInfo& info) {
    std::size_t n = 0;
    while (n < static_cast<std::size_t>(kStationNameChars) && info.name[n]) ++n;
    return std::u16string(info.name, n);
}

int HeldFuelEntries(const GasStationInfo& info) {
    if (info.count <= 0) return 0;
    // A count of 9 gives 4, which keeps GasolinePrice's loop inside the fuel array.
    return info.count < kStationFuelEntries ? info.count : kStationFuelEntries;
}

std::int32_t GasolinePrice(const GasStationInfo& info) {
    const int n = HeldFuelEntries(info);
    for (int i = 0; i < n; ++i)
        if (info.fuel[i].kind == FUEL_GASOLINE) return info.fuel[i].price;
    // RefuelCommandLine turns this 0 into an empty line, as it is below its minimum of 1.
    return 0;
}

namespace {

std::u16string Numbered(const char16_t* prefix, std::int32_t value) {
    WCHAR line[32];
    wsprintfW(line, u"%s%d", prefix, static_cast<int>(value));
    return line;
}

// Degrees to 1/360000 degree, as the service takes them.
bool ToServiceUnits(float degrees, std::int32_t* out) {
    const float v = degrees * 360000.0f;
    // Checked before the cast, since converting an out-of-range float is undefined. 2^31 itself
    // does not fit, -2^31 does.
    if (!std::isfinite(v) || v >= 2147483648.0f || v < -2147483648.0f) return false;
    *out = static_cast<std::int32_t>(v);
    return true;
}

}  // namespace

std::u16string RefuelCommandLine(std::int32_t price) {
    if (price < 1 || price > kMaxFuelPrice) return {};
    return Numbered(u"-F:", price);
}

std::u16string TollCommandLine(std::int32_t fee) {
    if (fee < 1 || fee > kMaxTollFee) return {};
    return Numbered(u"-M:", fee);
}

bool StopCounterTick(int* counter, const GpsDataToMem& previousValid, const GpsDataToMem& current) {
    const float speed = current.speed;
    // Truncation makes 0.9 count as standing and 1.0 as moving.
    const bool standing = previousValid.valid == 1 && std::isfinite(speed) && std::trunc(speed) <= 0.0f;
    if (!standing) {
        *counter = 0;
        return false;
    }
    if (++*counter < kStopTicksToAsk) return false;
    *counter = 0;
    return true;
}

bool FuelLocatorCommandLine(const GpsDataToMem& previousValid, std::u16string* out) {
    std::int32_t lon = 0, lat = 0;
    // Both coordinates must convert before *out is touched; on failure it keeps its old value.
    if (!ToServiceUnits(previousValid.longitude, &lon) || !ToServiceUnits(previousValid.latitude, &lat)) return false;
    WCHAR line[64];
    wsprintfW(line, u"%d %d", static_cast<int>(lon), static_cast<int>(lat));
    *out = line;
    return true;
}

bool SameDevicePath(const std::u16string& a, const std::u16string& b) {
    wce::DevicePathForm fa, fb;
    if (a.empty() || b.empty()) return false;
    // A path that cannot be normalized matches nothing, not even itself.
    if (wce::NormalizeDevicePath(a, &fa) != ERROR_SUCCESS || wce::NormalizeDevicePath(b, &fb) != ERROR_SUCCESS)
        return false;
    // Equal component counts keep the loop's index valid for both lists.
    if (fa.comps.size() != fb.comps.size() || fa.folderForm || fb.folderForm) return false;
    for (std::size_t i = 0; i < fa.comps.size(); ++i)
        if (_wcsicmp(fa.comps[i].c_str(), fb.comps[i].c_str()) != 0) return false;
    return true;
}

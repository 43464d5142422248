// libFuzzer target: any WM_COPYDATA payload read as a gas-station answer or a toll record: the
// station record is never read past its 100 bytes nor its name past 26 characters, and only prices
// and fees within the vehicle log's ranges ever make a command line.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "vehiclelog/services/station.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const DWORD n = static_cast<DWORD>(size);
    const GasStationInfo info = DecodeStationInfo(size ? data : nullptr, n);
    // Under 100 bytes the rest is zero; the bytes given are copied as they are.
    const std::size_t kept = size < sizeof info ? size : sizeof info;
    if (kept && std::memcmp(&info, data, kept) != 0) __builtin_trap();
    for (std::size_t i = kept; i < sizeof info; ++i)
        if (reinterpret_cast<const std::uint8_t*>(&info)[i] != 0) __builtin_trap();
    if (StationName(info).size() > static_cast<std::size_t>(kStationNameChars)) __builtin_trap();
    const int held = HeldFuelEntries(info);
    if (held < 0 || held > kStationFuelEntries) __builtin_trap();
    const std::u16string refuel = RefuelCommandLine(GasolinePrice(info));
    if (!refuel.empty() && (refuel.rfind(u"-F:", 0) != 0 || refuel.size() > 10)) __builtin_trap();

    std::int32_t fee = 0;
    const bool ok = DecodeTollFee(size ? data : nullptr, n, &fee);
    if (ok != (size >= 4)) __builtin_trap();
    if (ok) {
        const std::u16string toll = TollCommandLine(fee);
        if (!toll.empty() && (fee < 1 || fee > kMaxTollFee)) __builtin_trap();
        if (toll.empty() && fee >= 1 && fee <= kMaxTollFee) __builtin_trap();
    }
    return 0;
}

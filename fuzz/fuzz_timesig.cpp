// The time signal's voice-file and extra-announcement readers and the ADPCM decoder over any bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "utilities/chimeon/TimeSignal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (auto h = chimeon::ParseTimesigHead(data, size, size)) {
        for (const auto& c : h->clips)
            if (static_cast<std::uint64_t>(c.offset) + c.length > size) __builtin_trap();
    }
    if (auto recs = chimeon::ParseAdRecords(data, size, size)) {
        for (int hour = 0; hour < 24; ++hour) chimeon::PickAdRecord(*recs, hour, 2026, 1);
    }
    std::vector<std::int16_t> out(2 * size);
    chimeon::DecodeImaAdpcm(data, size, out.data());
    return 0;
}

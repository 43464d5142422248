// The extended-ephemeris converter over any stream: a code or a conversion that stays in its buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "utilities/orbitfetch/EEConverter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::vector<std::uint8_t> out(2 * size, 0);
    std::size_t n = 0;
    if (Differential2Predicted(data, size, out.data(), &n, 2) == 0 && n > out.size()) __builtin_trap();
    return 0;
}

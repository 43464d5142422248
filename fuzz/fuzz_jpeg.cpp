// Fuzz target: the jpeg decoder on arbitrary bytes (must refuse bad data, never crash or leak).
#include <cstddef>
#include <cstdint>

#include "platform/imaging/decode.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Keep single inputs small enough to decode quickly.
    wce::imaging::SetDecodeLimit(1024 * 1024);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    wce::imaging::Decoded d;
    if (wce::imaging::DecodeJpeg(data, size, &d) == ERROR_SUCCESS) {
        // A decoded image always has exactly the pixels its size says.
        if (d.bgra.size() != static_cast<std::size_t>(d.width) * d.height * 4) __builtin_trap();
    }
    return 0;
}

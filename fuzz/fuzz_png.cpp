// Fuzz target: the PNG decoder on arbitrary bytes: refuses bad data, never crashes, agrees with libpng.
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
    if (wce::imaging::DecodePng(data, size, &d) == ERROR_SUCCESS) {
        // A decoded image always has exactly the pixels its size says.
        if (d.bgra.size() != static_cast<std::size_t>(d.width) * d.height * 4) __builtin_trap();
        // A picture decoded directly is the one libpng makes of the same file.
        wce::imaging::Decoded direct, viaLibpng;
        if (wce::imaging::DecodePngDirect(data, size, &direct) &&
            wce::imaging::DecodePngWithLibpng(data, size, &viaLibpng) == ERROR_SUCCESS &&
            (direct.bgra != viaLibpng.bgra || direct.hasAlpha != viaLibpng.hasAlpha ||
             direct.format != viaLibpng.format || direct.dpiX != viaLibpng.dpiX || direct.dpiY != viaLibpng.dpiY))
            __builtin_trap();
    }
    return 0;
}

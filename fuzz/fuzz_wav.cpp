// libFuzzer target: any bytes given to the WAV reader are refused or yield a checked PCM format
// whose samples lie wholly inside the bytes; never a crash or a read outside them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/devices/sound/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy, so that any read past the end is caught.
    std::vector<std::uint8_t> image(data, data + size);
    wce::sound::WavImage w;
    std::string why;
    if (!wce::sound::ParseWav(image.data(), image.size(), &w, &why)) {
        if (why.empty()) __builtin_trap();
        return 0;
    }
    if (!wce::sound::CheckPcmFormat(w.format)) __builtin_trap();
    if (w.dataOffset > size || w.dataBytes > size - w.dataOffset) __builtin_trap();
    if (w.dataBytes % w.format.nBlockAlign != 0) __builtin_trap();
    // Read every sample as the mixer would.
    unsigned sum = 0;
    for (std::size_t i = 0; i < w.dataBytes; ++i) sum += image[w.dataOffset + i];
    return static_cast<int>(sum & 0);
}

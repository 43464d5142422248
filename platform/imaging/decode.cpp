// Choosing the decoder by the data's signature, and the size limit shared by all decoders.
#include "platform/imaging/decode.h"

#include <atomic>
#include <cstring>

namespace wce::imaging {

namespace {
// Picks a decoder from the leading bytes of the data and passes it the whole buffer. The pixel
// limit is one atomic for the whole process, so a new value counts for later WithinLimit checks on
// any thread.
std::atomic<std::uint64_t> g_limit{64ull * 1024 * 1024};
}  // namespace

void SetDecodeLimit(std::uint64_t pixels) { g_limit = pixels; }

bool WithinLimit(std::uint64_t w, std::uint64_t h) {
    // With both sides capped at 65535 the product stays below 2^32, so the 64-bit multiplication
    // cannot wrap.
    return w > 0 && h > 0 && w <= 65535 && h <= 65535 && w * h <= g_limit.load();
}

DWORD DecodeImage(const std::uint8_t* data, std::size_t size, Decoded* out) {
    if (!data || !out) return ERROR_INVALID_PARAMETER;
    static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return DecodePng(data, size, out);
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return DecodeJpeg(data, size, out);
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return DecodeBmp(data, size, out);
    return ERROR_BAD_FORMAT;
}

}  // namespace wce::imaging

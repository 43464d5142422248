// libFuzzer target: Layer II frames and raw X-PAD of any bytes go through the X-PAD reader (dynamic
// label segments, MSC data groups, MOT bodies) without a crash; a label stays within 127 characters
// and a slide within its limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/media/xpad.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    wce::media::XPadDecoder d;
    // The first byte chooses the way in: whole frames, or X-PAD chunks with the F-PAD bytes before them.
    if (data[0] & 1) {
        for (std::size_t pos = 1; pos < size;) {
            const auto h = wce::media::ParseMp2Header(data + pos, size - pos);
            const std::size_t n = h.length > 0 && static_cast<std::size_t>(h.length) <= size - pos ? static_cast<std::size_t>(h.length) : size - pos;
            d.FeedFrame(data + pos, n);
            pos += n;
        }
    } else {
        for (std::size_t pos = 1; pos + 3 <= size;) {
            const std::size_t n = std::min<std::size_t>(data[pos] % 197, size - pos - 3);
            d.FeedXPad(data + pos + 3, n, data[pos + 1], data[pos + 2]);
            pos += 3 + n;
        }
    }
    if (d.Label().size() > 127 || d.Slide().size() > wce::media::XPadDecoder::kMaxSlide) std::abort();
    return 0;
}

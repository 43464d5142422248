// libFuzzer target: FIBs and ETI recordings of any bytes go through the FIC parser and the ETI
// reader (one frame, a whole recording, every stream of a frame) without a crash; the parser's
// tables stay within their capacities.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/devices/eti.h"
#include "players/dmb/FicParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ResetFicDatabase();
    ParseFic(data, size);
    for (int i = 0; GetFicService(i); ++i) {
    }
    wce::dev::eti::Frame frame;
    if (wce::dev::eti::ParseFrame(data, size, &frame).empty() && frame.ficOffset + wce::dev::eti::kFicSize <= size)
        ParseFic(data + frame.ficOffset, wce::dev::eti::kFicSize);
    if (wce::dev::eti::CheckRecording(data, size).empty()) {
        for (std::size_t off = 0; off + wce::dev::eti::kFrameSize <= size; off += wce::dev::eti::kFrameSize) {
            wce::dev::eti::Frame f;
            if (!wce::dev::eti::ParseFrame(data + off, wce::dev::eti::kFrameSize, &f).empty()) std::abort();
            for (int scid = 0; scid < 64; ++scid) {
                std::size_t n = 0;
                const std::uint8_t* p = wce::dev::eti::StreamBytes(data + off, f, scid, &n);
                if (p && (p < data + off || p + n > data + off + wce::dev::eti::kFrameSize)) std::abort();
            }
        }
    }
    return 0;
}

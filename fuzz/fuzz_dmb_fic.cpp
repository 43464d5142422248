// libFuzzer target: FIBs and ETI frames of any bytes go through the FIC parser and the ETI frame
// reader without a crash; the parser's tables stay within their capacities.
#include <cstddef>
#include <cstdint>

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
    return 0;
}

// libFuzzer target: any byte stream fed to the NMEA parser, in one piece, split and byte by byte,
// must never crash and must end in the state the plain reference parser ends in.
#include <cstddef>
#include <cstdint>

#include "launcher/gps/nmea_parser.h"
#include "launcher/gps/tests/nmea_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CNmeaParser whole;
    whole.ParseBytes(data, size);
    // The same stream in two reads, as the ring hands it over, must end in the same state.
    CNmeaParser split;
    std::size_t half = size / 2;
    split.ParseBytes(data, half);
    split.ParseBytes(data + half, size - half);
    if (whole.m_dwCommandCount != split.m_dwCommandCount || whole.m_dwRMCCount != split.m_dwRMCCount) __builtin_trap();
    // Framing, buffers and every value agree with the reference, whichever way the bytes came.
    gpstest::NmeaReference reference;
    reference.ParseBytes(data, size);
    if (!gpstest::StateDifference(whole, reference).empty()) __builtin_trap();
    if (!gpstest::StateDifference(split, reference).empty()) __builtin_trap();
    CNmeaParser bytewise;
    for (std::size_t i = 0; i < size; ++i) bytewise.ProcessByte(data[i]);
    if (!gpstest::StateDifference(bytewise, reference).empty()) __builtin_trap();
    // Readers use the satellite table and the PRN check on whatever was parsed.
    unsigned used = 0;
    for (const auto& s : whole.m_GSVSatInfo) used += static_cast<unsigned>(whole.IsSatUsed(s.prn));
    return static_cast<int>(used & 0);
}

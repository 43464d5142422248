// The simulated T-DMB tuner's feeds, shared by the driver "DMB1:" and devicectl (internal to
// platform/devices and devicectl): where a frequency's recording lies and how the tuner's state
// reads as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wce::dev {

// <SystemDir>/dmb/<kHz>.eti
std::string DmbRecordingPath(std::uint32_t khz);
// The band row of a frequency (0..20), -1 when it is not one of the band's.
int DmbFreqIndex(std::uint32_t khz);
// Checks an ETI(NI) recording and copies it as the frequency's feed; empty on success, else why.
std::string DmbFeed(std::uint32_t khz, const std::string& hostFile);
// Removes the feed of one frequency (khz) or of all (0); empty on success, else why.
std::string DmbClear(std::uint32_t khz);
// Sets the error counters of a frequency; empty on success, else why.
std::string DmbSetBer(std::uint32_t khz, std::uint32_t errors, std::uint32_t bits);
// "power=on tuned=181280 lock=1\nfeed 181280 frames=126 errors=1 bits=100000\nstream fic subch=0 bytes=..."
std::string DmbStatusText();
// The bytes of the recordings this process has loaded to serve its reads (none while the tuner is off).
std::size_t DmbRecordingBytesHeld();

}  // namespace wce::dev

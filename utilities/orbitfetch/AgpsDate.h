// The download date of the assisted-GPS data: the server's time moved by whole hours (the device's
// +9 h) and the date as the number yyyymmdd.
#pragma once

#include <cstdint>

#include "platform/core/types.h"

namespace orbitfetch {

// Moves t by h hours (|h| at most 24), across a day, month or year end; minutes and seconds kept;
// a year below 1 becomes 1.
SYSTEMTIME AddHours(SYSTEMTIME t, int h);
// year x 10000 + month x 100 + day.
std::uint32_t DateNumber(const SYSTEMTIME& t);

}  // namespace orbitfetch

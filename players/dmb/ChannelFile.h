// The ensemble file (FicData.dat) and the channel import file read from their bytes: the ensemble
// table and the three channel lists they give, or why a file is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "players/dmb/DmbRecords.h"

struct ChannelFileContents {
    DMBChInfo table{};                  // stays zero for an import file
    std::vector<CHANNELDATA> lists[3];  // kinds 1 TV (type 2), 2 radio (type 1), 3 data (type 3)
};

// Fills *out (which must be empty); empty on success, else why nothing is loaded. An ensemble file
// cut short gives the bytes it holds, a record written in part included.
std::string ReadChannelFile(const std::uint8_t* bytes, std::size_t n, ChannelFileContents* out);

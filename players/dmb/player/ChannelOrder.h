// The channel order files: the user's order of one band's channels as raw 108-byte CHANNELDATA
// records, no header. The reader takes every whole record; the writer replaces the file whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/types.h"
#include "players/dmb/DmbRecords.h"

namespace tdmb {

// \ResidentFlash\Telvisto\SwapChnlList_Dmb.dat for band 1, ..._Dab.dat for any other band.
const WCHAR* ChannelOrderPath(int band);
// The records of a file's bytes; a trailing part shorter than a record is not a record.
std::vector<CHANNELDATA> ParseChannelOrder(const std::uint8_t* bytes, std::size_t size);
// Reads the band's file; FALSE when it does not exist or cannot be read.
BOOL ReadChannelOrder(int band, std::vector<CHANNELDATA>* out);
// Writes the records to a temporary beside the file and renames it over the file.
BOOL WriteChannelOrder(int band, const std::vector<CHANNELDATA>& records);
void DeleteChannelOrderFile(int band);

}  // namespace tdmb

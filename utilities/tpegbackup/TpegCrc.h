// The word sums of the traffic-data files and folders, and the three files that keep the backup's
// state: Config.dat (three state bytes) and the two checksum files (one little-endian u32 each).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/core/types.h"

namespace tpegbackup {

// Adds the file's little-endian 4-byte words, from offset, to *total (32-bit wrap-around). A last
// piece shorter than 4 bytes replaces only the first bytes of the word before it, whose other bytes
// count again. 0 when the file was read, 1 when it cannot be opened (*total unchanged).
int GetFileSum(const std::u16string& path, std::uint32_t offset, std::uint32_t* total);

// The sum of the files of one folder (not its sub-folders): "." and "..", entries with the
// directory or temporary attribute that lack the system attribute, the names of skip and, when
// skipSsFiles, every name whose extension is "ss" are left out.
std::uint32_t GetFolderSum(const std::u16string& folder, std::initializer_list<const WCHAR*> skip = {},
                           bool skipSsFiles = false);

using CrcConfig = std::array<std::uint8_t, 3>;
// Config.dat: false when it cannot be read whole (out unchanged); written whole, atomically.
bool ReadCrcConfig(CrcConfig* out);
bool WriteCrcConfig(const CrcConfig& config);

// "\DataFlash\<name>": false when it cannot be read (out unchanged); written whole, atomically.
bool ReadSumFile(const WCHAR* name, std::uint32_t* out);
bool WriteSumFile(const WCHAR* name, std::uint32_t sum);

// Walks change records (u32 next offset, u32 action, u32 name length in bytes, the UTF-16 name) as
// far as the n bytes reach, every record including the last (next offset 0), and appends each name
// not yet in names (exact comparison). A record that claims more than the bytes hold ends the walk.
void AppendChangedNames(const std::uint8_t* records, std::size_t n, std::vector<std::u16string>* names);

}  // namespace tpegbackup

// The playlist file's records: a 16-byte header, then per item a length, the path and a fixed tail.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/types.h"

namespace hu::ipc {

inline constexpr std::uint32_t kPlayListMagic = 1729;  // 0x000006C1
inline constexpr std::int32_t kPlayListVersion = 1;
// Longest path a record may carry, in UTF-16 code units (no terminator in the file).
inline constexpr std::uint32_t kPlayListMaxPath = 260;

// File header, little-endian, no padding.
struct PlayListFileHeader {
    std::uint32_t magic;    // kPlayListMagic
    std::int32_t version;   // written as 1; readers accept 1 or more
    std::int32_t count;     // number of records that follow
    std::int32_t current;   // play-order index of the current item, -1 for none
};
static_assert(sizeof(PlayListFileHeader) == 16);
static_assert(offsetof(PlayListFileHeader, version) == 4 && offsetof(PlayListFileHeader, count) == 8 &&
              offsetof(PlayListFileHeader, current) == 12);

// A record is: u32 n, n UTF-16LE units of the path, then this 64-byte tail.
struct PlayListRecordTail {
    SYSTEMTIME creation;
    SYSTEMTIME lastAccess;
    SYSTEMTIME lastWrite;
    std::uint32_t attributes;
    std::uint32_t current;    // 1 for the current item (the writer stores 0: the header carries it)
    std::uint32_t playCount;
    std::uint32_t spare;
};
static_assert(sizeof(SYSTEMTIME) == 16);
static_assert(sizeof(PlayListRecordTail) == 64);
static_assert(offsetof(PlayListRecordTail, lastAccess) == 16 && offsetof(PlayListRecordTail, lastWrite) == 32 &&
              offsetof(PlayListRecordTail, attributes) == 48 && offsetof(PlayListRecordTail, current) == 52 &&
              offsetof(PlayListRecordTail, playCount) == 56 && offsetof(PlayListRecordTail, spare) == 60);

// Size of a record whose path has n code units: 68 + 2n.
constexpr std::size_t PlayListRecordSize(std::size_t n) { return 4 + 2 * n + sizeof(PlayListRecordTail); }
static_assert(PlayListRecordSize(12) == 92);

}  // namespace hu::ipc

// The device notifications the start-up storage watch reads: one record per device that arrived
// or left, {class (16 bytes), reserved (4), attached flag (4), name length in bytes (4), name
// (UTF-16)}, at most 96 bytes a message.
#pragma once

#include <cstddef>
#include <string>

#include "platform/core/types.h"

inline constexpr std::size_t kStorageNoticeMaxBytes = 96;
inline constexpr std::size_t kStorageNoticeNameOffset = 28;

struct StorageNotice {
    bool attached = false;
    std::u16string name;
};

// Reads one message of `size` bytes. False when it is shorter than its header, longer than a
// message may be, or its name length is negative, odd or reaches past the message; the name ends at
// its length or at a NUL, whichever comes first.
bool ParseStorageNotice(const void* message, std::size_t size, StorageNotice* out);

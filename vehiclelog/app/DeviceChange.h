// The reader of a WM_DEVICECHANGE payload: a port device's name after the 12-byte header.
#pragma once

#include <cstddef>
#include <string>

// Largest payload read: the header and a name of at most 63 characters with its terminator.
inline constexpr std::size_t kMaxDeviceChangeBytes = 12 + 64 * 2;

// The name of a port notification (device type 3) from at most `available` bytes at `payload`:
// the header's size field bounds the read, the name ends at its terminator or at the end of the
// payload. False for no payload, a size below the header or above `available`, another device type.
bool ReadDeviceChangePort(const void* payload, std::size_t available, std::u16string* name);

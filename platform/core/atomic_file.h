// Replacing a data file atomically: a power cut leaves either the old or the new file, never half.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/types.h"

namespace wce {

// Writes the bytes to a temporary file in the same folder, flushes it, renames it over hostPath and
// flushes the folder. Keeps the permission bits of the file it replaces. Returns ERROR_SUCCESS or a
// Windows error code; on failure the old file is untouched and no temporary is left behind.
DWORD ReplaceFileAtomically(const std::string& hostPath, const void* data, std::size_t n);
// The same for a device path ("\ResidentFlash\Setting\x.dat"); its folder must exist.
DWORD ReplaceDeviceFileAtomically(std::u16string_view devicePath, const void* data, std::size_t n);

}  // namespace wce

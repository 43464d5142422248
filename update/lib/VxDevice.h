// The update library's shared device access: traces, sector transfers on "DSK1:", the boot-area
// access of "SVD1:" and the devices' opening.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/types.h"

namespace vxupdate {

// Entry traces ("VxUpdate.dll" tag, cyan) and errors ("ERROR: file line n:", red).
void Trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Error(const char* file, int line, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
#define VX_ERROR(...) ::vxupdate::Error(__FILE__, __LINE__, __VA_ARGS__)

// Reads count sectors from first into *buffer (replacing what it held); on failure the buffer is
// emptied. Writes count sectors from buffer.
bool ReadSector(HANDLE store, std::vector<std::uint8_t>* buffer, DWORD first, DWORD count);
bool WriteSector(HANDLE store, const std::uint8_t* buffer, DWORD first, DWORD count);
bool PrepareEbootAccess();
// CreateFileW for reading and writing, no sharing, OPEN_EXISTING.
HANDLE OpenDevice(const WCHAR* name);

}  // namespace vxupdate

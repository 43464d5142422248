// Folder enumeration (FindFirstFileW / FindNextFileW / FindClose) with the device's find record.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/core/types.h"

// The device's find record: 560 bytes, copied byte-wise by programs.
struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwOID;
    WCHAR cFileName[MAX_PATH];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;
using WIN32_FIND_DATA = WIN32_FIND_DATAW;
static_assert(sizeof(WIN32_FIND_DATAW) == 560);
static_assert(offsetof(WIN32_FIND_DATAW, dwOID) == 36 && offsetof(WIN32_FIND_DATAW, cFileName) == 40);

// Patterns use * and ? and ignore case; "*.*" matches every name. "." and ".." are never listed;
// the root lists its folders and the mounted volumes (DIRECTORY | TEMPORARY).
HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData);
BOOL FindNextFileW(HANDLE h, LPWIN32_FIND_DATAW findData);
BOOL FindClose(HANDLE h);

namespace wce {
// True when name matches the find pattern (* and ?, ASCII case ignored, "*.*" and "x.*" as on the device).
bool FindPatternMatches(std::u16string_view pattern, std::u16string_view name);
}  // namespace wce

// The C library's fopen family over device paths, with the device's text mode (CR LF on disk).
#pragma once

#include <cstdio>
#include <string_view>

#include "platform/core/types.h"

// Modes "r", "w", "a" with "+" and "b" or "t". Text mode ("t", or neither letter) reads CR LF as LF
// and writes LF as CR LF. A path the device cannot reach gives NULL with errno set (EACCES for a
// path that would leave the root, ENOENT for a missing file). The stream honours the share modes
// of CreateFileW handles (it shares read and write itself) and holds its own share until fclose.
FILE* _wfopen(const WCHAR* path, const WCHAR* mode);
int _wremove(const WCHAR* path);
int _wrename(const WCHAR* oldPath, const WCHAR* newPath);

namespace wce {
FILE* DevFopen(std::u16string_view path, const char* mode);
}  // namespace wce

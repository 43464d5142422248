// Small helpers of the T-DMB player: its debug lines, its program folder and the memory status.
#pragma once

#include <cstdint>

#include "platform/core/cstring.h"
#include "platform/core/types.h"

// One debug line, printf-style (UTF-8 format), a CR LF added when the text has no line end.
void TDmbLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The folder of the module's file, without the trailing backslash (NULL: this program).
CString GetModuleFolder(HMODULE module);
// Prints "Avail.Mem: %f MB, Virtual: %f MB" and returns the available physical memory in bytes.
std::uint64_t LogMemoryStatus();

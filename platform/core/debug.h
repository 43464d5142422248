// Debug output: the kernel debug print and the RETAILMSG / DEBUGMSG macros programs write.
//
// Each call writes its text (UTF-8) to stderr as is (unless wce::SetDebugToStderr turned that
// off), with a CR LF line end turned into LF, and appends it to <root>/.system/log/<program>.log
// with an "HH:MM:SS.mmm " device-time stamp at the start of each line and ANSI colour escapes
// removed. Logging never fails the caller.
#pragma once

#include <string>

#include "platform/core/types.h"

void OutputDebugStringW(LPCWSTR text);
#define OutputDebugString OutputDebugStringW
// printf-style through the wide formatter (see wvsprintfW).
void NKDbgPrintfW(LPCWSTR fmt, ...);

// RETAILMSG(cond, (fmt, args...)): always compiled; prints when cond is true.
#define RETAILMSG(cond, printf_exp) ((cond) ? (NKDbgPrintfW printf_exp), 1 : 0)
// DEBUGMSG: only in builds that define DEBUG.
#ifdef DEBUG
#define DEBUGMSG(cond, printf_exp) ((cond) ? (NKDbgPrintfW printf_exp), 1 : 0)
#else
#define DEBUGMSG(cond, printf_exp) ((void)0)
#endif

namespace wce {

// Host path of this program's log file.
const std::string& DebugLogPath();

// Whether this process's debug output also goes to stderr (it does unless turned off; the log
// file always gets it). A host tool turns it off around the device code it runs, so that the
// terminal shows the tool's own words only.
void SetDebugToStderr(bool on);

}  // namespace wce

// The player's debug lines, program folder and memory status.
#include "players/dmb/TelvistoUtil.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/core/debug.h"
#include "platform/core/process.h"
#include "platform/core/sysinfo.h"
#include "platform/core/utf.h"

// Formats debug lines and looks up the program's folder and free memory. TDmbLog formats into a
// 1024-byte buffer, so longer text is cut to 1023 bytes, then completes the line end and converts
// to UTF-16 for the debug output. LogMemoryStatus reports through it.
void TDmbLog(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    std::string line = buf;
    if (line.empty() || line.back() != '\n') line += "\r\n";
    OutputDebugStringW(wce::FromUtf8(line).c_str());
}

CString GetModuleFolder(HMODULE module) {
    WCHAR path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    CString s(path);
    const int slash = s.ReverseFind(u'\\');
    // "\Apps\Player.exe" gives "\Apps"; a path without a backslash, or an empty one, gives an
    // empty string.
    return slash >= 0 ? s.Left(slash) : CString();
}

std::uint64_t LogMemoryStatus() {
    MEMORYSTATUS ms{};
    ms.dwLength = sizeof ms;
    GlobalMemoryStatus(&ms);
    TDmbLog("Avail.Mem: %f MB, Virtual: %f MB", ms.dwAvailPhys / 1048576.0, ms.dwAvailVirtual / 1048576.0);
    return ms.dwAvailPhys;
}

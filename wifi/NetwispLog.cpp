// The debug flag and the debug lines of the Wi-Fi manager.
#include "wifi/NetwispLog.h"

#include <cstdarg>

#include "platform/core/debug.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "platform/core/wstr.h"

// Sends formatted debug lines while a flag is set, which InitNetwispDebug decides by trying to
// open a marker file on the card. Until it has run, lines are dropped.
BOOL g_bNetwispDebug = FALSE;

void NetwispLog(LPCWSTR fmt, ...) {
    if (!g_bNetwispDebug) return;
    WCHAR line[512];
    va_list args;
    va_start(args, fmt);
    StringCchVPrintfW(line, 510, fmt, args);
    va_end(args);
    OutputDebugStringW(line);
}

void InitNetwispDebug() {
    const DWORD card = GetFileAttributesW(u"\\SDMMC");
    // INVALID_FILE_ATTRIBUTES has all bits set, so the directory test alone would pass for a
    // missing folder.
    const bool haveCard = card != INVALID_FILE_ATTRIBUTES && (card & FILE_ATTRIBUTE_DIRECTORY);
    LPCWSTR path = haveCard ? u"\\SDMMC\\strLog.txt" : u"\\SDMMC Disk\\strLog.txt";
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    g_bNetwispDebug = h != INVALID_HANDLE_VALUE;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

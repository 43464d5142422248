// The Wi-Fi manager's debug output: on for the whole run when "strLog.txt" was in the card's folder
// at start-up. Lines name their class and method; keys, key material and the device number never
// appear in them.
#pragma once

#include "platform/core/types.h"

extern BOOL g_bNetwispDebug;

// One line to the kernel debug output when the debug flag is on (printf-style, wide).
void NetwispLog(LPCWSTR fmt, ...);
// Sets the flag from the card: "\SDMMC\strLog.txt", or "\SDMMC Disk\strLog.txt" when there is no
// folder "\SDMMC".
void InitNetwispDebug();

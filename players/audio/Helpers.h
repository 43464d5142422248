// The audio player's small process-wide helpers: the wait cursor, a file test, the compact-layout
// flag of the view over the navigation screen, and the registry readers it uses.
#pragma once

#include "platform/core/types.h"
#include "platform/windowing/winuser.h"

// on 1: the animated wait cursor (loaded from \ResidentFlash\Spinres.dll on first use; none when the
// library is missing); 0: the cursor it replaced. Other values return 0; else 1.
int SetWaitCursor(HWND hwnd, int on);
// The guarded form: repeated calls in the same direction do nothing.
void ShowWaitCursor(BOOL on);
BOOL IsWaitCursorShown();
// 1 when a search for the path finds a file.
BOOL FileExists(LPCWSTR path);
// Set at start and never cleared: the view over the navigation screen takes its compact layout.
BOOL IsNipCompactLayout();
void SetNipCompactLayout();
// HKLM "System\Vantelric" "DMBNIP": nonzero when it could be read.
BOOL ReadDmbNipSetting(DWORD* value);

namespace sonelle {
// HKLM "Software\Vantelric" "Mute" and "Software\Vantelric\Setting" "MultiVolume": TRUE when read
// (the value is left alone otherwise); FALSE for a NULL pointer.
BOOL ReadSystemMute(DWORD* value);
BOOL ReadMultiVolume(DWORD* value);
}  // namespace sonelle

// Registry readers and the shaped-window helper the two players share.
#pragma once

#include "platform/core/types.h"
#include "platform/gdi/gdi.h"

// The system mute value (HKLM "Software\Vantelric", "Mute"); FALSE for a NULL pointer or when it
// cannot be read, the out value then untouched. The caller takes 1 as muted.
BOOL ReadMuteSetting(DWORD* value);
// The announcement-volume switch (HKLM "Software\Vantelric\Setting", "MultiVolume"), likewise.
BOOL ReadMultiVolumeSetting(DWORD* value);
// Adds to `region` a 1x1 rectangle for every pixel of the size x size square at (x, y) of `dc`
// whose colour differs from `key`; returns 1.
int CreateRegionFromDC(HRGN region, int x, int y, int size, HDC dc, COLORREF key);

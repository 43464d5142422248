// GetDCEx: a window DC limited to a region, for drawing that changes only part of a window (its
// release then has only that part composed on the screen again).
#pragma once

#include "platform/windowing/winuser.h"

#define DCX_WINDOW 0x00000001L
#define DCX_CACHE 0x00000002L
#define DCX_CLIPCHILDREN 0x00000008L
#define DCX_CLIPSIBLINGS 0x00000010L
#define DCX_INTERSECTRGN 0x00000080L

// With DCX_INTERSECTRGN the DC draws only inside the region (window coordinates), which stays the
// caller's; other flags are taken as they come: the DC follows the window's own clipping styles. A
// null window gives the screen DC, as GetDC.
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags);

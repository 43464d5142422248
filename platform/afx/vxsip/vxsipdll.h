// VxSipDll.dll: shows and hides the input panel for one edit box of a window. When the user closes
// the panel, the window gets the registered message "VANTELRIC-REG-WND-MSG" (posted; wParam = the
// edit box's control id, lParam = 0) and answers with vxSipRegMsgHide.
#pragma once

#include "platform/windowing/winuser.h"

#define VXSIP_API extern "C" __attribute__((visibility("default")))

// show 1: the panel types into the child `id` of `hwnd` (FALSE with ERROR_INVALID_WINDOW_HANDLE or
// ERROR_CONTROL_ID_NOT_FOUND when there is no such box). show 0: hides the panel when it is shown
// for that box; otherwise nothing happens.
VXSIP_API BOOL vxSipShowIM(BOOL show, HWND hwnd, UINT id);
// The window has taken note of the closing: the panel, when still shown for a box of `hwnd`, hides;
// `hwnd` is remembered and also gets later closing messages. FALSE with ERROR_INVALID_WINDOW_HANDLE
// for a window that does not exist.
VXSIP_API BOOL vxSipRegMsgHide(HWND hwnd);

// Messages of the update program's own windows: a step window's button to the frame, and the start
// of the update.
#pragma once

#include "platform/core/types.h"

// wParam the step window's id, lParam the button's id.
inline constexpr UINT WM_CTRL_NOTIFY = 4024;
// Start the update at once: (0, 0).
inline constexpr UINT WM_UPDATE_START = 4025;
// To "Setting" and "Launcher" when the program ends: (0, 0).
inline constexpr UINT WM_UPDATE_CANCEL = 1524;

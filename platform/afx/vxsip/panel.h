// The input panel window shared by SipShowIM and VxSipDll: one per program, created on first use.
#pragma once

#include "platform/afx/vxsip/layout.h"
#include "platform/windowing/winuser.h"

#ifndef ERROR_CONTROL_ID_NOT_FOUND
#define ERROR_CONTROL_ID_NOT_FOUND 1421
#endif

namespace vxsip {

// The registered message that tells a window the user closed the panel.
constexpr char16_t kHideMessageName[] = u"VANTELRIC-REG-WND-MSG";
// The panel window's class and title.
constexpr char16_t kPanelClass[] = u"VxSipPanel";
constexpr char16_t kPanelTitle[] = u"InputPanel";

// Shows the panel typing into the child `id` of `owner`.
BOOL ShowForControl(HWND owner, UINT id);
// Shows the panel typing into whichever window has the keyboard focus.
BOOL ShowForFocus();
// Hides the panel when it is shown for the child `id` of `owner`.
void HideForControl(HWND owner, UINT id);
// Hides the panel whoever showed it.
void Hide();
// The window took note of the closing message: hides the panel when shown for `owner`, and
// remembers `owner` as a window that gets the closing message.
BOOL Acknowledge(HWND owner);

// For tests and tools: the panel window (null before the first show) and the current mode.
HWND PanelWindow();
Mode CurrentMode();

}  // namespace vxsip

// Requests that belong to the device itself: notices stamped as coming from the system, the
// display's power, and who a message came from.
#pragma once

#include <string>

#include "platform/windowing/winuser.h"

namespace wce::wm {

// Posts msg to hwnd (HWND_BROADCAST: every top-level window) as the system: the receiver's
// wce::GetMessageSenderProcessId() answers 0 and GetMessageSenderImagePath() an empty path while
// it handles it. Only the device's own tools (devicectl beside the window server) may; FALSE with
// ERROR_ACCESS_DENIED for anyone else, ERROR_INVALID_PARAMETER for a message whose parameters are
// addresses, ERROR_NOT_READY when no window server runs.
BOOL PostSystemNotice(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The window (of this program) keeps its text to itself, as a password box does: from now on the
// server holds no copy of it (other programs read an empty title), and GetWindowText and
// GetWindowTextLength in this program ask the window's procedure (WM_GETTEXT, WM_GETTEXTLENGTH).
// `on` false makes it an ordinary window again (its procedure's next WM_SETTEXT is stored). FALSE
// with ERROR_INVALID_WINDOW_HANDLE for a window that is not this program's.
BOOL KeepWindowTextPrivate(HWND hwnd, bool on);

// Display power: off, the screen shows black and touch and keys are dropped; on, both come back
// and the screen is composed again. Any program may switch it (SetSystemPowerState does).
BOOL SetDisplayPower(bool on);
// Whether the display is on (true when no window server answers).
bool DisplayPowered();

}  // namespace wce::wm

namespace wce {

// Device path of a running program of the root, from the device's process table; empty if unknown.
std::u16string GetProcessImagePath(DWORD pid);
// True when process `pid` runs the program installed at `devicePath`: its executable, as the system
// knows it (never as the process says), is that file of the root. Case, separators and a missing
// leading separator of `devicePath` do not matter. What a window is titled or classed proves
// nothing about its owner; where a check needs the program, it asks this.
bool ProcessRunsProgram(DWORD pid, std::u16string_view devicePath);
// Device path of the program that posted or sent the message the calling thread is handling,
// recorded by the window server with the message (from the sender's executable, not from anything
// it says), so a poster that has ended since is still known; empty for the system's own notices.
std::u16string GetMessageSenderImagePath();

}  // namespace wce

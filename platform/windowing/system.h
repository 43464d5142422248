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

// Device path a running program of the root was started as, from the device's process table (what
// it knows itself by); empty if unknown. Proves nothing about who it is: see the checks below.
std::u16string GetProcessImagePath(DWORD pid);
// True when process `pid` runs the program at `devicePath`, as the system knows its executable (never
// as the process says, see platform/core/identity.h): for a path on the installed volume
// (\ResidentFlash), the process was started from that file; for any other path (a program from
// removable media, one relocated into the object store), the process runs the sealed image the trust
// check verified as signed for that path (wce::StartTrustedCardProgram and its kin start them so).
// A program started from a card or object-store file that any program could have written there is
// no program's. Case, separators and a missing leading separator of `devicePath` do not matter. What
// a window is titled or classed proves nothing about its owner; where a check needs the program, it
// asks this.
bool ProcessRunsProgram(DWORD pid, std::u16string_view devicePath);
// The same check of the program that posted or sent the message the calling thread is handling, as
// the window server recorded it when that program connected, so a poster that has ended since is
// still known; false for the system's own notices. A receiver that takes a message only from the
// card's checked update program asks MessageSenderRunsProgram(u"\\SDMMC\\DeviceUpdate.exe"), which
// its copy relocated to "\VxUpdate.exe" and started from the checked bytes also passes.
bool MessageSenderRunsProgram(std::u16string_view devicePath);
// Identity of the program that posted or sent the message the calling thread is handling, recorded
// by the window server with the message (wce::ProgramIdentityOf): an installed program's device path,
// a checked program's signed path, or the unchecked mark and the path of a program that runs from a
// file any program could have written; empty for the system's own notices.
std::u16string GetMessageSenderImagePath();

}  // namespace wce

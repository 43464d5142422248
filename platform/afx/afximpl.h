// Internal links between the framework's source files (not for programs).
#pragma once

#include <string>

#include "platform/afx/afxwnd.h"

namespace afx_impl {
// The window procedure the framework's class `name` hands unhandled messages to (NULL: unknown).
WNDPROC ClassProc(LPCTSTR name);
WNDPROC ClassProcOf(HWND hwnd);
// Called when a window's object has been told the window is gone; quits for the main window.
void MainWindowGone(CWnd* wnd);
// Dialog units of the framework's dialog font (x: a quarter character, y: an eighth).
void DialogBaseUnits(int pointSize, int* baseX, int* baseY);
// Depth of framework window procedures running on this thread.
int ProcDepth();
}  // namespace afx_impl

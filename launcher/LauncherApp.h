// CLauncherApp: the launcher's application object; makes the program single-instance (mutex
// "Launcher") and creates the frame.
#pragma once

#include "platform/afx/afxwin.h"

class CLauncherApp : public CWinApp {
public:
    CLauncherApp();

    // FALSE ends the process before any window exists (a second copy ends without contacting the first).
    BOOL InitInstance() override;

    CString m_strCmdLine;   // copied, not used further
    HANDLE m_hMutex;        // "Launcher", open for the life of the process
};

// The launcher's resources defined in code (LauncherRes.cpp): the frame's string and the pop-up
// templates. Called first by InitInstance (and by tests that make the launcher's windows).
void RegisterLauncherResources();

// The launcher's build of the shared UI library: its pop-up template and title and the button
// options every launcher window relies on (PopUpBuild.cpp). Called before any window is made.
void InitLauncherUiOptions();

// CInfocaskApp: the program box's application object: one instance (the mutex "Infocask"), the
// "GAMEPACK" start that shows nothing, and the main window.
#pragma once

#include "platform/afx/afxwin.h"

class CInfocaskApp : public CWinApp {
public:
    CInfocaskApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

private:
    HANDLE m_hMutex = nullptr;
};

// The program's resources and its build of the shared UI library.
void RegisterInfocaskResources();
void InitInfocaskUiOptions();

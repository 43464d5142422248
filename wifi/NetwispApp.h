// CNetwispApp: the Wi-Fi manager's application object (single instance: the mutex "Netwisp"; a second
// start shows the running copy's hidden window and ends).
#pragma once

#include "platform/afx/afxwin.h"

class CNetwispApp : public CWinApp {
public:
    CNetwispApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

private:
    HANDLE m_hMutex = nullptr;
};

// The program's resources (strings and dialog templates) and its build of the shared UI library.
void RegisterNetwispResources();
void InitNetwispUiOptions();

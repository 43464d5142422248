// COdolinePlusDeamonApp: the daemon's application object: one copy, its window class, and the
// hidden dialog run modally as the program's main window.
#pragma once

#include "platform/afx/afxwin.h"

class COdolinePlusDeamonApp : public CWinApp {
public:
    COdolinePlusDeamonApp();
    BOOL InitInstance() override;

private:
    HANDLE m_hMutex = nullptr;
};

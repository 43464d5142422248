// CPhotinoApp: the picture viewer's application object: the mode from the command line, one copy
// per mode (mutex and window "Photino" or "SlideShow"), COM for the imaging factory, the frame, and
// what the end undoes.
#pragma once

#include "platform/afx/afxwin.h"

class CPhotinoApp : public CWinApp {
public:
    CPhotinoApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

    HANDLE m_hMutex = nullptr;
};

// The resources defined in code: the frame's title and the dialog templates.
void RegisterPhotinoResources();
// The picture viewer's build of the shared UI library, before any window is made.
void InitPhotinoUiOptions();

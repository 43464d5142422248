// CSonelleApp: the audio player's application object: one copy at a time (mutex "Sonelle"; a second
// start brings the running player forward), the frame, and the end.
#pragma once

#include "platform/afx/afxwin.h"

class CSonelleApp : public CWinApp {
public:
    CSonelleApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

    HANDLE m_hMutex = nullptr;  // "Sonelle", open for the life of the process
    bool m_bSecondCopy = false;  // another copy runs: this one hands over and ends
};

// The resources defined in code: the frame's title and texts, the about box and the pop-up template.
void RegisterSonelleResources();
// The audio player's build of the shared UI library (its switches), before any window is made.
void InitSonelleUiOptions();

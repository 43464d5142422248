// CCamvistaApp: the camera and AV-input viewer's application object: the single-instance mutex, the
// mode from the command line, the TOPMOST value and the first z-order broadcast, then the frame.
#pragma once

#include "platform/afx/afxwin.h"

class CCamvistaApp : public CWinApp {
public:
    CCamvistaApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

    // Rear-camera mode (started with "AV_AUTORUN"); fixed at start for the life of the process.
    BYTE m_bAutoRun = 0;

protected:
    DECLARE_MESSAGE_MAP()
};

extern CCamvistaApp theApp;

// Whether a parsed command-line file name selects rear-camera mode (exactly "AV_AUTORUN").
bool IsAutoRunArgument(LPCWSTR fileName);

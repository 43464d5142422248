// CTelvistoApp, the T-DMB player's application object: the start mode from the command line, the
// single-instance mutex, the hidden frame of the first copy and the forwarding of a second start.
#pragma once

#include "platform/afx/afxapp.h"

class CTelvistoApp : public CWinApp {
public:
    CTelvistoApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

    // The start mode of a command-line word (0..4).
    static int ModeOf(const CString& word);
    // What a second start does with mode (the running copy's windows found by title).
    static void ForwardToRunning(int mode);

private:
    HANDLE m_hMutex = nullptr;
};

// Registers the program's strings and the form's template.
void RegisterTelvistoResources();

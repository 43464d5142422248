// CMovaraApp: the video player's application object: one copy at a time, the main frame, COM.
#pragma once

#include "platform/afx/afxwin.h"

class CMovaraApp : public CWinApp {
public:
    CMovaraApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

protected:
    afx_msg void OnAppAbout();
    DECLARE_MESSAGE_MAP()
};

// The single-instance mutex, kept open for the life of the process.
extern HANDLE g_hMovaraMutex;

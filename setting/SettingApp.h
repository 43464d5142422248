// CSettingApp: the settings program's application object: one copy at a time, the "network" start
// of the Wi-Fi manager, the main window.
#pragma once

#include "platform/afx/afxwin.h"

class CSettingApp : public CWinApp {
public:
    CSettingApp();
    BOOL InitInstance() override;
};

// The single-instance mutex "Setting", kept open for the life of the process.
extern HANDLE g_hSettingMutex;

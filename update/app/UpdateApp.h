// CUpdateApp: the update program's application: one copy at a time, relocation from the card into the
// object store, the command line of the restarted copy, the resize marker and the frame.
#pragma once

#include <string>

#include "platform/afx/afxwin.h"

class CUpdateApp : public CWinApp {
public:
    CUpdateApp();
    BOOL InitInstance() override;
    int ExitInstance() override;

    // The restarted copy's command line: "<pages>" or "<pages>,Recovery".
    static std::u16string RestartCommandLine(int storePages, BOOL recovery);
    // Reads a restarted copy's command line word; sets *storePages and *recovery.
    static void ParseRestartWord(const std::u16string& word, int* storePages, BOOL* recovery);
    static BOOL FindPartitionResizeFile();

    int m_nStorePages = 0;
    BOOL m_bStoreCopyOK = TRUE;
    BOOL m_bStartDemoLauncher = FALSE;
    BOOL m_bStartRecoveryAgent = FALSE;
};

CUpdateApp& UpdateApp();

// Registers the program's frame string and dialog template.
void RegisterUpdateResources();

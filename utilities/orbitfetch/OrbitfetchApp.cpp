// COrbitfetchApp: Orbitfetch's application object: one instance (the mutex "Orbitfetch"), then the
// hidden dialog until a download has succeeded.
#include "platform/afx/afxwin.h"
#include "platform/core/sync.h"
#include "utilities/orbitfetch/OrbitfetchDlg.h"

class COrbitfetchApp : public CWinApp {
public:
    COrbitfetchApp() : CWinApp(u"Orbitfetch") {}
    BOOL InitInstance() override {
        m_hMutex = ::CreateMutexW(nullptr, TRUE, u"Orbitfetch");
        const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
        if (m_hMutex) ::ReleaseMutex(m_hMutex);
        if (existed) return FALSE;
        COrbitfetchDlg dlg;
        m_pMainWnd = &dlg;
        dlg.DoModal();
        m_pMainWnd = nullptr;
        return FALSE;
    }

private:
    HANDLE m_hMutex = nullptr;
};

COrbitfetchApp theApp;
